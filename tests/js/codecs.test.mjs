// The WebAssembly codecs against libtiff's files, the native library and
// the JavaScript peers (pdf.js, utif2): pixel for pixel and byte for byte.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import * as tv from "../../js/tarvex.js";
import { decodeWithPdfjs, utif } from "./peers.mjs";
import { crop, firstDifference, nativeTool, packRows, pbmBytes, readPbm, readTiff, root, tempDir, tiffcp } from "./support.mjs";

const letter = readPbm(join(root, "samples", "letter.pbm"));
const halftone = readPbm(join(root, "tests", "data", "halftone.pbm"));
const pages = {
  letter,
  halftone, // 603 wide
  "text-1001": crop(letter, 1001, 500),
};
let tmp;
let native;

before(async () => {
  await tv.ready;
  tmp = tempDir();
  native = nativeTool();
});
after(() => tmp.remove());

const invert = (pixels) => pixels.map((v) => 1 - v);

// Decodes every strip or tile of a TIFF file with tarvex; returns the
// image's samples (a coded black run giving 1).
function decodeFile(f, decode) {
  const out = new Uint8Array(f.width * f.height);
  if (f.tileWidth) {
    const across = Math.ceil(f.width / f.tileWidth);
    f.blocks.forEach((block, i) => {
      const tile = decode(block, f.tileLength, f.tileWidth);
      const x0 = (i % across) * f.tileWidth, y0 = Math.floor(i / across) * f.tileLength;
      for (let y = 0; y < f.tileLength && y0 + y < f.height; ++y)
        for (let x = 0; x < f.tileWidth && x0 + x < f.width; ++x)
          out[(y0 + y) * f.width + x0 + x] = tile[y * f.tileWidth + x];
    });
    return out;
  }
  f.blocks.forEach((block, i) => {
    const rows = Math.min(f.rowsPerStrip, f.height - i * f.rowsPerStrip);
    out.set(decode(block, rows, f.width).subarray(0, rows * f.width), i * f.rowsPerStrip * f.width);
  });
  return out;
}

// tiffcp options -> what they exercise; Compression 2 comes from Pillow.
const TIFFCP = {
  "g4": ["-c", "g4"],
  "g4-lsb2msb": ["-c", "g4", "-f", "lsb2msb"],
  "g4-strips": ["-c", "g4", "-r", "37"],
  "g4-tiles": ["-c", "g4", "-t", "-w", "64", "-l", "48"],
  "g3-1d": ["-c", "g3:1d"],
  "g3-1d-fill": ["-c", "g3:1d:fill"],
  "g3-1d-fill-lsb2msb": ["-c", "g3:1d:fill", "-f", "lsb2msb"],
  "g3-2d": ["-c", "g3:2d"],
  "g3-2d-fill-strips": ["-c", "g3:2d:fill", "-r", "10"],
};

function pillowRle(page, name) {
  const pbm = join(tmp.dir, `${name}.pbm`), out = join(tmp.dir, `${name}.tif`);
  writeFileSync(pbm, readFileSync(pageFile(page)));
  execFileSync("/usr/bin/python3", ["-c",
    "import sys; from PIL import Image; Image.open(sys.argv[1]).save(sys.argv[2], compression='tiff_ccitt')",
    pbm, out]);
  return readFileSync(out);
}

function pageFile(page) {
  const path = join(tmp.dir, `page-${page.width}x${page.height}.pbm`);
  writeFileSync(path, pbmBytes(page));
  return path;
}

describe("decoders on pages written by libtiff", () => {
  for (const [name, page] of Object.entries(pages)) {
    test(`${name}: every tiffcp scheme, both photometrics, Compression 2`, () => {
      const files = [];
      for (const [tcase, args] of Object.entries(TIFFCP)) {
        for (const photometric of [0, 1]) files.push([`${tcase}/${photometric}`, tiffcp(page, args, tmp.dir, "p", photometric)]);
      }
      files.push(["rle (Pillow)", pillowRle(page, "rle")]);
      for (const [what, buf] of files) {
        const f = readTiff(buf);
        // The samples: a coded black run is a 1 sample; photometric 1 stores black as 0.
        const want = f.photometric === 1 ? invert(page.pixels) : page.pixels;
        const tags = {
          Compression: f.compression, T4Options: f.options, T6Options: f.options,
          FillOrder: f.fillOrder, PhotometricInterpretation: f.photometric,
        };
        const viaTags = decodeFile(f, (b, rows, width) =>
          tv.tiffFaxDecode(b, { ...tags, ImageWidth: width, rows }, { packed: false, DamagedRowsBeforeError: 0 }).pixels);
        assert.equal(firstDifference(viaTags, want, page.width), null, `${what} (tiffFaxDecode)`);
        if (f.fillOrder !== 1) continue;
        const direct = {
          2: (b, rows, width) => tv.ccittrleDecode(b, rows, width),
          3: (b, rows, width) => tv.ccittfax3Decode(b, rows, width, f.options),
          4: (b, rows, width) => tv.ccittfax4Decode(b, rows, width),
        }[f.compression];
        assert.equal(firstDifference(decodeFile(f, direct), want, page.width), null, what);
      }
    });
  }

  test("packed rows and height 0 (rows counted from the data)", () => {
    const f = readTiff(tiffcp(halftone, ["-c", "g4", "-r", "400"], tmp.dir, "one"));
    assert.equal(f.blocks.length, 1);
    const packed = tv.ccittfax4Decode(f.blocks[0], 0, f.width, { packed: true });
    assert.deepEqual(packed, packRows(halftone));
    assert.ok(tv.ccittfax4Check(f.blocks[0], f.height, f.width));
    // Into the caller's array, reused: the result is a view of its start.
    const out = new Uint8Array(halftone.pixels.length + 5).fill(7);
    for (const [height, packed, want] of [[0, true, packRows(halftone)], [f.height, false, halftone.pixels], [0, false, halftone.pixels]]) {
      const px = tv.ccittfax4Decode(f.blocks[0], height, f.width, { packed, out });
      assert.equal(px.buffer, out.buffer);
      assert.deepEqual(px, want);
    }
    assert.deepEqual(out.subarray(halftone.pixels.length), new Uint8Array(5).fill(7));
    const viaPackbits = tv.packbitsDecode(tv.packbitsEncode(halftone.pixels, 0, halftone.width), 0, halftone.width, { out });
    assert.equal(viaPackbits.buffer, out.buffer);
    assert.deepEqual(viaPackbits, halftone.pixels);
    const short = new Uint8Array(halftone.pixels.length - 1);
    assert.throws(() => tv.faxDecode(f.blocks[0], { K: -1, Columns: f.width, out: short }), RangeError);
    assert.throws(() => tv.faxDecode(f.blocks[0], { K: -1, Columns: f.width, Rows: f.height, out: short }), RangeError);
    assert.throws(() => tv.ccittfax4Decode(f.blocks[0], 0, f.width, { out: [] }), TypeError);
    assert.ok(!tv.ccittfax4Check(f.blocks[0].subarray(0, 100), f.height, f.width));
  });
});

// Our encoders' schemes: [name, encode, native K, native flags, pdf.js
// parameters, utif2 decoder].
const SCHEMES = [
  ["g4", (p) => tv.ccittfax4Encode(p.pixels, p.height, p.width), -1, 0x10, { K: -1 }, "G4"],
  ["rle", (p) => tv.ccittrleEncode(p.pixels, p.height, p.width), 0, 0x02, { K: 0, EncodedByteAlign: true }, "G2"],
  ["g3-1d", (p) => tv.ccittfax3Encode(p.pixels, p.height, p.width), 0, 0x01, { K: 0, EndOfLine: true }, "G3-1D"],
  ["g3-1d-fill", (p) => tv.ccittfax3Encode(p.pixels, p.height, p.width, { t4options: 4 }), 0, 0x09, { K: 0, EndOfLine: true }, "G3-1D"],
  ["g3-2d", (p) => tv.ccittfax3Encode(p.pixels, p.height, p.width, { t4options: 1 }), 4, 0x01, { K: 4, EndOfLine: true }, "G3-2D"],
  ["g3-2d-fill-k2", (p) => tv.ccittfax3Encode(p.pixels, p.height, p.width, { t4options: 5, k: 2 }), 2, 0x09, { K: 2, EndOfLine: true }, "G3-2D"],
  ["pdf-mh", (p) => tv.faxEncode(p.pixels, { K: 0, Columns: p.width, BlackIs1: true, EndOfBlock: false }), 0, 0, { K: 0 }, null],
  ["pdf-mixed-aligned", (p) => tv.faxEncode(invert(p.pixels), { K: 3, Columns: p.width, EndOfLine: true, EncodedByteAlign: true }), 3, 0x13, { K: 3, EndOfLine: true, EncodedByteAlign: true }, null],
  ["packed-g4", (p) => tv.ccittfax4Encode(packRows(p), p.height, p.width, { packed: true }), -1, 0x10, { K: -1 }, "G4"],
];

describe("encoders", () => {
  for (const [name, page] of Object.entries(pages)) {
    test(`${name}: byte for byte the native library's code, read back by pdf.js, utif2 and tarvex`, async () => {
      const pbm = pageFile(page);
      for (const [scheme, encode, k, flags, pdf, utifScheme] of SCHEMES) {
        const code = encode(page);
        const out = join(tmp.dir, "native.bin");
        execFileSync(native, ["encode", String(k), String(flags), pbm, out]);
        assert.deepEqual(code, new Uint8Array(readFileSync(out)), `${scheme}: differs from the native code`);

        // pdf.js: packed rows, a 1 bit white (BlackIs1 false).
        const rows = await decodeWithPdfjs(code, page.width, page.height, { ...pdf, Columns: page.width, Rows: page.height });
        assert.deepEqual(rows, packRows(page).map((b) => ~b & 0xff), `${scheme}: pdf.js reads another image`);
        if (utifScheme) {
          const back = utif(utifScheme, code, page.width, page.height);
          assert.deepEqual(back, packRows(page), `${scheme}: utif2 reads another image`);
        }
        const again = tv.faxDecode(code, { K: k, Columns: page.width, Rows: page.height, BlackIs1: true,
                                           EncodedByteAlign: (flags & 2) !== 0, EndOfLine: (flags & 1) !== 0 });
        assert.equal(firstDifference(again.pixels, page.pixels, page.width), null, scheme);
      }
    });
  }

  test("PackBits and PCX round trips; a PackBits strip of tiffcp", () => {
    for (const page of Object.values(pages)) {
      for (const [enc, dec] of [[tv.packbitsEncode, tv.packbitsDecode], [tv.pcxEncode, tv.pcxDecode]]) {
        const code = enc(page.pixels, page.height, page.width);
        assert.deepEqual(dec(code, 0, page.width), page.pixels);
        assert.deepEqual(dec(code, page.height, page.width, { packed: true }), packRows(page));
      }
    }
    // A PackBits strip written by tiffcp decodes to the page.
    const f = readTiff(tiffcp(halftone, ["-c", "packbits", "-r", "400"], tmp.dir, "pb"));
    assert.deepEqual(tv.packbitsDecode(f.blocks[0], f.height, f.width), halftone.pixels);
  });
});

describe("damage, as the native library reports it", () => {
  // Corrupt code: bytes set to 0x00 (an EOL-like run of 0 bits) and 0xFF.
  function damaged(code, at, value) {
    const out = new Uint8Array(code);
    for (const a of at) out[Math.floor(a * out.length)] = value;
    return out;
  }
  const page = crop(letter, 1728, 600);
  const cases = [];
  for (const [scheme, k, flags, opts] of [
    ["g3-2d", 4, 0x01, { EndOfLine: true }],
    ["g3-1d", 0, 0x01, { EndOfLine: true }],
    ["g4", -1, 0, {}],
    ["rle", 0, 0x02, { EncodedByteAlign: true }],
  ]) {
    for (const onDamage of ["white", "copy", "stop"])
      for (const dbe of [0, 2, -1]) cases.push([scheme, k, flags, opts, onDamage, dbe]);
  }

  test("rows, flags, result and pixels match for every rule and limit", () => {
    const pbm = pageFile(page);
    const codes = {};
    for (const [scheme, k, flags] of [["g3-2d", 4, 0x01], ["g3-1d", 0, 0x01], ["g4", -1, 0], ["rle", 0, 0x02]]) {
      execFileSync(native, ["encode", String(k), String(flags), pbm, join(tmp.dir, "c.bin")]);
      codes[scheme] = readFileSync(join(tmp.dir, "c.bin"));
    }
    const onDamageCode = { white: 0, copy: 1, stop: 2 };
    for (const [scheme, k, flags, opts, onDamage, dbe] of cases) {
      for (const [at, value] of [[[0.3], 0xff], [[0.2, 0.21, 0.5, 0.8], 0x00], [[0.6, 0.61, 0.62], 0x5a]]) {
        const code = damaged(codes[scheme], at, value);
        const input = join(tmp.dir, "d.bin");
        writeFileSync(input, code);
        for (const rows of [0, page.height]) {
          const nflags = flags | 0x10 | 0x20; // EndOfBlock and BlackIs1 false, as faxDecode's defaults
          const text = execFileSync(native, ["decode", String(k), String(page.width), String(rows), String(nflags),
                                             String(dbe), String(onDamageCode[onDamage]), input, join(tmp.dir, "d.out")]).toString();
          const [line, list] = text.split("\n");
          const [st, nrows, ndamaged, run, first, end, bits] = line.split(" ").map(Number);
          const what = `${scheme} ${onDamage} ${dbe} rows ${rows} at ${at}`;
          let res;
          try {
            res = tv.faxDecode(code, { K: k, Columns: page.width, Rows: rows, DamagedRowsBeforeError: dbe, onDamage, packed: true, ...opts });
          } catch (e) {
            assert.ok(e instanceof tv.TarvexError, `${what}: ${e}`);
            assert.equal(e.code, st, what);
            res = e.result;
          }
          if (st >= 0) assert.deepEqual(res.pixels.subarray(0, nrows * 216), new Uint8Array(readFileSync(join(tmp.dir, "d.out"))), what);
          const ends = ["rows", "eob", "input", "damage"];
          assert.deepEqual([res.rows, res.damagedRows, res.damagedRun, res.firstDamaged, res.end],
                           [nrows, ndamaged, run, first, ends[end]], what);
          if (st >= 0) assert.equal(res.bits, bits, what);
          assert.deepEqual(res.damaged, list.trim() ? list.trim().split(" ").map(Number) : [], what);
        }
      }
    }
  });
});

describe("bad input", () => {
  function* random(seed) {
    let x = seed;
    for (;;) {
      x ^= x << 13; x >>>= 0; x ^= x >>> 17; x ^= x << 5; x >>>= 0;
      yield x & 0xff;
    }
  }
  const bytes = (n, seed) => {
    const g = random(seed);
    return Uint8Array.from({ length: n }, () => g.next().value);
  };
  const expectTarvexOrResult = (f, what) => {
    try {
      f();
    } catch (e) {
      assert.ok(e instanceof tv.TarvexError, `${what}: ${e.stack}`);
    }
  };

  test("random bytes and truncated code give a result or a TarvexError", () => {
    const g4 = tv.ccittfax4Encode(letter.pixels, letter.height, letter.width);
    const g3 = tv.ccittfax3Encode(letter.pixels, letter.height, letter.width, { t4options: 1 });
    for (let seed = 1; seed <= 60; ++seed) {
      const data = bytes(1 + seed * 37, seed);
      for (const K of [-1, 0, 4])
        for (const EndOfLine of [false, true])
          expectTarvexOrResult(() => tv.faxDecode(data, { K, EndOfLine, Columns: 17 + seed * 29, DamagedRowsBeforeError: seed % 3 - 1 }), `seed ${seed}`);
      expectTarvexOrResult(() => tv.packbitsDecode(data, 0, 8 * seed + 1), `packbits ${seed}`);
      expectTarvexOrResult(() => tv.pcxDecode(data, 0, 8 * seed + 1), `pcx ${seed}`);
      for (const [code, decode] of [[g4, tv.ccittfax4Decode], [g3, (d, h, w) => tv.ccittfax3Decode(d, h, w, 1)]]) {
        const cut = code.subarray(0, Math.floor(code.length * seed / 61));
        expectTarvexOrResult(() => decode(cut, letter.height, letter.width), `truncated at ${cut.length}`);
        expectTarvexOrResult(() => decode(cut, 0, letter.width), `truncated at ${cut.length}, height 0`);
      }
    }
  });

  test("absurd sizes give a TarvexError, bad types a TypeError", () => {
    const g4 = tv.ccittfax4Encode(halftone.pixels, halftone.height, halftone.width);
    assert.throws(() => tv.ccittfax4Decode(g4, 0x7fffffff, 65535), tv.TarvexError);
    assert.throws(() => tv.faxDecode(new Uint8Array(100000), { K: -1, Columns: 65535, Rows: 800000, DamagedRowsBeforeError: -1 }), tv.TarvexError);
    assert.throws(() => tv.ccittfax4Decode(g4, 0, 65536), RangeError);
    assert.throws(() => tv.ccittfax4Decode("not bytes", 1, 1), TypeError);
    assert.throws(() => tv.ccittfax4Decode([1, 2, 3], 1, 1), TypeError);
    assert.throws(() => tv.ccittfax4Decode(g4, "301", 603), TypeError);
    assert.throws(() => tv.faxDecode(g4, { K: 0.5 }), TypeError);
    assert.throws(() => tv.faxDecode(g4, 5), TypeError);
    assert.throws(() => tv.faxDecode(g4, { onDamage: "mend" }), RangeError);
    assert.throws(() => tv.ccittfax4Encode(halftone.pixels, 302, 603), RangeError);
    assert.throws(() => tv.ccittfax4Encode(null, 1, 1), TypeError);
    // Damage with the default limit (none tolerated): the library's message and result.
    const bad = new Uint8Array(g4);
    bad.fill(0xff, 400, 420);
    assert.throws(() => tv.ccittfax4Decode(bad, halftone.height, halftone.width), (e) =>
      e instanceof tv.TarvexError && e.code === tv.E_DATA && e.result.firstDamaged >= 0 && /row \d+/.test(e.message));
    // ArrayBuffer and Buffer inputs are taken as bytes.
    assert.deepEqual(tv.ccittfax4Decode(g4.slice().buffer, halftone.height, halftone.width), halftone.pixels);
    assert.deepEqual(tv.ccittfax4Decode(Buffer.from(g4), halftone.height, halftone.width), halftone.pixels);
  });
});

test("memory: 10,000 calls leave it as the first left it; a large page grows it once", () => {
  // Every growth of the module's memory, counted.
  const grow = WebAssembly.Memory.prototype.grow;
  let grows = 0;
  WebAssembly.Memory.prototype.grow = function (pages) {
    ++grows;
    return grow.call(this, pages);
  };
  try {
    const small = crop(halftone, 100, 40);
    const code = tv.ccittfax4Encode(small.pixels, small.height, small.width);
    tv.ccittfax4Decode(code, small.height, small.width);
    const size = tv.memorySize();
    grows = 0;
    for (let i = 0; i < 10000; ++i) {
      const px = tv.ccittfax4Decode(code, i % 2 ? small.height : 0, small.width, { packed: i % 3 === 0 });
      if (i % 1000 === 0) assert.equal(px.length, i % 3 === 0 ? 13 * 40 : 100 * 40);
    }
    assert.equal(grows, 0);
    assert.equal(tv.memorySize(), size);

    // A white page of 30,000 x 3,000 with one black pixel: 11 MB packed,
    // 90 MB at a byte a pixel. Each call that needs more memory grows it
    // once; the calls after reuse it.
    const packed = new Uint8Array(3750 * 3000);
    packed[411 * 3750 + (15678 >> 3)] = 0x80 >> (15678 & 7);
    const g4 = tv.ccittfax4Encode(packed, 3000, 30000, { packed: true });
    assert.equal(grows, 1);
    let back = tv.ccittfax4Decode(g4, 3000, 30000);
    assert.equal(grows, 2);
    const grown = tv.memorySize();
    assert.ok(grown > 100e6);
    for (const height of [3000, 0, 3000]) {
      assert.equal(back.indexOf(1), 411 * 30000 + 15678);
      assert.equal(back.lastIndexOf(1), 411 * 30000 + 15678);
      back = tv.ccittfax4Decode(g4, height, 30000);
    }
    assert.equal(grows, 2);
    assert.equal(tv.memorySize(), grown);
    // A small page afterwards works in the grown memory.
    assert.deepEqual(tv.ccittfax4Decode(code, small.height, small.width), small.pixels);
  } finally {
    WebAssembly.Memory.prototype.grow = grow;
  }
});

test("version", () => {
  const cmake = readFileSync(join(root, "CMakeLists.txt"), "utf8");
  assert.equal(tv.version(), /project\(tarvex VERSION ([0-9.]+)/.exec(cmake)[1]);
});
