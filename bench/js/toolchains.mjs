// The package's module as two toolchains build it, in one Node process:
// each package folder's tarvex.js (its own instance) decodes and encodes
// the same strips, alternately in random order, and the module's size is
// read from its wasm.js (10 warm-up rounds, then the best of the
// repetitions). bench.sh runs it on clang's js/ and on a copy of
// js/ holding emscripten's wasm.js.
//
//   node bench/js/toolchains.mjs [--reps N] --package NAME=DIR... PAGE.pbm...
import { readFileSync } from "node:fs";
import { basename, join } from "node:path";
import { pathToFileURL } from "node:url";
import { gunzipSync, gzipSync } from "node:zlib";

import { packRows, readPbm } from "../../tests/js/support.mjs";

const args = process.argv.slice(2);
let reps = 15;
const packages = [];
const files = [];
for (let i = 0; i < args.length; ++i) {
  if (args[i] === "--reps") reps = Number(args[++i]);
  else if (args[i] === "--package") packages.push(args[++i].split("="));
  else files.push(args[i]);
}
const tvs = [];
for (const [name, dir] of packages) {
  const tv = await import(pathToFileURL(join(dir, "tarvex.js")).href);
  await tv.ready;
  const text = readFileSync(join(dir, "wasm.js"), "utf8");
  const gz = Buffer.from(/module = "([^"]*)"/.exec(text)[1], "base64");
  const main = gzipSync(Buffer.concat([readFileSync(join(dir, "tarvex.js")), Buffer.from(text)]), { level: 9 });
  console.log(`${name}: module ${gunzipSync(gz).length} bytes, ${gz.length} gzipped; tarvex.js and wasm.js ${main.length} bytes gzipped`);
  tvs.push([name, tv]);
}

const SCHEMES = {
  g4: (tv, p, px, o) => tv.ccittfax4Encode(px, p.height, p.width, o),
  mh: (tv, p, px, o) => tv.ccittrleEncode(px, p.height, p.width, o),
};
const PARAMS = { g4: { K: -1 }, mh: { K: 0, EncodedByteAlign: true } };
const same = (a, b) => a.length === b.length && a.every((v, i) => v === b[i]);
const [first, second] = tvs.map(([name]) => name);
console.log(`\n| page | code | ${first} decode ms | ${second} decode ms | ${second} / ${first} | ${first} encode ms | ${second} encode ms | ${second} / ${first} |`);
console.log("|---|---|---:|---:|---:|---:|---:|---:|");
for (const file of files) {
  const page = readPbm(file);
  const packed = packRows(page);
  for (const [scheme, encode] of Object.entries(SCHEMES)) {
    const code = encode(tvs[0][1], page, page.pixels);
    const runs = {};
    for (const [name, tv] of tvs) {
      const params = { ...PARAMS[scheme], Columns: page.width, Rows: page.height, BlackIs1: true, packed: true };
      runs[`${name} decode`] = () => tv.faxDecode(code, params).pixels;
      runs[`${name} encode`] = () => encode(tv, page, packed, { packed: true });
      if (!same(runs[`${name} decode`](), packed) || !same(runs[`${name} encode`](), code))
        throw new Error(`${name}: ${basename(file)} ${scheme}`);
    }
    const best = Object.fromEntries(Object.keys(runs).map((k) => [k, Infinity]));
    for (let r = 0; r < reps + 10; ++r) {
      for (const k of Object.keys(runs).sort(() => Math.random() - 0.5)) {
        const t0 = performance.now();
        runs[k]();
        if (r >= 10) best[k] = Math.min(best[k], performance.now() - t0);
      }
    }
    const ms = (v) => (v < 1 ? v.toFixed(3) : v.toFixed(2));
    const d1 = best[`${first} decode`], d2 = best[`${second} decode`];
    const e1 = best[`${first} encode`], e2 = best[`${second} encode`];
    console.log(`| ${basename(file, ".pbm")} | ${scheme} | ${ms(d1)} | ${ms(d2)} | ${(d2 / d1).toFixed(2)}x | ${ms(e1)} | ${ms(e2)} | ${(e2 / e1).toFixed(2)}x |`);
  }
}
