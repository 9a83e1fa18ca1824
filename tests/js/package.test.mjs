// The npm package as users get it: `npm pack`, then an offline install of
// the tarball into a fresh folder, whose script imports it and decodes a page.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import { gzipSync } from "node:zlib";

import { root, tempDir } from "./support.mjs";

test("npm pack, npm install --offline of the tarball, import and decode", () => {
  const tmp = tempDir();
  try {
    const out = execFileSync("npm", ["pack", "--json", "--pack-destination", tmp.dir],
                            { cwd: join(root, "js"), stdio: ["ignore", "pipe", "ignore"] });
    const [info] = JSON.parse(out.toString().slice(out.toString().indexOf("[")));
    const files = info.files.map((f) => f.path).sort();
    for (const f of ["LICENSE", "geotiff.d.ts", "geotiff.js", "package.json", "tarvex.d.ts", "tarvex.js", "wasm.js"])
      assert.ok(files.includes(f), `${f} missing from the tarball: ${files}`);
    // The main module, WebAssembly included, within 40 KB gzipped.
    const main = Buffer.concat(["tarvex.js", "wasm.js"].map((f) => readFileSync(join(root, "js", f))));
    assert.ok(gzipSync(main, { level: 9 }).length <= 40 * 1024);

    const app = join(tmp.dir, "app");
    execFileSync("mkdir", ["-p", app]);
    writeFileSync(join(app, "package.json"), JSON.stringify({ name: "app", private: true, type: "module" }));
    execFileSync("npm", ["install", "--offline", "--no-audit", "--no-fund", join(tmp.dir, info.filename)], { cwd: app, stdio: "ignore" });
    writeFileSync(join(app, "main.js"), `
import { ready, ccittfax4Encode, ccittfax4Decode, version } from "tarvex";
await ready;
const page = new Uint8Array(1728 * 100);
for (let y = 10; y < 90; ++y) page.fill(1, y * 1728 + 100, y * 1728 + 300 + y);
const g4 = ccittfax4Encode(page, 100, 1728);
const back = ccittfax4Decode(g4, 100, 1728);
console.log(version(), g4.length, back.every((v, i) => v === page[i]));
`);
    const [version, , same] = execFileSync("node", ["main.js"], { cwd: app }).toString().trim().split(" ");
    assert.equal(version, JSON.parse(readFileSync(join(root, "js", "package.json"))).version);
    assert.equal(same, "true");
  } finally {
    tmp.remove();
  }
});
