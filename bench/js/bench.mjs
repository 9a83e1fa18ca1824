// Speed of the npm package in Node, one process: tarvex's WebAssembly
// decoders against pdf.js 6's CCITT decoder (its own WebAssembly module)
// and utif2's, on the strips the C benchmark codes (G4 with EOFB; MH rows
// each from a byte boundary, TIFF Compression 2; G3 1D with an EOL before
// every row and RTC), and both directions against the native library,
// called in the same process through the Node-API module tests/js/addon.c
// (packed rows into buffers allocated once, as the C benchmark calls it).
// Decoders give packed rows and encoders take them, as the native calls do;
// "into out" decodes into an array the caller keeps (faxDecode's out) instead
// of a new one; the columns "to bytes" and "from bytes" add the spreading to
// one byte a pixel and the packing. Every repetition runs every contender once, in a
// new random order (A B A B); times are the best of the repetitions, and
// all outputs are checked against the page before timing.
//
//   node bench/js/bench.mjs [--reps N] [--addon tarvex_js_addon.node]
//                           [--package DIR] PAGE.pbm...
// --package: the package folder whose tarvex.js is timed (default js/;
// e.g. a copy with another build's wasm.js).
import { basename, join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

import { decodeWithPdfjs, utif } from "../../tests/js/peers.mjs";
import { packRows, readPbm } from "../../tests/js/support.mjs";

const args = process.argv.slice(2);
let reps = 15;
let addonPath = null;
let pkg = fileURLToPath(new URL("../../js", import.meta.url));
const files = [];
for (let i = 0; i < args.length; ++i) {
  if (args[i] === "--reps") reps = Number(args[++i]);
  else if (args[i] === "--addon") addonPath = args[++i];
  else if (args[i] === "--package") pkg = args[++i];
  else files.push(args[i]);
}
const tv = await import(pathToFileURL(join(pkg, "tarvex.js")).href);
await tv.ready;
let native = null;
if (addonPath) {
  const m = { exports: {} };
  process.dlopen(m, addonPath);
  native = m.exports;
}

const SCHEMES = {
  g4: { K: -1, flags: 0x10, encode: (p, px = p.pixels, o = {}) => tv.ccittfax4Encode(px, p.height, p.width, o), utif: "G4",
        pdf: { K: -1 }, tarvex: { K: -1 } },
  mh: { K: 0, flags: 0x02, encode: (p, px = p.pixels, o = {}) => tv.ccittrleEncode(px, p.height, p.width, o), utif: "G2",
        pdf: { K: 0, EncodedByteAlign: true }, tarvex: { K: 0, EncodedByteAlign: true } },
  g3: { K: 0, flags: 0x11, encode: (p, px = p.pixels, o = {}) => tv.faxEncode(px, { K: 0, Columns: p.width, EndOfLine: true, BlackIs1: true, ...o }),
        utif: "G3-1D", pdf: { K: 0, EndOfLine: true }, tarvex: { K: 0, EndOfLine: true } },
};

const same = (a, b) => a.length === b.length && a.every((v, i) => v === b[i]);

const rows = [];
for (const file of files) {
  const page = readPbm(file);
  const packed = packRows(page);
  const name = basename(file, ".pbm");
  for (const [scheme, s] of Object.entries(SCHEMES)) {
    const code = s.encode(page);
    const params = { ...s.tarvex, Columns: page.width, Rows: page.height, BlackIs1: true };
    const reused = new Uint8Array(packed.length);
    const runs = {
      tarvex: () => tv.faxDecode(code, { ...params, packed: true }).pixels,
      "tarvex-out": () => tv.faxDecode(code, { ...params, packed: true, out: reused }).pixels,
      "tarvex-bytes": () => tv.faxDecode(code, params).pixels,
      encode: () => s.encode(page),
      "encode-packed": () => s.encode(page, packed, { packed: true }),
      pdfjs: () => decodeWithPdfjs(code, page.width, page.height, { ...s.pdf, Columns: page.width, Rows: page.height, BlackIs1: true }),
      utif2: () => utif(s.utif, code, page.width, page.height),
    };
    if (native) {
      const shape = [s.K, s.flags, page.width, page.height];
      const work = new Uint8Array(native.worksize(...shape));
      const back = new Uint8Array(packed.length);
      const out = new Uint8Array(native.bound(...shape));
      runs["native-decode"] = () => native.decode(...shape, code, back, work);
      runs["native-encode"] = () => native.encode(...shape, packed, out, work);
      if (runs["native-decode"]() !== 0 || !same(back, packed)) throw new Error(`${name} ${scheme}: native decode`);
      const n = runs["native-encode"]();
      if (!same(out.subarray(0, n), code)) throw new Error(`${name} ${scheme}: native code differs`);
    }
    if (!same(runs.tarvex(), packed) || !same(runs["tarvex-out"](), packed) || !same(runs["tarvex-bytes"](), page.pixels) || !same(runs["encode-packed"](), code))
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
    rows.push({ name, scheme, ...best, nativeDecode: best["native-decode"] ?? NaN, nativeEncode: best["native-encode"] ?? NaN });
  }
}

const ms = (v) => (v < 1 ? v.toFixed(3) : v < 10 ? v.toFixed(2) : v.toFixed(1));
const x = (a, b) => `${(a / b).toFixed(2)}x`;
console.log("| page | code | tarvex decode ms | into out ms | native ms | tarvex / native | into out / native | pdf.js ms | pdf.js / tarvex | utif2 ms | utif2 / tarvex | decode to bytes ms | encode ms | native encode ms | tarvex / native | encode from bytes ms |");
console.log("|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|");
for (const r of rows)
  console.log(`| ${r.name} | ${r.scheme} | ${ms(r.tarvex)} | ${ms(r["tarvex-out"])} | ${ms(r.nativeDecode)} | ${x(r.tarvex, r.nativeDecode)} | ${x(r["tarvex-out"], r.nativeDecode)} | ${ms(r.pdfjs)} | ${x(r.pdfjs, r.tarvex)} | ${ms(r.utif2)} | ${x(r.utif2, r.tarvex)} | ${ms(r["tarvex-bytes"])} | ${ms(r["encode-packed"])} | ${ms(r.nativeEncode)} | ${x(r["encode-packed"], r.nativeEncode)} | ${ms(r.encode)} |`);
const worst = (f) => rows.reduce((m, r) => Math.min(m, f(r)), Infinity).toFixed(2);
console.log(`\nlowest ratios: pdf.js / tarvex ${worst((r) => r.pdfjs / r.tarvex)}x (goal 3x), utif2 / tarvex ${worst((r) => r.utif2 / r.tarvex)}x (goal 5x); highest tarvex / native decode ${(-worst((r) => -r.tarvex / r.nativeDecode))}x (goal at most 2x), into out ${(-worst((r) => -r["tarvex-out"] / r.nativeDecode))}x`);
