// Shared by the JavaScript tests and the benchmark: PBM pages, TIFF files
// written by libtiff's tiffcp and their strips read back, and the native
// helper built from the same sources.
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

export const root = join(dirname(fileURLToPath(import.meta.url)), "..", "..");

/** A PBM (P4) file as {width, height, pixels: one byte a pixel, 1 = black}. */
export function readPbm(path) {
  const b = readFileSync(path);
  let pos = 0;
  const token = () => {
    for (;;) {
      while (/\s/.test(String.fromCharCode(b[pos]))) ++pos;
      if (b[pos] !== 0x23) break;
      while (b[pos] !== 0x0a) ++pos;
    }
    const start = pos;
    while (!/\s/.test(String.fromCharCode(b[pos]))) ++pos;
    return b.toString("latin1", start, pos);
  };
  if (token() !== "P4") throw new Error(`${path}: not a raw PBM`);
  const width = Number(token());
  const height = Number(token());
  ++pos;
  const stride = (width + 7) >> 3;
  const pixels = new Uint8Array(width * height);
  for (let y = 0; y < height; ++y)
    for (let x = 0; x < width; ++x)
      pixels[y * width + x] = (b[pos + y * stride + (x >> 3)] >> (7 - (x & 7))) & 1;
  return { width, height, pixels };
}

/** A page's packed rows: (width + 7) / 8 bytes a row, the first pixel in
 * the most significant bit, 1 = black. */
export function packRows({ width, height, pixels }) {
  const stride = (width + 7) >> 3;
  const out = new Uint8Array(stride * height);
  for (let y = 0; y < height; ++y)
    for (let x = 0; x < width; ++x)
      if (pixels[y * width + x]) out[y * stride + (x >> 3)] |= 0x80 >> (x & 7);
  return out;
}

/** PBM bytes of a page. */
export function pbmBytes(page) {
  return Buffer.concat([Buffer.from(`P4\n${page.width} ${page.height}\n`), packRows(page)]);
}

/** A page cut to width x height from the top left of another. */
export function crop(page, width, height) {
  const pixels = new Uint8Array(width * height);
  for (let y = 0; y < height; ++y)
    pixels.set(page.pixels.subarray(y * page.width, y * page.width + width), y * width);
  return { width, height, pixels };
}

export function tempDir() {
  const dir = mkdtempSync(join(tmpdir(), "tarvex-js-"));
  return { dir, remove: () => rmSync(dir, { recursive: true, force: true }) };
}

/** The page as a TIFF written by tiffcp with args (e.g. ["-c", "g4"]),
 * from one uncompressed strip, min-is-white unless photometric is 1
 * (pnmArgs: more pnmtotiff options, e.g. the resolution). */
export function tiffcp(page, args, dir, name, photometric = 0, pnmArgs = []) {
  const pbm = join(dir, `${name}.pbm`);
  const raw = join(dir, `${name}-raw.tif`);
  const out = join(dir, `${name}.tif`);
  writeFileSync(pbm, pbmBytes(page));
  const pnm = ["-none", photometric === 1 ? "-minisblack" : "-miniswhite",
               "-rowsperstrip", String(page.height), ...pnmArgs, pbm];
  writeFileSync(raw, execFileSync("pnmtotiff", pnm, { stdio: ["ignore", "pipe", "ignore"] }));
  execFileSync("tiffcp", [...args, raw, out], { stdio: "ignore" });
  return readFileSync(out);
}

/** The first IFD of a little- or big-endian classic TIFF: its tags (first
 * values, or arrays) and strips or tiles as byte arrays. */
export function readTiff(buf) {
  const le = buf[0] === 0x49;
  const u16 = (o) => (le ? buf.readUInt16LE(o) : buf.readUInt16BE(o));
  const u32 = (o) => (le ? buf.readUInt32LE(o) : buf.readUInt32BE(o));
  const ifd = u32(4);
  const n = u16(ifd);
  const tags = {};
  for (let i = 0; i < n; ++i) {
    const e = ifd + 2 + 12 * i;
    const tag = u16(e), type = u16(e + 2), count = u32(e + 4);
    const size = { 1: 1, 2: 1, 3: 2, 4: 4, 5: 8 }[type] ?? 1;
    const at = count * size <= 4 ? e + 8 : u32(e + 8);
    const values = [];
    for (let j = 0; j < count && type !== 5 && type !== 2; ++j)
      values.push(type === 3 ? u16(at + 2 * j) : type === 4 ? u32(at + 4 * j) : buf[at + j]);
    tags[tag] = values;
  }
  const first = (t, d) => (tags[t] ? tags[t][0] : d);
  const offsets = tags[273] ?? tags[324];
  const counts = tags[279] ?? tags[325];
  return {
    width: first(256), height: first(257), compression: first(259, 1),
    photometric: first(262, 0), fillOrder: first(266, 1), options: first(292, first(293, 0)),
    rowsPerStrip: Math.min(first(278, 0xffffffff), first(257)),
    tileWidth: first(322), tileLength: first(323),
    blocks: offsets.map((o, i) => new Uint8Array(buf.buffer, buf.byteOffset + o, counts[i])),
  };
}

/** The native helper (tests/js/native.c on the shared library), built in
 * build-js when missing. */
export function nativeTool() {
  const build = process.env.TARVEX_NATIVE_BUILD ?? join(root, "build-js");
  const exe = join(build, "tests", "js", "tarvex_js_native");
  try {
    execFileSync(exe, ["version"], { stdio: "ignore" });
  } catch {
    execFileSync("cmake", ["-S", root, "-B", build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release"], { stdio: "ignore" });
    execFileSync("cmake", ["--build", build, "--target", "tarvex_js_native"], { stdio: "ignore" });
  }
  return exe;
}

/** Every pixel equal, or the first difference. */
export function firstDifference(a, b, width) {
  if (a.length !== b.length) return `lengths ${a.length} and ${b.length}`;
  for (let i = 0; i < a.length; ++i)
    if (a[i] !== b[i]) return `pixel ${i % width}, row ${Math.floor(i / width)}: ${a[i]} vs ${b[i]}`;
  return null;
}

/** A package installed in js/node_modules, imported as js/'s own modules
 * import it (the same module instance). */
export async function importFromPackage(name) {
  const dir = join(root, "js", "node_modules", name);
  const pkg = JSON.parse(readFileSync(join(dir, "package.json"), "utf8"));
  const entry = pkg.exports?.["."]?.import ?? pkg.module ?? pkg.main;
  return import(pathToFileURL(join(dir, entry)).href);
}
