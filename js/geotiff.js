// Decoders for geotiff.js (npm `geotiff`, version 3): importing this module
// registers tarvex for TIFF Compression 2 (CCITT RLE), 3 (T.4, 1D or 2D),
// 4 (T.6) and 32771 (CCITT RLE on 16-bit boundaries), so that readRasters()
// returns fax pages, strips or tiles, in either FillOrder and either
// photometric interpretation.
//
// A decoded block is what an uncompressed strip of the same image would
// hold, which is what geotiff.js unpacks 1-bit samples from: rows of
// (width + 7) / 8 bytes, the first pixel in the most significant bit, the
// sample values as libtiff reads them (a coded black run gives 1 samples,
// whatever PhotometricInterpretation says: geotiff.js applies it). Damaged
// rows are repaired as PDF readers do (the row above when it was good,
// else white); listeners added with onDamage hear of them.
import { addDecoder, BaseDecoder } from "geotiff";
import { ready, tiffFaxDecode } from "./tarvex.js";

const listeners = new Set();

/** Calls listener({rows, damagedRows, firstDamaged, damaged, end}) for
 * each block decoded with repaired rows (rows counted within the block).
 * Returns a function that removes it. */
export function onDamage(listener) {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export class FaxDecoder extends BaseDecoder {
  async decodeBlock(buffer) {
    await ready;
    const p = this.parameters;
    const res = tiffFaxDecode(new Uint8Array(buffer), {
      Compression: p.compression,
      T4Options: p.t4Options,
      T6Options: p.t6Options,
      FillOrder: p.fillOrder,
      PhotometricInterpretation: p.photometric,
      ImageWidth: p.tileWidth,
      rows: p.tileHeight,
    }, { packed: true });
    if (res.damagedRows > 0) {
      const { rows, damagedRows, firstDamaged, damaged, end } = res;
      for (const listener of listeners) listener({ rows, damagedRows, firstDamaged, damaged, end });
    }
    return res.pixels.buffer;
  }
}

async function parameters(fd) {
  const tiled = !fd.hasTag("StripOffsets");
  const value = (name) => fd.loadValue(name);
  const height = await value("ImageLength");
  const block = tiled ? await value("TileLength") : (await value("RowsPerStrip")) || height;
  return {
    tileWidth: tiled ? await value("TileWidth") : await value("ImageWidth"),
    tileHeight: tiled ? block : Math.min(block, height),
    planarConfiguration: (await value("PlanarConfiguration")) ?? 1,
    bitsPerSample: await value("BitsPerSample"),
    predictor: 1,
    compression: await value("Compression"),
    t4Options: (await value("T4Options")) ?? 0,
    t6Options: (await value("T6Options")) ?? 0,
    fillOrder: (await value("FillOrder")) ?? 1,
    photometric: (await value("PhotometricInterpretation")) ?? 0,
  };
}

addDecoder([2, 3, 4, 32771], async () => FaxDecoder, parameters, false);
