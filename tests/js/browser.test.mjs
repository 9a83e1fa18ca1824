// The web page (examples/web) in headless Chromium, driven by
// playwright-core and served from 127.0.0.1: a 204x98 G4 TIFF shown pixel
// for pixel at its aspect, a damaged raw G3 file's repaired rows listed as
// the library reports them, and both saves read back.
import assert from "node:assert/strict";
import { createReadStream, existsSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { extname, join, normalize } from "node:path";
import { after, before, test } from "node:test";

import * as tv from "../../js/tarvex.js";
import { importFromPackage, readPbm, readTiff, root, tempDir, tiffcp } from "./support.mjs";

const { chromium } = await importFromPackage("playwright-core");
const page = readPbm(join(root, "tests", "data", "halftone.pbm")); // 603 x 301
const TYPES = { ".html": "text/html", ".js": "text/javascript", ".mjs": "text/javascript", ".json": "application/json" };
let tmp, server, browser, tab, url;

before(async () => {
  await tv.ready;
  tmp = tempDir();
  server = createServer((req, res) => {
    const path = normalize(join(root, decodeURIComponent(new URL(req.url, "http://x").pathname)));
    if (!path.startsWith(root) || !existsSync(path) || !statSync(path).isFile()) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { "content-type": TYPES[extname(path)] ?? "application/octet-stream" });
    createReadStream(path).pipe(res);
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  url = `http://127.0.0.1:${server.address().port}/examples/web/index.html`;
  browser = await chromium.launch({ executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium", headless: true });
  tab = await browser.newPage({ acceptDownloads: true });
  tab.on("pageerror", (e) => { throw e; });
  await tab.goto(url);
  await tab.waitForFunction(() => document.getElementById("version").textContent !== "");
});

after(async () => {
  await browser?.close();
  server?.close();
  tmp?.remove();
});

async function openFile(path) {
  await tab.setInputFiles("#file", path);
  await tab.waitForFunction(() => /page|not/.test(document.getElementById("status").textContent));
  return tab.textContent("#status");
}

test("a 204x98 G4 TIFF: every pixel on the canvas, rows twice as tall; saved as G4 TIFF and PNG", async () => {
  const file = join(tmp.dir, "normal.tif");
  const tif = tiffcp(page, ["-c", "g4", "-r", "40"], tmp.dir, "n", 0, ["-xresolution", "204", "-yresolution", "98"]);
  writeFileSync(file, tif);
  assert.match(await openFile(file), /1 page, 0 damaged rows/);
  const shown = await tab.evaluate(() => {
    const c = document.querySelector("#pages canvas");
    const d = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
    let black = "";
    for (let j = 0; j < d.length; j += 4) black += d[j] < 128 ? "1" : "0";
    const box = c.getBoundingClientRect();
    return { width: c.width, height: c.height, black, aspect: box.height / box.width };
  });
  assert.equal(shown.width, page.width);
  assert.equal(shown.height, page.height);
  assert.equal(shown.black, page.pixels.join(""));
  assert.ok(Math.abs(shown.aspect - (page.height / 98) / (page.width / 204)) < 0.01, `aspect ${shown.aspect}`);
  await tab.screenshot({ path: join(process.env.TARVEX_JS_SHOTS ?? tmp.dir, "web-page.png") });

  const [tiff] = await Promise.all([tab.waitForEvent("download"), tab.click("#tiff")]);
  const saved = readTiff(readFileSync(await tiff.path()));
  assert.deepEqual([saved.compression, saved.width, saved.height], [4, page.width, page.height]);
  assert.deepEqual(tv.ccittfax4Decode(saved.blocks[0], saved.height, saved.width), page.pixels);

  const [png] = await Promise.all([tab.waitForEvent("download"), tab.click("#png")]);
  const head = readFileSync(await png.path());
  assert.equal(head.toString("latin1", 1, 4), "PNG");
  assert.deepEqual([head.readUInt32BE(16), head.readUInt32BE(20)], [page.width, 2 * page.height]);
});

test("a damaged raw G3 file: the repaired rows listed are the library's", async () => {
  const code = tv.ccittfax3Encode(page.pixels, page.height, page.width, { t4options: 1 });
  code.fill(0xff, 2000, 2012);
  code.fill(0x00, 6000, 6003);
  const file = join(tmp.dir, "damaged.g3");
  writeFileSync(file, code);
  await tab.selectOption("#scheme", "g3-2d");
  await tab.fill("#width", String(page.width));
  await openFile(file);
  const expected = tv.tiffFaxDecode(code, { Compression: 3, T4Options: 1, ImageWidth: page.width }).damaged;
  assert.ok(expected.length > 0);
  assert.equal(await tab.getAttribute(".damage", "data-rows"), expected.join(","));
  assert.match(await tab.textContent("#status"), new RegExp(`${expected.length} damaged rows`));
});
