// The npm package as users get it: `npm pack`, then an offline install of
// the tarball into a fresh folder, whose script imports it and decodes a
// page, and whose TypeScript type-checks against its declarations.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import { gzipSync } from "node:zlib";

import { root, tempDir } from "./support.mjs";

test("npm pack, npm install --offline of the tarball, import and decode, type-check", () => {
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

    // The declarations type-check a program that uses them, and reject a misuse.
    writeFileSync(join(app, "main.ts"), `
import { ready, faxDecode, ccittfax3Encode, TarvexError, type FaxResult } from "tarvex";
await ready;
const g3: Uint8Array = ccittfax3Encode(new Uint8Array(64), 1, 64, { t4options: 1, k: 2 });
const r: FaxResult = faxDecode(g3, { K: 2, Columns: 64, EndOfLine: true, onDamage: "copy", out: new Uint8Array(64) });
const end: "rows" | "eob" | "input" | "damage" = r.end;
try { faxDecode(new ArrayBuffer(4)); } catch (e) { if (e instanceof TarvexError) console.log(e.code, end); }
`);
    const tsc = join(root, "js", "node_modules", ".bin", "tsc");
    const flags = ["--noEmit", "--strict", "--module", "nodenext", "--moduleResolution", "nodenext", "--target", "es2022"];
    execFileSync(tsc, [...flags, "main.ts"], { cwd: app });
    writeFileSync(join(app, "bad.ts"), `import { faxDecode } from "tarvex";\nfaxDecode(new Uint8Array(1), { onDamage: "mend" });\n`);
    assert.throws(() => execFileSync(tsc, [...flags, "bad.ts"], { cwd: app, stdio: "pipe" }),
                  (e) => /"mend"/.test(e.stdout.toString()));
  } finally {
    tmp.remove();
  }
});
