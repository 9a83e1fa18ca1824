// Speed of the npm package in Node, one process: tarvex's WebAssembly
// decoders against pdf.js 6's CCITT decoder (its own WebAssembly module)
// and utif2's, on the strips the C benchmark codes (G4 with EOFB; MH rows
// each from a byte boundary, TIFF Compression 2; G3 1D with an EOL before
// every row and RTC), and both directions against the native library (the
// helper tests/js/native.c, a process of its own, on the same strips).
// Decoders give packed rows and encoders take them, as the native calls do;
// the columns "to bytes" and "from bytes" add the spreading to one byte a
// pixel and the packing. Times are the best of the repetitions,
// interleaved; all outputs are checked against the page before timing.
//
//   node bench/js/bench.mjs [--reps N] [--native EXE] PAGE.pbm...
import { execFileSync } from "node:child_process";
import { basename } from "node:path";

import * as tv from "../../js/tarvex.js";
import { decodeWithPdfjs, utif } from "../../tests/js/peers.mjs";
import { readPbm } from "../../tests/js/support.mjs";

const args = process.argv.slice(2);
let reps = 15;
let native = null;
const files = [];
for (let i = 0; i < args.length; ++i) {
  if (args[i] === "--reps") reps = Number(args[++i]);
  else if (args[i] === "--native") native = args[++i];
  else files.push(args[i]);
}
await tv.ready;

const SCHEMES = {
  g4: { K: -1, flags: 0x10, encode: (p, px = p.pixels, o = {}) => tv.ccittfax4Encode(px, p.height, p.width, o), utif: "G4",
        pdf: { K: -1 }, tarvex: { K: -1 } },
  mh: { K: 0, flags: 0x02, encode: (p, px = p.pixels, o = {}) => tv.ccittrleEncode(px, p.height, p.width, o), utif: "G2",
        pdf: { K: 0, EncodedByteAlign: true }, tarvex: { K: 0, EncodedByteAlign: true } },
  g3: { K: 0, flags: 0x11, encode: (p, px = p.pixels, o = {}) => tv.faxEncode(px, { K: 0, Columns: p.width, EndOfLine: true, BlackIs1: true, ...o }),
        utif: "G3-1D", pdf: { K: 0, EndOfLine: true }, tarvex: { K: 0, EndOfLine: true } },
};

function pack(page) {
  const stride = (page.width + 7) >> 3;
  const out = new Uint8Array(stride * page.height);
  for (let y = 0; y < page.height; ++y)
    for (let x = 0; x < page.width; ++x)
      if (page.pixels[y * page.width + x]) out[y * stride + (x >> 3)] |= 0x80 >> (x & 7);
  return out;
}

const same = (a, b) => a.length === b.length && a.every((v, i) => v === b[i]);

const rows = [];
for (const file of files) {
  const page = readPbm(file);
  const packed = pack(page);
  const name = basename(file, ".pbm");
  for (const [scheme, s] of Object.entries(SCHEMES)) {
    const code = s.encode(page);
    const params = { ...s.tarvex, Columns: page.width, Rows: page.height, BlackIs1: true };
    const runs = {
      tarvex: () => tv.faxDecode(code, { ...params, packed: true }).pixels,
      "tarvex-bytes": () => tv.faxDecode(code, params).pixels,
      encode: () => s.encode(page),
      "encode-packed": () => s.encode(page, packed, { packed: true }),
      pdfjs: () => decodeWithPdfjs(code, page.width, page.height, { ...s.pdf, Columns: page.width, Rows: page.height, BlackIs1: true }),
      utif2: () => utif(s.utif, code, page.width, page.height),
    };
    if (!same(runs.tarvex(), packed) || !same(runs["tarvex-bytes"](), page.pixels) || !same(runs["encode-packed"](), code))
      throw new Error(`${name} ${scheme}: tarvex`);
    if (!same(await runs.pdfjs(), packed)) throw new Error(`${name} ${scheme}: pdf.js reads another image`);
    if (!same(runs.utif2(), packed)) throw new Error(`${name} ${scheme}: utif2 reads another image`);
    const best = Object.fromEntries(Object.keys(runs).map((k) => [k, Infinity]));
    // Warm-up, so that every decoder runs optimised code.
    for (let r = 0; r < 3; ++r) for (const f of Object.values(runs)) await f();
    for (let r = 0; r < reps; ++r) {
      const order = Object.keys(runs).sort(() => Math.random() - 0.5);
      for (const k of order) {
        // utif2 is slow: a few repetitions are enough on the larger pages.
        if (k === "utif2" && r >= Math.max(3, reps >> 2)) continue;
        const t0 = performance.now();
        await runs[k]();
        best[k] = Math.min(best[k], performance.now() - t0);
      }
    }
    let nativeDecode = NaN, nativeEncode = NaN;
    if (native) {
      const out = execFileSync(native, ["time", String(s.K), String(s.flags), file, String(Math.max(reps, 30))]);
      [nativeDecode, nativeEncode] = out.toString().trim().split(" ").map(Number);
    }
    rows.push({ name, scheme, ...best, nativeDecode, nativeEncode });
  }
}

const ms = (v) => (v < 1 ? v.toFixed(3) : v < 10 ? v.toFixed(2) : v.toFixed(1));
const x = (a, b) => `${(a / b).toFixed(2)}x`;
console.log("| page | code | tarvex decode ms | native ms | tarvex / native | pdf.js ms | pdf.js / tarvex | utif2 ms | utif2 / tarvex | decode to bytes ms | encode ms | native encode ms | tarvex / native | encode from bytes ms |");
console.log("|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|");
for (const r of rows)
  console.log(`| ${r.name} | ${r.scheme} | ${ms(r.tarvex)} | ${ms(r.nativeDecode)} | ${x(r.tarvex, r.nativeDecode)} | ${ms(r.pdfjs)} | ${x(r.pdfjs, r.tarvex)} | ${ms(r.utif2)} | ${x(r.utif2, r.tarvex)} | ${ms(r["tarvex-bytes"])} | ${ms(r["encode-packed"])} | ${ms(r.nativeEncode)} | ${x(r["encode-packed"], r.nativeEncode)} | ${ms(r.encode)} |`);
const worst = (f) => rows.reduce((m, r) => Math.min(m, f(r)), Infinity).toFixed(2);
console.log(`\nlowest ratios: pdf.js / tarvex ${worst((r) => r.pdfjs / r.tarvex)}x (goal 3x), utif2 / tarvex ${worst((r) => r.utif2 / r.tarvex)}x (goal 5x); highest tarvex / native decode ${(-worst((r) => -r.tarvex / r.nativeDecode))}x (goal at most 2x)`);
