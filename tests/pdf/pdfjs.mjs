// pdf.js as a reader of PDFs, for tests/pdf/interop.py: the images a page
// draws, as pdf.js decodes them for painting (its CCITTFaxDecode with the
// image's /DecodeParms, /Decode and /ImageMask applied), written as a binary
// PBM (1 = black), one image after another.
//   node tests/pdf/pdfjs.mjs IN.pdf PAGE OUT.pbm
// pdfjs-dist comes from js/package-lock.json (npm ci in js/).
import { readFileSync, writeFileSync } from "node:fs";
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
const dist = require.resolve("pdfjs-dist/package.json").replace(/package\.json$/, "");
const pdfjs = await import(dist + "legacy/build/pdf.mjs");
pdfjs.GlobalWorkerOptions.workerSrc = dist + "legacy/build/pdf.worker.mjs";

const [file, pageArg, out] = process.argv.slice(2);
const task = pdfjs.getDocument({
  data: new Uint8Array(readFileSync(file)),
  wasmUrl: dist + "wasm/",
  useWorkerFetch: false,
  isEvalSupported: false,
  isOffscreenCanvasSupported: false, // images come back as pixels, not bitmaps
  verbosity: 0,
});
const doc = await task.promise;
const page = await doc.getPage(Number(pageArg));
const ops = await page.getOperatorList();
const { OPS, ImageKind } = pdfjs;

function fetched(objs, id) {
  return new Promise((resolve) => objs.get(id, resolve));
}

// Rows of 1 = black bits, from what pdf.js paints: 1-bit grey (1 = white),
// RGB or RGBA (dark = black), or a stencil mask (1 bits paint the fill,
// black here, unless /Decode [1 0] turned them round).
function blackrows(img, mask) {
  const { width, height, data } = img;
  const stride = (width + 7) >> 3;
  const rows = new Uint8Array(stride * height);
  const set = (x, y) => { rows[y * stride + (x >> 3)] |= 0x80 >> (x & 7); };
  if (mask || img.kind === ImageKind.GRAYSCALE_1BPP) {
    // pdf.js keeps a mask's bits as the stream gives them, inverted when
    // the mask paints 0 bits; a grey image's 1 bits are white.
    const paintedIs1 = mask ? !img.isInverted : false;
    for (let y = 0; y < height; y++)
      for (let x = 0; x < width; x++) {
        const bit = (data[y * stride + (x >> 3)] >> (7 - (x & 7))) & 1;
        if (bit === (mask ? (paintedIs1 ? 1 : 0) : 0)) set(x, y);
      }
    return rows;
  }
  const n = img.kind === ImageKind.RGB_24BPP ? 3 : 4;
  for (let y = 0; y < height; y++)
    for (let x = 0; x < width; x++) if (data[(y * width + x) * n] < 128) set(x, y);
  return rows;
}

const parts = [];
for (let i = 0; i < ops.fnArray.length; i++) {
  const fn = ops.fnArray[i], args = ops.argsArray[i];
  let img = null, mask = false;
  if (fn === OPS.paintImageXObject) {
    const id = args[0];
    img = await fetched(id.startsWith("g_") ? page.commonObjs : page.objs, id);
  } else if (fn === OPS.paintInlineImageXObject) {
    img = args[0];
  } else if (fn === OPS.paintImageMaskXObject) {
    img = args[0];
    mask = true;
  }
  if (!img) continue;
  if (!img.data) throw new Error(`image ${i}: pdf.js gave no pixels`);
  parts.push(Buffer.from(`P4\n${img.width} ${img.height}\n`), Buffer.from(blackrows(img, mask)));
}
if (!parts.length) throw new Error("pdf.js found no image on the page");
writeFileSync(out, Buffer.concat(parts));
await task.destroy();
