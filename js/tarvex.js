// tarvex for JavaScript: CCITT fax (G3, G4, RLE), PackBits and PCX codecs
// for bilevel images, the C++ library compiled to WebAssembly.
//
// The module is in wasm.js (compressed, inlined), so no URL or file needs
// setting up: `await ready` once, then every call is synchronous. Pixels are
// Uint8Array, one byte a pixel (1 = black), or rows of 8 pixels a byte with
// {packed: true}; coded data is Uint8Array, ArrayBuffer or Buffer. A decoder
// returns a new array, or with {out} writes into the caller's.
//
// Memory: the module's heap above its data holds each call's input, work
// and output buffers, laid out from the same start on every call. A larger
// page grows the memory, which the following calls reuse; nothing stays
// allocated between calls.
import { module as moduleText } from "./wasm.js";

const FAX_WIDTH = 1728;
const MAX_WIDTH = 65535;
const MAX_ROWS = 0x7fffffff;

// tarvex.h constants.
const FAX_EOL = 0x01, FAX_BYTEALIGN = 0x02, FAX_FILLBITS = 0x08, FAX_EOB = 0x10,
  FAX_BLACKIS0 = 0x20;
const E_PARAM = -2, E_ROOM = -4, E_DATA = -5;
const DAMAGE = { white: 0, copy: 1, stop: 2 };
const END = ["rows", "eob", "input", "damage"];
const PARAMS_SIZE = 28; // tarvex_fax_params: seven 32-bit fields
const RESULT_SIZE = 32; // tarvex_fax_result: six 32-bit fields, then an int64

/** A failure reported by the library: `code` is its negative result code,
 * `result` how far a fax decode got, when there was one. */
export class TarvexError extends Error {
  constructor(code, message, result = undefined) {
    super(message);
    this.name = "TarvexError";
    this.code = code;
    this.result = result;
  }
}

let wasm = null; // the instance's exports
let heapBase = 0;
let top = 0;

function base64Bytes(text) {
  if (typeof Buffer === "function") return new Uint8Array(Buffer.from(text, "base64"));
  const s = atob(text);
  const out = new Uint8Array(s.length);
  for (let i = 0; i < s.length; ++i) out[i] = s.charCodeAt(i);
  return out;
}

async function load() {
  const gz = base64Bytes(moduleText);
  const stream = new Blob([gz]).stream().pipeThrough(new DecompressionStream("gzip"));
  const bytes = await new Response(stream).arrayBuffer();
  const { instance } = await WebAssembly.instantiate(bytes, {});
  wasm = instance.exports;
  heapBase = wasm.__heap_base.value;
  // A module linked by emscripten (the comparison build) has start-up code.
  wasm._initialize?.();
}

/** Resolves once the WebAssembly module is ready; every function needs it. */
export const ready = load();
// Awaiting ready gives its failure; an import alone must not end the process.
ready.catch(() => {});

function lib() {
  if (wasm === null) throw new Error("tarvex: the module is not loaded yet (await ready first)");
  return wasm;
}

// ---- the heap: one region per call ------------------------------------------

function reset() {
  top = heapBase;
}

// Reserves regions of the sizes given, 16-byte aligned, growing the memory
// at most once for them all; returns their addresses.
function alloc(...sizes) {
  const mem = wasm.memory;
  let end = top;
  const at = sizes.map((n) => {
    const p = (end + 15) & ~15;
    end = p + n;
    return p;
  });
  const have = mem.buffer.byteLength;
  if (end > have) {
    try {
      if (end > 0xffff0000) throw new RangeError("beyond 4 GB");
      mem.grow(Math.ceil((end - have) / 65536));
    } catch {
      throw new TarvexError(E_PARAM, `tarvex: ${end} bytes of memory are not available`);
    }
  }
  top = end;
  return at;
}

const u8 = () => new Uint8Array(wasm.memory.buffer);
const i32 = () => new Int32Array(wasm.memory.buffer);

// ---- argument checks ---------------------------------------------------------

function bytesOf(data, name = "data") {
  if (data instanceof Uint8Array) return data;
  if (data instanceof ArrayBuffer || (typeof SharedArrayBuffer === "function" &&
                                      data instanceof SharedArrayBuffer))
    return new Uint8Array(data);
  if (ArrayBuffer.isView(data)) return new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
  throw new TypeError(`${name} must be a Uint8Array, ArrayBuffer or Buffer, not ${kind(data)}`);
}

function kind(v) {
  if (v === null) return "null";
  if (typeof v === "object") return v.constructor?.name ?? "object";
  return typeof v;
}

function int(name, value, low, high) {
  if (typeof value !== "number" || !Number.isInteger(value))
    throw new TypeError(`${name} must be an integer, not ${kind(value)} ${String(value)}`);
  if (value < low || value > high) throw new RangeError(`${name} must be in ${low}..${high}, not ${value}`);
  return value;
}

function opts(options, name = "options") {
  if (options === undefined || options === null) return {};
  if (typeof options !== "object") throw new TypeError(`${name} must be an object, not ${kind(options)}`);
  return options;
}

// The caller's array that a decoder writes the pixels into (options.out),
// or null: a new array.
function outOf(o) {
  if (o.out === undefined || o.out === null) return null;
  if (!(o.out instanceof Uint8Array)) throw new TypeError(`out must be a Uint8Array, not ${kind(o.out)}`);
  return o.out;
}

function checkOut(out, n) {
  if (out && out.length < n) throw new RangeError(`out holds ${out.length} bytes; the pixels take ${n}`);
}

function nonEmpty(bytes) {
  if (bytes.length === 0) throw new RangeError("data is empty");
  return bytes;
}

function fail(code, what, result) {
  let message = `${what}: ${strerror(code)}`;
  if (result && result.firstDamaged >= 0) message += ` (row ${result.firstDamaged})`;
  else if (result && code === E_DATA) message += ` (after ${result.rows} rows)`;
  throw new TarvexError(code, message, result);
}

function strerror(code) {
  return cString(lib().tarvex_strerror(code));
}

function cString(p) {
  const m = u8();
  let e = p;
  while (m[e] !== 0) ++e;
  return new TextDecoder().decode(m.subarray(p, e));
}

function writeParams(at, k, columns, rows, flags, dbe, onDamage) {
  const m = i32();
  const q = at >> 2;
  m[q] = PARAMS_SIZE;
  m[q + 1] = k;
  m[q + 2] = columns;
  m[q + 3] = rows;
  m[q + 4] = flags;
  m[q + 5] = dbe;
  m[q + 6] = onDamage;
}

// ---- fax images -------------------------------------------------------------

// Decodes fax data with library parameters; returns the result object of
// faxDecode (pixels as one byte a pixel, or packed rows).
function decodeFax(what, src, k, columns, rows, flags, dbe, onDamage, packed, out,
                   white = flags & FAX_BLACKIS0 ? 0xff : 0) {
  const w = lib();
  reset();
  const stride = (columns + 7) >> 3;
  checkOut(out, packed ? rows * stride : rows * columns);
  // Every row takes at least one bit: more rows than that are no image.
  if (rows > src.length * 8)
    throw new TarvexError(E_PARAM, `${what}: ${rows} rows cannot come from ${src.length} bytes`);
  const ws = w.tvx_fax_worksize(k, columns, rows, flags);
  if (ws < 0) fail(ws, what);
  // With the rows known, everything is reserved at once; else the rows are
  // counted first and the output reserved after.
  const outputs = (n) => [n * stride, n, packed ? 0 : n * columns + 8];
  const [pp, rp, sp, wp, ...given] = alloc(PARAMS_SIZE, RESULT_SIZE, src.length, ws, ...(rows ? outputs(rows) : []));
  writeParams(pp, k, columns, rows, flags, dbe, onDamage);
  u8().set(src, sp);
  i32()[rp >> 2] = RESULT_SIZE;
  let maxrows = rows;
  let counted = null;
  if (maxrows === 0) {
    const st = w.tvx_fax_decode(pp, sp, src.length, 0, 0, MAX_ROWS, 0, wp, ws, rp);
    const res = readResult(rp, null, 0);
    if (st < 0) fail(st, what, res);
    maxrows = res.rows;
    counted = res;
  }
  const [dp, fp, op] = rows ? given : alloc(...outputs(maxrows));
  // The bits past the width (the library keeps them), and the flags of rows
  // not reached, are 0.
  const m = u8();
  if (columns & 7) for (let r = 0, e = dp + stride - 1; r < maxrows; ++r, e += stride) m[e] = 0;
  m.fill(0, fp, fp + maxrows);
  const st = w.tvx_fax_decode(pp, sp, src.length, dp, stride, maxrows, fp, wp, ws, rp);
  const res = readResult(rp, fp, maxrows);
  if (st < 0) fail(st, what, res);
  if (counted && res.rows === counted.rows) {
    res.end = counted.end;
    res.bits = counted.bits;
  }
  // Rows not reached (the input ended early) are white.
  if (res.rows < maxrows) u8().fill(white, dp + res.rows * stride, dp + maxrows * stride);
  res.pixels = pixelsOut(dp, stride, maxrows, columns, packed, op, out);
  res.columns = columns;
  res.status = st;
  return res;
}

// The rows at dp copied out, packed or spread to one byte a pixel at op,
// into a new array or the start of out.
function pixelsOut(dp, stride, rows, columns, packed, op, out) {
  const n = packed ? rows * stride : rows * columns;
  checkOut(out, n);
  let from = dp;
  if (!packed) {
    wasm.tvx_unpack(dp, stride, rows, columns, op);
    from = op;
  }
  if (!out) return u8().slice(from, from + n);
  out.set(u8().subarray(from, from + n));
  return out.subarray(0, n);
}

function readResult(rp, fp, maxrows) {
  const m = i32();
  const q = rp >> 2;
  const damaged = [];
  if (fp && m[q + 2] > 0) {
    const f = u8().subarray(fp, fp + maxrows);
    for (let i = f.indexOf(1); i >= 0; i = f.indexOf(1, i + 1)) damaged.push(i);
  }
  return {
    pixels: null,
    rows: m[q + 1],
    damagedRows: m[q + 2],
    damagedRun: m[q + 3],
    firstDamaged: m[q + 4],
    end: END[m[q + 5]] ?? String(m[q + 5]),
    bits: m[q + 6] + m[q + 7] * 4294967296,
    damaged,
  };
}

// The rows of an image to encode: [source bytes, stride, rows].
function rowsIn(what, pixels, height, width, packed) {
  const src = bytesOf(pixels, "pixels");
  width = int("width", width, 1, MAX_WIDTH);
  const stride = (width + 7) >> 3;
  const per = packed ? stride : width;
  if (height === 0 || height === undefined) height = Math.floor(src.length / per);
  height = int("height", height, 1, MAX_ROWS);
  if (src.length < height * per)
    throw new RangeError(`${what}: ${src.length} bytes cannot hold ${height} rows of ${width} pixels${packed ? " (packed)" : ""}`);
  return [src.subarray(0, height * per), stride, height];
}

// Places the rows at ip (and packs them to pk when they are one byte a
// pixel); returns the packed rows' address.
function packedIn(src, ip, pk, rows, width, stride, packed) {
  u8().set(src, ip);
  if (packed) return ip;
  wasm.tvx_pack(ip, rows, width, pk, stride);
  return pk;
}

function encodeFax(what, pixels, height, width, k, flags, packed) {
  const w = lib();
  reset();
  width = int("width", width, 1, MAX_WIDTH);
  const [src, stride, rows] = rowsIn(what, pixels, height, width, packed);
  const ws = w.tvx_fax_worksize(k, width, rows, flags);
  if (ws < 0) fail(ws, what);
  const bound = w.tvx_fax_encode_bound(k, width, rows, flags);
  if (bound < 0) fail(bound === -1 ? E_ROOM : bound, what);
  const [pp, ip, pk, wp, dp] = alloc(PARAMS_SIZE, src.length, packed ? 0 : rows * stride, ws, bound);
  writeParams(pp, k, width, rows, flags, 0, 0);
  const rowsAt = packedIn(src, ip, pk, rows, width, stride, packed);
  const n = w.tvx_fax_encode(pp, rowsAt, stride, rows, dp, bound, wp, ws);
  if (n < 0) fail(n, what);
  return u8().slice(dp, dp + n);
}

// TIFF parameters -> [k, flags] through the library's own mapping.
function tiffParams(what, compression, options, fillOrder, photometric, width, rows) {
  const w = lib();
  reset();
  const [pp] = alloc(PARAMS_SIZE);
  const st = w.tarvex_fax_params_tiff(pp, compression, options >>> 0, fillOrder, photometric, width, rows);
  if (st < 0) throw new RangeError(`${what}: compression ${compression} with options 0x${(options >>> 0).toString(16)} is not supported`);
  const m = i32();
  return [m[(pp >> 2) + 1], m[(pp >> 2) + 4] >>> 0];
}

function tiffDecode(what, compression, t4options, data, height, width, options) {
  const o = opts(options);
  const src = nonEmpty(bytesOf(data));
  height = int("height", height ?? 0, 0, MAX_ROWS);
  width = int("width", width ?? 0, 0, MAX_WIDTH) || FAX_WIDTH;
  const [k, flags] = tiffParams(what, compression, t4options, 1, 0, width, height);
  return decodeFax(what, src, k, width, height, flags, 0, 0, !!o.packed, outOf(o)).pixels;
}

function tiffCheck(compression, t4options, data, height, width) {
  const src = nonEmpty(bytesOf(data));
  height = int("height", height ?? 0, 0, MAX_ROWS);
  width = int("width", width ?? 0, 0, MAX_WIDTH) || FAX_WIDTH;
  const [k, flags] = tiffParams("check", compression, t4options, 1, 0, width, height);
  const w = lib();
  reset();
  const ws = w.tvx_fax_worksize(k, width, height, flags);
  if (ws < 0) return false;
  const [pp, rp, sp, wp] = alloc(PARAMS_SIZE, RESULT_SIZE, src.length, ws);
  writeParams(pp, k, width, height, flags, 0, 0);
  u8().set(src, sp);
  i32()[rp >> 2] = RESULT_SIZE;
  return w.tvx_fax_decode(pp, sp, src.length, 0, 0, height || MAX_ROWS, 0, wp, ws, rp) === 0;
}

/** CCITT RLE (TIFF Compression 2): rows of Modified Huffman code, each
 * from a byte boundary. height 0: every row in the data; width 0: 1728. */
export function ccittrleDecode(data, height = 0, width = 0, options = {}) {
  return tiffDecode("ccittrleDecode", 2, 0, data, height, width, options);
}

/** T.4 (TIFF Compression 3) with the TIFF T4Options bits (1: 2D, 4: fill). */
export function ccittfax3Decode(data, height = 0, width = 0, t4options = 0, options = {}) {
  if (typeof t4options === "object" && t4options !== null) {
    options = t4options;
    t4options = options.t4options ?? 0;
  }
  t4options = int("t4options", t4options, 0, 0xffffffff);
  return tiffDecode("ccittfax3Decode", 3, t4options, data, height, width, options);
}

/** T.6 / G4 (TIFF Compression 4). */
export function ccittfax4Decode(data, height = 0, width = 0, options = {}) {
  return tiffDecode("ccittfax4Decode", 4, 0, data, height, width, options);
}

export function ccittrleCheck(data, height = 0, width = 0) {
  return tiffCheck(2, 0, data, height, width);
}

export function ccittfax3Check(data, height = 0, width = 0, t4options = 0) {
  return tiffCheck(3, int("t4options", t4options, 0, 0xffffffff), data, height, width);
}

export function ccittfax4Check(data, height = 0, width = 0) {
  return tiffCheck(4, 0, data, height, width);
}

/** Codes an image (height rows of width pixels, nonzero = black) as CCITT
 * RLE. height 0: as many rows as the pixels hold. */
export function ccittrleEncode(pixels, height, width, options = {}) {
  const o = opts(options);
  return encodeFax("ccittrleEncode", pixels, height, width, 0, FAX_BYTEALIGN, !!o.packed);
}

/** Codes an image as T.4 with EOLs, as TIFF Compression 3 stores it:
 * one-dimensional, or with t4options bit 1 mixed (a 1D row, then at most
 * k - 1 2D rows); bit 4 adds fill bits before each EOL. */
export function ccittfax3Encode(pixels, height, width, options = {}) {
  const o = opts(options);
  const t4options = int("t4options", o.t4options ?? 0, 0, 5);
  if (t4options & 2) throw new RangeError("ccittfax3Encode: uncompressed mode is not supported");
  const k = t4options & 1 ? int("k", o.k ?? 4, 1, 0x7fffffff) : 0;
  const flags = FAX_EOL | (t4options & 4 ? FAX_FILLBITS : 0);
  return encodeFax("ccittfax3Encode", pixels, height, width, k, flags, !!o.packed);
}

/** Codes an image as G4 (T.6), ending with EOFB. */
export function ccittfax4Encode(pixels, height, width, options = {}) {
  const o = opts(options);
  return encodeFax("ccittfax4Encode", pixels, height, width, -1, FAX_EOB, !!o.packed);
}

function pdfFlags(o) {
  return (o.EndOfLine ? FAX_EOL : 0) | (o.EncodedByteAlign ? FAX_BYTEALIGN : 0) |
         ((o.EndOfBlock ?? true) ? FAX_EOB : 0) | ((o.BlackIs1 ?? false) ? 0 : FAX_BLACKIS0);
}

/** Decodes fax data with the PDF CCITTFaxDecode parameters. Pixels take
 * the values BlackIs1 gives (false, the default: 0 = black). Returns
 * {pixels, rows, columns, damagedRows, damagedRun, firstDamaged, end, bits,
 * damaged}; damage beyond DamagedRowsBeforeError throws a TarvexError. */
export function faxDecode(data, options = {}) {
  const o = opts(options);
  const src = nonEmpty(bytesOf(data));
  const k = int("K", o.K ?? 0, -0x80000000, 0x7fffffff);
  const columns = int("Columns", o.Columns ?? FAX_WIDTH, 1, MAX_WIDTH);
  const rows = int("Rows", o.Rows ?? 0, 0, MAX_ROWS);
  const dbe = int("DamagedRowsBeforeError", o.DamagedRowsBeforeError ?? 0, -1, 0x7fffffff);
  const onDamage = o.onDamage ?? "white";
  if (!(onDamage in DAMAGE)) throw new RangeError(`onDamage must be white, copy or stop, not ${String(onDamage)}`);
  const res = decodeFax("faxDecode", src, k, columns, rows, pdfFlags(o), dbe, DAMAGE[onDamage], !!o.packed,
                        outOf(o));
  delete res.status;
  return res;
}

/** Codes an image with the PDF CCITTFaxDecode parameters (K < 0: G4, the
 * default; 0: 1D; > 0: mixed). Columns is the width; the pixels take
 * BlackIs1's values; FillBits: 0 bits so that every EOL ends on a byte. */
export function faxEncode(pixels, options = {}) {
  const o = opts(options);
  const k = int("K", o.K ?? -1, -0x80000000, 0x7fffffff);
  const columns = int("Columns", o.Columns ?? FAX_WIDTH, 1, MAX_WIDTH);
  const flags = pdfFlags(o) | (o.FillBits ? FAX_FILLBITS : 0);
  return encodeFax("faxEncode", pixels, o.Rows ?? 0, columns, k, flags, !!o.packed);
}

/** Decodes a TIFF fax strip or tile with the TIFF tags (Compression 2, 3,
 * 4 or 32771; T4Options or T6Options; FillOrder; PhotometricInterpretation;
 * ImageWidth; rows, the strip's or tile's) into the samples an
 * uncompressed strip of the image holds, as libtiff reads them: packed
 * rows (or one byte a pixel with {packed: false}), a coded black run
 * giving 1 samples whatever the photometric interpretation, which only
 * decides the white of rows the data does not reach. Damaged rows are
 * repaired as onDamage says (default "copy") up to DamagedRowsBeforeError
 * in a row (default -1: no limit). Returns faxDecode's result. */
export function tiffFaxDecode(data, tags, options = {}) {
  const t = opts(tags, "tags");
  const o = opts(options);
  const src = nonEmpty(bytesOf(data));
  const width = int("ImageWidth", t.ImageWidth, 1, MAX_WIDTH);
  const rows = int("rows", t.rows ?? 0, 0, MAX_ROWS);
  const compression = int("Compression", t.Compression, 0, 0xffff);
  const options_ = t.Compression === 4 ? (t.T6Options ?? 0) : (t.T4Options ?? 0);
  const [k, flags] = tiffParams("tiffFaxDecode", compression, options_, t.FillOrder ?? 1, 0,
                                width, rows);
  const white = t.PhotometricInterpretation === 1 ? 0xff : 0;
  const dbe = int("DamagedRowsBeforeError", o.DamagedRowsBeforeError ?? -1, -1, 0x7fffffff);
  const onDamage = o.onDamage ?? "copy";
  if (!(onDamage in DAMAGE)) throw new RangeError(`onDamage must be white, copy or stop, not ${String(onDamage)}`);
  const res = decodeFax("tiffFaxDecode", src, k, width, rows, flags, dbe, DAMAGE[onDamage], o.packed ?? true,
                        outOf(o), white);
  delete res.status;
  return res;
}

// ---- byte codecs over rows ---------------------------------------------------

const BYTE_CODECS = {
  packbits: [0, (n) => n + Math.ceil(n / 128) + 2],
  pcx: [1, (n) => 2 * n + 2],
};

function bytesDecode(name, data, height, width, options) {
  const what = `${name}Decode`;
  const o = opts(options);
  const src = nonEmpty(bytesOf(data));
  const out = outOf(o);
  height = int("height", height ?? 0, 0, MAX_ROWS);
  width = int("width", width ?? 0, 0, MAX_WIDTH);
  if (width === 0) throw new RangeError(`${what}: the width is needed (rows are not self-delimiting)`);
  const w = lib();
  const [codec] = BYTE_CODECS[name];
  const stride = (width + 7) >> 3;
  checkOut(out, o.packed ? height * stride : height * width);
  reset();
  const [sp, up] = alloc(src.length, 4);
  u8().set(src, sp);
  let rows = height;
  if (rows === 0) {
    const n = w.tvx_bytes_decode(codec, sp, src.length, width, MAX_ROWS, 0, 0, up);
    const used = new Uint32Array(wasm.memory.buffer, up, 1)[0];
    if (n === 0 || used < src.length) throw new TarvexError(E_DATA, `${what}: invalid or short data at row ${n}`);
    rows = n;
  }
  const [dp, op] = alloc(rows * stride + 8, o.packed ? 0 : rows * width + 8);
  const n = w.tvx_bytes_decode(codec, sp, src.length, width, rows, dp, stride, up);
  if (n < rows) throw new TarvexError(E_DATA, `${what}: invalid or short data at row ${n}`);
  return pixelsOut(dp, stride, rows, width, !!o.packed, op, out);
}

function bytesEncode(name, pixels, height, width, options) {
  const what = `${name}Encode`;
  const o = opts(options);
  lib();
  reset();
  width = int("width", width, 1, MAX_WIDTH);
  const packed = !!o.packed;
  const [src, stride, rows] = rowsIn(what, pixels, height, width, packed);
  const [codec, bound] = BYTE_CODECS[name];
  const cap = bound(stride) * rows;
  const [ip, pk, dp] = alloc(src.length, packed ? 0 : rows * stride, cap);
  const rowsAt = packedIn(src, ip, pk, rows, width, stride, packed);
  const n = wasm.tvx_bytes_encode(codec, rowsAt, stride, rows, width, dp, cap);
  if (n < 0) fail(n, what);
  return u8().slice(dp, dp + n);
}

/** Rows of TIFF PackBits records, (width + 7) / 8 bytes a row. height 0:
 * every row in the data, which must end on a row; the width is required. */
export function packbitsDecode(data, height = 0, width = 0, options = {}) {
  return bytesDecode("packbits", data, height, width, options);
}

export function packbitsEncode(pixels, height, width, options = {}) {
  return bytesEncode("packbits", pixels, height, width, options);
}

/** Rows of PCX count-byte runs; the same shape rules as packbitsDecode. */
export function pcxDecode(data, height = 0, width = 0, options = {}) {
  return bytesDecode("pcx", data, height, width, options);
}

export function pcxEncode(pixels, height, width, options = {}) {
  return bytesEncode("pcx", pixels, height, width, options);
}

/** The library's version. */
export function version() {
  return cString(lib().tarvex_version());
}

/** Bytes of memory the module holds now (it grows for large pages and
 * keeps its size). */
export function memorySize() {
  return lib().memory.buffer.byteLength;
}

export { E_PARAM, E_DATA, E_ROOM };
