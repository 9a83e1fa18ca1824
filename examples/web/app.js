// The fax viewer's script: reads a file, decodes its pages with tarvex
// (TIFF through geotiff.js and tarvex/geotiff, raw G3/G4 directly), draws
// them on canvases and saves them as PNG or G4 TIFF.
import { fromArrayBuffer } from "geotiff";
import { onDamage } from "../../js/geotiff.js";
import { ccittfax4Encode, ready, tiffFaxDecode, version } from "../../js/tarvex.js";

const $ = (id) => document.getElementById(id);
const FAX = new Set([2, 3, 4, 32771]);
// Each page: {width, height, pixels (1 = black), xres, yres, damaged: row numbers}.
let pages = [];
let name = "fax";

function status(text, error = false) {
  $("status").textContent = text;
  $("status").className = error ? "error" : "";
}

// ---- reading -----------------------------------------------------------------

async function readTiff(buffer) {
  const tiff = await fromArrayBuffer(buffer);
  const out = [];
  for (let i = 0, n = await tiff.getImageCount(); i < n; ++i) {
    const image = await tiff.getImage(i);
    const fd = image.fileDirectory;
    const width = image.getWidth(), height = image.getHeight();
    const photometric = fd.getValue("PhotometricInterpretation") ?? 0;
    const bits = fd.getValue("BitsPerSample");
    if ((Array.isArray(bits) || ArrayBuffer.isView(bits) ? bits[0] : bits) !== 1)
      throw new Error(`page ${i + 1} is not bilevel`);
    const xres = resolution(fd.getValue("XResolution")) ?? 204;
    const yres = resolution(fd.getValue("YResolution")) ?? xres;
    const pixels = new Uint8Array(width * height);
    const damaged = [];
    // One band of strips or tiles at a time, so that the damage tarvex
    // reports for a block is placed at its rows.
    const band = image.getTileHeight();
    for (let y0 = 0; y0 < height; y0 += band) {
      const y1 = Math.min(height, y0 + band);
      const stop = onDamage((info) => damaged.push(...info.damaged.map((r) => y0 + r).filter((r) => r < y1)));
      const [samples] = await image.readRasters({ window: [0, y0, width, y1] });
      stop();
      // Samples as stored: photometric 0 stores black as 1.
      for (let j = 0; j < samples.length; ++j) pixels[y0 * width + j] = photometric === 1 ? 1 - samples[j] : samples[j];
    }
    const compression = fd.getValue("Compression");
    out.push({ width, height, pixels, xres, yres,
               damaged: [...new Set(damaged)].sort((a, b) => a - b), fax: FAX.has(compression) });
  }
  return out;
}

// A TIFF RATIONAL as geotiff.js gives it ([numerator, denominator] or a number).
function resolution(v) {
  const r = v == null ? NaN : typeof v === "number" ? v : v[0] / v[1];
  return r > 0 && Number.isFinite(r) ? r : undefined;
}

// A raw G3 or G4 file: the scheme and fill order chosen, or the first of
// the candidates that decodes with the fewest damaged rows.
function readRaw(bytes) {
  const width = Number($("width").value);
  const yres = Number($("resolution").value);
  const schemes = {
    "g4": [{ Compression: 4 }],
    "g3-1d": [{ Compression: 3, T4Options: 0 }],
    "g3-2d": [{ Compression: 3, T4Options: 1 }],
  };
  const chosen = $("scheme").value;
  const candidates = (chosen === "auto" ? Object.values(schemes).flat() : schemes[chosen])
    .flatMap((t) => [{ ...t, FillOrder: 1 }, { ...t, FillOrder: 2 }]);
  let best = null;
  for (const tags of candidates) {
    try {
      const res = tiffFaxDecode(bytes, { ...tags, ImageWidth: width }, { packed: false });
      if (!best || res.rows - 4 * res.damagedRows > best.rows - 4 * best.damagedRows) best = res;
    } catch {
      // not this scheme
    }
  }
  if (!best) throw new Error("not G3 or G4 data of this width");
  return [{ width, height: best.rows, pixels: best.pixels, xres: 204, yres, damaged: best.damaged, fax: true }];
}

// ---- showing -----------------------------------------------------------------

function show() {
  const box = $("pages");
  box.textContent = "";
  pages.forEach((page, i) => {
    const div = document.createElement("div");
    div.className = "page";
    const canvas = document.createElement("canvas");
    canvas.width = page.width;
    canvas.height = page.height;
    // Shown at the page's aspect: 204x98 rows are twice as tall as wide.
    canvas.style.aspectRatio = `${page.width / page.xres} / ${page.height / page.yres}`;
    canvas.style.width = `${Math.min(900, page.width / 2)}px`;
    const ctx = canvas.getContext("2d");
    const img = ctx.createImageData(page.width, page.height);
    const rgba = new Uint32Array(img.data.buffer);
    for (let j = 0; j < page.pixels.length; ++j) rgba[j] = page.pixels[j] ? 0xff000000 : 0xffffffff;
    ctx.putImageData(img, 0, 0);
    // Damaged rows: marked red on the left margin, listed below.
    ctx.fillStyle = "rgba(255, 0, 0, 0.8)";
    for (const r of page.damaged) ctx.fillRect(0, r, Math.max(8, page.width >> 6), 1);
    const info = document.createElement("p");
    info.textContent = `page ${i + 1}: ${page.width} x ${page.height} at ${page.xres} x ${page.yres} dpi`;
    const damage = document.createElement("span");
    damage.className = "damage";
    damage.dataset.rows = page.damaged.join(",");
    damage.textContent = page.damaged.length ? `, damaged rows (repaired): ${ranges(page.damaged)}` : "";
    info.append(damage);
    div.append(info, canvas);
    box.append(div);
  });
  $("png").disabled = $("tiff").disabled = pages.length === 0;
}

function ranges(rows) {
  const out = [];
  for (let i = 0; i < rows.length; ) {
    let j = i;
    while (j + 1 < rows.length && rows[j + 1] === rows[j] + 1) ++j;
    out.push(i === j ? `${rows[i]}` : `${rows[i]}-${rows[j]}`);
    i = j + 1;
  }
  return out.join(", ");
}

async function open(file) {
  status(`reading ${file.name}...`);
  try {
    await ready;
    const buffer = await file.arrayBuffer();
    const head = new Uint8Array(buffer, 0, Math.min(4, buffer.byteLength));
    const isTiff = (head[0] === 0x49 && head[1] === 0x49) || (head[0] === 0x4d && head[1] === 0x4d);
    pages = isTiff ? await readTiff(buffer) : readRaw(new Uint8Array(buffer));
    name = file.name.replace(/\.[^.]*$/, "");
    show();
    const damaged = pages.reduce((n, p) => n + p.damaged.length, 0);
    status(`${file.name}: ${pages.length} page${pages.length > 1 ? "s" : ""}, ${damaged} damaged rows`);
  } catch (e) {
    pages = [];
    show();
    status(`${file.name}: ${e.message}`, true);
  }
}

// ---- saving ------------------------------------------------------------------

function save(blob, filename) {
  const a = document.createElement("a");
  a.href = URL.createObjectURL(blob);
  a.download = filename;
  a.click();
  setTimeout(() => URL.revokeObjectURL(a.href), 1000);
}

function savePng() {
  const page = pages[0];
  // The first page at its aspect: rows repeated for 204x98.
  const scale = Math.max(1, Math.round(page.xres / page.yres));
  const out = document.createElement("canvas");
  out.width = page.width;
  out.height = page.height * scale;
  const ctx = out.getContext("2d");
  // Drawn from the pixels: the damage marks are not part of the page.
  const img = ctx.createImageData(page.width, page.height * scale);
  const rgba = new Uint32Array(img.data.buffer);
  for (let y = 0; y < out.height; ++y) {
    const row = Math.floor(y / scale) * page.width;
    for (let x = 0; x < page.width; ++x) rgba[y * page.width + x] = page.pixels[row + x] ? 0xff000000 : 0xffffffff;
  }
  ctx.putImageData(img, 0, 0);
  out.toBlob((blob) => save(blob, `${name}.png`), "image/png");
}

// A little-endian TIFF, one G4 strip per page, min-is-white.
function g4Tiff(list) {
  const strips = list.map((p) => ccittfax4Encode(p.pixels, p.height, p.width));
  const TAGS = 12;
  const ifdSize = 2 + TAGS * 12 + 4 + 16; // entries, next offset, two rationals
  let size = 8;
  const layout = list.map((p, i) => {
    const ifd = size;
    const data = ifd + ifdSize;
    size = data + strips[i].length + (strips[i].length & 1);
    return { ifd, data };
  });
  const buf = new ArrayBuffer(size);
  const dv = new DataView(buf);
  const u8 = new Uint8Array(buf);
  dv.setUint16(0, 0x4949, true);
  dv.setUint16(2, 42, true);
  dv.setUint32(4, 8, true);
  list.forEach((p, i) => {
    const { ifd, data } = layout[i];
    const rational = ifd + 2 + TAGS * 12 + 4;
    const entries = [
      [254, 4, 1, 2], [256, 4, 1, p.width], [257, 4, 1, p.height], [258, 3, 1, 1], [259, 3, 1, 4],
      [262, 3, 1, 0], [273, 4, 1, data], [278, 4, 1, p.height], [279, 4, 1, strips[i].length],
      [282, 5, 1, rational], [283, 5, 1, rational + 8], [296, 3, 1, 2],
    ];
    dv.setUint16(ifd, TAGS, true);
    entries.forEach(([tag, type, count, value], j) => {
      const e = ifd + 2 + j * 12;
      dv.setUint16(e, tag, true);
      dv.setUint16(e + 2, type, true);
      dv.setUint32(e + 4, count, true);
      if (type === 3) dv.setUint16(e + 8, value, true);
      else dv.setUint32(e + 8, value, true);
    });
    dv.setUint32(ifd + 2 + TAGS * 12, i + 1 < list.length ? layout[i + 1].ifd : 0, true);
    dv.setUint32(rational, Math.round(p.xres), true);
    dv.setUint32(rational + 4, 1, true);
    dv.setUint32(rational + 8, Math.round(p.yres), true);
    dv.setUint32(rational + 12, 1, true);
    u8.set(strips[i], data);
  });
  return new Blob([buf], { type: "image/tiff" });
}

// ---- wiring ------------------------------------------------------------------

$("file").addEventListener("change", (e) => e.target.files[0] && open(e.target.files[0]));
const drop = $("drop");
drop.addEventListener("dragover", (e) => { e.preventDefault(); drop.classList.add("over"); });
drop.addEventListener("dragleave", () => drop.classList.remove("over"));
drop.addEventListener("drop", (e) => {
  e.preventDefault();
  drop.classList.remove("over");
  if (e.dataTransfer.files[0]) open(e.dataTransfer.files[0]);
});
$("png").addEventListener("click", savePng);
$("tiff").addEventListener("click", () => save(g4Tiff(pages), `${name}-g4.tif`));
ready.then(() => { $("version").textContent = version(); });
