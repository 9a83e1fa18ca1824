// Type declarations of the tarvex package (tarvex.js).

/** Coded data or a buffer of pixels. */
export type Bytes = Uint8Array | ArrayBuffer | ArrayBufferView;

/** A failure reported by the library. */
export class TarvexError extends Error {
  /** The library's (negative) result code: E_PARAM, E_DATA, E_ROOM, ... */
  code: number;
  /** How far a fax decode got, when there was one. */
  result?: FaxResult;
}

export const E_PARAM: number;
export const E_ROOM: number;
export const E_DATA: number;

/** Resolves once the WebAssembly module is ready; await it before any call. */
export const ready: Promise<void>;

export interface PixelOptions {
  /** Rows of (width + 7) / 8 bytes, 8 pixels a byte, the first in the most
   * significant bit, instead of one byte a pixel. */
  packed?: boolean;
}

export interface DecodeOptions extends PixelOptions {
  /** An array to write the pixels into, from its start, instead of a new
   * one (it must hold them); the result is a view of it. */
  out?: Uint8Array;
}

export interface FaxResult {
  /** The image: one byte a pixel, or packed rows. */
  pixels: Uint8Array;
  rows: number;
  columns: number;
  /** Rows repaired (TIFF BadFaxLines). */
  damagedRows: number;
  /** Longest run of consecutive repaired rows (TIFF ConsecutiveBadFaxLines). */
  damagedRun: number;
  /** The first repaired or failing row, -1 if none. */
  firstDamaged: number;
  /** Why decoding stopped. */
  end: "rows" | "eob" | "input" | "damage";
  /** Bits consumed, the end-of-block code included. */
  bits: number;
  /** The indices of the repaired rows. */
  damaged: number[];
}

export interface FaxDecodeOptions extends DecodeOptions {
  /** < 0: G4 (T.6); 0: one-dimensional (default); > 0: mixed 1D/2D. */
  K?: number;
  /** Default 1728. */
  Columns?: number;
  /** 0 (default): every row in the data. */
  Rows?: number;
  EndOfLine?: boolean;
  EncodedByteAlign?: boolean;
  /** Default true. */
  EndOfBlock?: boolean;
  /** Default false: the pixels are 0 for black, 1 for white. */
  BlackIs1?: boolean;
  /** Consecutive damaged rows tolerated; -1: no limit; default 0. */
  DamagedRowsBeforeError?: number;
  /** What a tolerated damaged row becomes (default "white"; "copy" is the PDF rule). */
  onDamage?: "white" | "copy" | "stop";
}

export interface FaxEncodeOptions extends PixelOptions {
  /** < 0: G4 (default); 0: one-dimensional; > 0: mixed 1D/2D. */
  K?: number;
  /** The width; default 1728. */
  Columns?: number;
  /** Default: as many rows as the pixels hold. */
  Rows?: number;
  EndOfLine?: boolean;
  EncodedByteAlign?: boolean;
  /** Default true. */
  EndOfBlock?: boolean;
  /** Default false: 0 pixels are black. */
  BlackIs1?: boolean;
  /** 0 bits before each EOL so that it ends on a byte boundary. */
  FillBits?: boolean;
}

export interface TiffTags {
  Compression: 2 | 3 | 4 | 32771 | number;
  T4Options?: number;
  T6Options?: number;
  FillOrder?: 1 | 2 | number;
  PhotometricInterpretation?: 0 | 1 | number;
  ImageWidth: number;
  /** The strip's or tile's rows; 0: every row in the data. */
  rows?: number;
}

export interface TiffDecodeOptions extends DecodeOptions {
  /** Default -1: no limit. */
  DamagedRowsBeforeError?: number;
  /** Default "copy". */
  onDamage?: "white" | "copy" | "stop";
}

/** CCITT RLE (TIFF Compression 2). height 0: every row; width 0: 1728.
 * One byte a pixel, 1 = black (or packed rows). */
export function ccittrleDecode(data: Bytes, height?: number, width?: number, options?: DecodeOptions): Uint8Array;
/** T.4 (TIFF Compression 3) with the TIFF T4Options bits (1: 2D, 4: fill bits). */
export function ccittfax3Decode(data: Bytes, height?: number, width?: number, t4options?: number, options?: DecodeOptions): Uint8Array;
/** T.6 / G4 (TIFF Compression 4). */
export function ccittfax4Decode(data: Bytes, height?: number, width?: number, options?: DecodeOptions): Uint8Array;

/** Whether data decodes without damage. */
export function ccittrleCheck(data: Bytes, height?: number, width?: number): boolean;
export function ccittfax3Check(data: Bytes, height?: number, width?: number, t4options?: number): boolean;
export function ccittfax4Check(data: Bytes, height?: number, width?: number): boolean;

/** Codes height rows of width pixels (nonzero = black; height 0: as many as
 * the pixels hold). */
export function ccittrleEncode(pixels: Bytes, height: number, width: number, options?: PixelOptions): Uint8Array;
export function ccittfax3Encode(pixels: Bytes, height: number, width: number,
                                options?: PixelOptions & { t4options?: number; k?: number }): Uint8Array;
export function ccittfax4Encode(pixels: Bytes, height: number, width: number, options?: PixelOptions): Uint8Array;

/** Fax data with the PDF CCITTFaxDecode parameters. */
export function faxDecode(data: Bytes, options?: FaxDecodeOptions): FaxResult;
export function faxEncode(pixels: Bytes, options?: FaxEncodeOptions): Uint8Array;

/** A TIFF fax strip or tile into the samples libtiff reads (packed by default). */
export function tiffFaxDecode(data: Bytes, tags: TiffTags, options?: TiffDecodeOptions): FaxResult;

/** Rows of PackBits records ((width + 7) / 8 bytes a row); the width is required. */
export function packbitsDecode(data: Bytes, height: number, width: number, options?: DecodeOptions): Uint8Array;
export function packbitsEncode(pixels: Bytes, height: number, width: number, options?: PixelOptions): Uint8Array;
/** Rows of PCX count-byte runs. */
export function pcxDecode(data: Bytes, height: number, width: number, options?: DecodeOptions): Uint8Array;
export function pcxEncode(pixels: Bytes, height: number, width: number, options?: PixelOptions): Uint8Array;

/** The library's version. */
export function version(): string;
/** Bytes of memory the module holds now. */
export function memorySize(): number;
