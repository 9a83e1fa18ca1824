// The JavaScript peers, in Node: pdf.js 6's CCITT decoder (a WebAssembly
// module of its own, reached through pdfjs-dist's image decoders) and
// utif2's G2/G3/G4 decoders.
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";

// pdf.js 6 is written for Node 22: on Node 20 it needs these two.
if (typeof Iterator === "undefined")
  globalThis.Iterator = { prototype: Object.getPrototypeOf(Object.getPrototypeOf([][Symbol.iterator]())) };
if (!Promise.withResolvers)
  Promise.withResolvers = function withResolvers() {
    let resolve, reject;
    const promise = new Promise((a, b) => { resolve = a; reject = b; });
    return { promise, resolve, reject };
  };

const require = createRequire(new URL("../../js/package.json", import.meta.url));
const { Jbig2Image } = await import(require.resolve("pdfjs-dist/image_decoders/pdf.image_decoders.mjs"));
const UTIF = require("utif2");
const wasmDir = require.resolve("pdfjs-dist/package.json").replace(/package\.json$/, "wasm/");
// pdf.js fetches its module by URL; in Node the handler reads the file.
Jbig2Image.setOptions({
  useWasm: true, useWorkerFetch: false, wasmUrl: wasmDir,
  getHandler: () => ({ sendWithPromise: async (_kind, { filename }) => new Uint8Array(readFileSync(wasmDir + filename)) }),
});

/** pdf.js: packed rows, 1 = white (its BlackIs1 false). */
export async function decodeWithPdfjs(code, width, height, params) {
  return Jbig2Image.instance.decode(code, width, height, null, params);
}

/** utif2: packed rows, 1 = black. scheme: G2, G3-1D, G3-2D, G4. */
export function utif(scheme, code, width, height) {
  const out = new Uint8Array(((width + 7) >> 3) * height);
  const d = UTIF.decode;
  if (scheme === "G4") d._decodeG4(code, 0, code.length, out, 0, width, 1);
  else if (scheme === "G2") d._decodeG2(code, 0, code.length, out, 0, width, 1);
  else d._decodeG3(code, 0, code.length, out, 0, width, 1, scheme === "G3-2D");
  return out;
}
