// pdf.js as a reader of PDFs, for tests/pdf/interop.py: the images a page
// draws, as pdf.js decodes them for painting (its CCITTFaxDecode with the
// image's /DecodeParms and /Decode applied), written as a binary PBM (1 =
// black), one image after another. Stencil masks are not read (the tool
// writes none).
//   node tests/pdf/pdfjs.mjs IN.pdf PAGE OUT.pbm
// pdfjs-dist comes from js/package-lock.json (npm ci in js/).
import { readFileSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";

// The JavaScript tests' peers set pdf.js up for the Node here (it is written
// for Node 22).
import "../js/peers.mjs";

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
// or RGB or RGBA (dark = black).
function blackrows(img) {
  const { width, height, data } = img;
  const stride = (width + 7) >> 3;
  const rows = new Uint8Array(stride * height);
  if (img.kind === ImageKind.GRAYSCALE_1BPP) {
    for (let i = 0; i < rows.length; i++) rows[i] = ~data[i] & 0xff;
    if (width & 7) // the pad bits of each row stay 0
      for (let y = 0; y < height; y++) rows[y * stride + stride - 1] &= 0xff << (8 - (width & 7));
    return rows;
  }
  const n = img.kind === ImageKind.RGB_24BPP ? 3 : 4;
  for (let y = 0; y < height; y++)
    for (let x = 0; x < width; x++)
      if (data[(y * width + x) * n] < 128) rows[y * stride + (x >> 3)] |= 0x80 >> (x & 7);
  return rows;
}

const parts = [];
for (let i = 0; i < ops.fnArray.length; i++) {
  const fn = ops.fnArray[i], args = ops.argsArray[i];
  let img = null;
  if (fn === OPS.paintImageXObject) {
    const id = args[0];
    img = await fetched(id.startsWith("g_") ? page.commonObjs : page.objs, id);
  } else if (fn === OPS.paintInlineImageXObject) {
    img = args[0];
  } else if (fn === OPS.paintImageMaskXObject) {
    throw new Error("a stencil mask: not read here");
  }
  if (!img) continue;
  if (!img.data) throw new Error(`image ${i}: pdf.js gave no pixels`);
  parts.push(Buffer.from(`P4\n${img.width} ${img.height}\n`), Buffer.from(blackrows(img)));
}
if (!parts.length) throw new Error("pdf.js found no image on the page");
writeFileSync(out, Buffer.concat(parts));
await task.destroy();
