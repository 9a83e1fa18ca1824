// Type declarations of tarvex/geotiff (geotiff.js): importing it registers
// tarvex's decoders for TIFF Compression 2, 3, 4 and 32771 with geotiff.js.
import { BaseDecoder } from "geotiff";

export interface BlockDamage {
  /** Rows of the strip or tile decoded. */
  rows: number;
  damagedRows: number;
  /** The first repaired row, within the block. */
  firstDamaged: number;
  /** The repaired rows, within the block. */
  damaged: number[];
  end: "rows" | "eob" | "input" | "damage";
}

/** Hears of every block decoded with repaired rows; returns a function
 * that removes the listener. */
export function onDamage(listener: (info: BlockDamage) => void): () => void;

export class FaxDecoder extends BaseDecoder {}
