// geotiff.js with tarvex's decoders: readRasters() of fax TIFFs written by
// libtiff gives the samples libtiff reads, strips and tiles alike.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";

import { onDamage } from "../../js/geotiff.js";
import { crop, firstDifference, importFromPackage, pbmBytes, readPbm, root, tempDir, tiffcp } from "./support.mjs";

const { fromArrayBuffer } = await importFromPackage("geotiff");

const page = crop(readPbm(join(root, "samples", "letter.pbm")), 1001, 700);
let tmp;
before(() => { tmp = tempDir(); });
after(() => tmp.remove());

const arrayBuffer = (b) => b.buffer.slice(b.byteOffset, b.byteOffset + b.length);

async function rasters(buf) {
  const image = await (await fromArrayBuffer(arrayBuffer(buf))).getImage();
  const [samples] = await image.readRasters();
  return { image, samples };
}

test("readRasters of tiffcp's G4, G3 2D, G3 1D with fill and Compression 2, strips and tiles", async () => {
  const cases = {
    "g4": ["-c", "g4"],
    "g3-2d": ["-c", "g3:2d"],
    "g3-1d-fill": ["-c", "g3:1d:fill"],
    "g3-1d-fill-lsb2msb": ["-c", "g3:1d:fill", "-f", "lsb2msb"],
    "g4-one-strip": ["-c", "g4", "-r", "1000"],
    "g3-2d-strips": ["-c", "g3:2d", "-r", "16"],
    "g4-tiles": ["-c", "g4", "-t", "-w", "128", "-l", "64"],
  };
  for (const [name, args] of Object.entries(cases)) {
    for (const photometric of [0, 1]) {
      const { image, samples } = await rasters(tiffcp(page, args, tmp.dir, "g", photometric));
      assert.equal(image.getWidth(), page.width);
      // geotiff.js gives samples as stored: photometric 1 stores black as 0.
      const want = photometric ? page.pixels.map((v) => 1 - v) : page.pixels;
      assert.equal(firstDifference(samples, want, page.width), null, `${name}, photometric ${photometric}`);
    }
  }
  // Compression 2 (CCITT RLE) from Pillow, which writes min-is-black.
  const pbm = join(tmp.dir, "rle.pbm"), out = join(tmp.dir, "rle.tif");
  writeFileSync(pbm, pbmBytes(page));
  execFileSync("/usr/bin/python3", ["-c", "import sys; from PIL import Image; "
    + "Image.open(sys.argv[1]).save(sys.argv[2], compression='tiff_ccitt')", pbm, out]);
  const { image, samples } = await rasters(readFileSync(out));
  assert.equal(image.fileDirectory.getValue("Compression"), 2);
  const photometric = image.fileDirectory.getValue("PhotometricInterpretation");
  const want = photometric ? page.pixels.map((v) => 1 - v) : page.pixels;
  assert.equal(firstDifference(samples, want, page.width), null, "Compression 2");
});

test("damaged rows are repaired and reported to onDamage listeners", async () => {
  const buf = Buffer.from(tiffcp(page, ["-c", "g3:2d", "-r", "1000"], tmp.dir, "d"));
  // The strip is the only one: damage its middle.
  const { image } = await rasters(buf);
  const offset = Number(image.fileDirectory.getValue("StripOffsets")[0]);
  const count = Number(image.fileDirectory.getValue("StripByteCounts")[0]);
  buf.fill(0xff, offset + (count >> 1), offset + (count >> 1) + 8);
  const heard = [];
  const stop = onDamage((info) => heard.push(info));
  const { samples } = await rasters(buf);
  stop();
  assert.equal(heard.length, 1);
  assert.ok(heard[0].damagedRows >= 1 && heard[0].damaged.length === heard[0].damagedRows);
  const row = heard[0].firstDamaged;
  // Rows before the damage are the page's.
  assert.equal(firstDifference(samples.subarray(0, row * page.width), page.pixels.subarray(0, row * page.width), page.width), null);
});
