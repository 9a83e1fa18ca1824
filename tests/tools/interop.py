#!/usr/bin/python3
"""The tarvex tool against the real readers and writers of every format.

Each group is one CTest: our files read by libtiff (tiffcp and Pillow's
libtiff), netpbm and Pillow must give the page back pixel for pixel, and
their files decoded by `tarvex decode` likewise; then the command line itself
and damaged input. Pages: the shipped letter and halftone, a page whose width
is not a multiple of 8 or 16, all white, all black.
"""
import argparse
import os
import random
import re
import shutil
import subprocess
import sys

from PIL import Image

ARGS = None
FAILS = []


def check(ok, what):
    if not ok:
        FAILS.append(what)
        print("FAIL:", what)


def run(cmd, stdin=None):
    return subprocess.run(cmd, input=stdin, capture_output=True)


def tool(*args, stdin=None):
    return run([ARGS.tool, *args], stdin=stdin)


def work(name):
    return os.path.join(ARGS.work, name)


# ---- pages --------------------------------------------------------------


def writepbm(path, width, height, rows):
    with open(path, "wb") as f:
        f.write(b"P4\n%d %d\n" % (width, height))
        for r in rows:
            f.write(r)


def randomrows(width, height, seed):
    rng = random.Random(seed)
    stride = (width + 7) // 8
    rows = []
    for _ in range(height):
        bits = bytearray(stride)
        x, colour = 0, 0
        while x < width:
            run = rng.randint(1, 60)
            for k in range(x, min(width, x + run)):
                if colour:
                    bits[k >> 3] |= 0x80 >> (k & 7)
            x += run
            colour ^= 1
        rows.append(bytes(bits))
    return rows


def solidrows(width, height, black):
    stride = (width + 7) // 8
    row = bytearray(b"\xff" * stride if black else bytes(stride))
    if black and width % 8:
        row[-1] &= (0xFF00 >> (width % 8)) & 0xFF
    return [bytes(row)] * height


def makepages():
    """name -> path of a PBM page."""
    os.makedirs(ARGS.work, exist_ok=True)
    pages = {
        "letter": os.path.join(ARGS.samples, "letter.pbm"),
        "halftone": os.path.join(ARGS.data, "halftone.pbm"),
    }
    for name, (w, h, rows) in {
        "odd1001": (1001, 90, randomrows(1001, 90, 5)),
        "white": (1728, 40, solidrows(1728, 40, False)),
        "black1730": (1730, 40, solidrows(1730, 40, True)),
    }.items():
        pages[name] = work(name + ".pbm")
        writepbm(pages[name], w, h, rows)
    return pages


def pixels(path):
    """(size, bytes of 0/255 per pixel) of any image Pillow reads."""
    im = Image.open(path)
    im.load()
    return im.size, im.convert("L").point(lambda v: 255 if v >= 128 else 0).tobytes()


def samepixels(a, b, what):
    try:
        pa, pb = pixels(a), pixels(b)
    except Exception as e:  # an unreadable file is a failed comparison
        check(False, "%s: cannot read: %s" % (what, e))
        return
    if pa[0] != pb[0]:
        check(False, "%s: size %s, expected %s" % (what, pa[0], pb[0]))
        return
    if pa[1] != pb[1]:
        w = pa[0][0]
        first = next(i for i in range(len(pa[1])) if pa[1][i] != pb[1][i])
        check(False, "%s: pixels differ, first at line %d column %d" % (what, first // w + 1, first % w))
        return
    check(True, what)


def encode(fmt, page, out):
    r = tool("encode", "-f", fmt, page, out)
    check(r.returncode == 0, "encode -f %s %s: rc %d %s" % (fmt, page, r.returncode, r.stderr.decode()))
    return r.returncode == 0


def decodeback(src, page, what, *opts):
    out = src + ".back.pbm"
    r = tool("decode", *opts, src, out)
    check(r.returncode == 0, "%s: decode rc %d %s" % (what, r.returncode, r.stderr.decode()))
    if r.returncode == 0:
        samepixels(out, page, what + " decoded by tarvex")


def peer(cmd, out=None, what=""):
    """Runs a peer, its standard output to `out` when given."""
    r = run(cmd)
    check(r.returncode == 0, "%s: %s rc %d %s" % (what, " ".join(cmd), r.returncode, r.stderr.decode()[:300]))
    if out is not None and r.returncode == 0:
        with open(out, "wb") as f:
            f.write(r.stdout)
    return r.returncode == 0


# ---- groups ---------------------------------------------------------------


def readpbmimages(path):
    """Every image of a multi-image P4 file as (width, height, raster)."""
    data = open(path, "rb").read()
    out, i = [], 0
    while i < len(data):
        m = re.match(rb"P4\s+(\d+)\s+(\d+)\s", data[i:i + 64])
        assert m, data[i:i + 16]
        w, h = int(m.group(1)), int(m.group(2))
        head = i + m.end()
        n = (w + 7) // 8 * h
        out.append((w, h, data[head:head + n]))
        i = head + n
    return out


def group_tiff(pages):
    for name, page in pages.items():
        for fmt in ["mh", "g3", "g4", "packbits"]:
            ours = work("%s.%s.tif" % (name, fmt))
            if not encode(fmt, page, ours):
                continue
            # libtiff's codec decodes our strip; Pillow reads its plain copy
            plain = work("%s.%s.none.tif" % (name, fmt))
            if peer(["tiffcp", "-c", "none", ours, plain], what="tiffcp"):
                samepixels(plain, page, "%s %s read by libtiff (tiffcp)" % (name, fmt))
            samepixels(ours, page, "%s %s read by Pillow" % (name, fmt))
        # Their files: tiffcp and Pillow writing with libtiff's codecs,
        # pnmtotiff with the other fill order and photometric.
        src = work(name + ".src.tif")
        Image.open(page).save(src, compression="raw")
        for opt in ["g4", "packbits", "g3:1d", "g3:1d:fill", "none"]:
            theirs = work("%s.tiffcp-%s.tif" % (name, opt.replace(":", "-")))
            if peer(["tiffcp", "-c", opt, src, theirs], what="tiffcp"):
                decodeback(theirs, page, "%s tiffcp -c %s" % (name, opt))
        for comp in ["tiff_ccitt", "group3", "group4", "packbits"]:
            theirs = work("%s.pil-%s.tif" % (name, comp))
            Image.open(page).save(theirs, compression=comp)
            decodeback(theirs, page, "%s Pillow %s" % (name, comp))
        for opts in [["-g4", "-minisblack"], ["-packbits", "-rowsperstrip", "7"]]:
            theirs = work("%s.pnmtotiff%s.tif" % (name, "".join(opts)))
            if peer(["pnmtotiff", *opts, page], theirs, "pnmtotiff"):
                decodeback(theirs, page, "%s pnmtotiff %s" % (name, " ".join(opts)))
        # Fill order 2: pnmtotiff mirrors the pixels too, so the reference is
        # what libtiff itself decodes from the file.
        theirs = work(name + ".lsb2msb.tif")
        plain = work(name + ".lsb2msb.none.tif")
        if peer(["pnmtotiff", "-g3", "-fill", "-lsb2msb", page], theirs, "pnmtotiff") and \
                peer(["tiffcp", "-c", "none", theirs, plain], what="tiffcp"):
            decodeback(theirs, plain, "%s pnmtotiff -g3 -lsb2msb (as libtiff reads it)" % name)
    # Tiles and BigTIFF, as tiffcp writes them, with every codec we read.
    for name in ["letter", "odd1001"]:
        page = pages[name]
        src = work(name + ".src.tif")
        for opts in [["-t", "-w", "256", "-l", "256", "-c", "g4"],
                     ["-t", "-w", "512", "-l", "96", "-c", "g3"],
                     ["-t", "-w", "128", "-l", "128", "-c", "packbits"],
                     ["-t", "-w", "256", "-l", "64", "-c", "none"],
                     ["-8", "-c", "g4"], ["-8", "-c", "g3:1d", "-r", "16"],
                     ["-8", "-t", "-w", "256", "-l", "256", "-c", "g4"]]:
            theirs = work("%s.tiffcp%s.tif" % (name, "".join(opts)))
            if peer(["tiffcp", *opts, src, theirs], what="tiffcp"):
                decodeback(theirs, page, "%s tiffcp %s" % (name, " ".join(opts)))
        ours = work(name + ".bigtiff.tif")
        r = tool("encode", "--bigtiff", "-f", "g4", page, ours)
        check(r.returncode == 0 and open(ours, "rb").read(4) == b"II+\0",
              "encode --bigtiff: rc %d, header %r" % (r.returncode, open(ours, "rb").read(4)))
        plain = work(name + ".bigtiff.none.tif")
        if peer(["tiffcp", "-c", "none", ours, plain], what="tiffcp"):
            samepixels(plain, page, "%s BigTIFF read by libtiff (tiffcp)" % name)
    # Several pages both ways.
    multi = work("multi.pbm")
    parts = [pages["halftone"], pages["odd1001"], pages["white"]]
    with open(multi, "wb") as f:
        for p in parts:
            f.write(open(p, "rb").read())
    for fmt in ["mh", "g3", "g4", "packbits"]:
        ours = work("multi.%s.tif" % fmt)
        if not encode(fmt, multi, ours):
            continue
        im = Image.open(ours)
        check(im.n_frames == 3, "multi %s: %d pages" % (fmt, im.n_frames))
        for k, p in enumerate(parts):
            im.seek(k)
            one = work("multi.%s.%d.png" % (fmt, k))
            im.save(one)
            samepixels(one, p, "multi %s page %d read by Pillow" % (fmt, k + 1))
    theirs = work("multi.tiffcp.tif")
    srcs = []
    for k, p in enumerate(parts):
        srcs.append(work("multi.src%d.tif" % k))
        Image.open(p).save(srcs[-1], compression="group4")
    if peer(["tiffcp", *srcs, theirs], what="tiffcp pages"):
        back = work("multi.tiffcp.pbm")
        r = tool("decode", theirs, back)
        check(r.returncode == 0, "multi-page decode rc %d %s" % (r.returncode, r.stderr.decode()))
        if r.returncode == 0:
            got = readpbmimages(back)
            want = [readpbmimages(p)[0] for p in parts]
            check(got == want, "multi-page TIFF decoded to %d images, equal %s" % (len(got), got == want))
    # Two-dimensional G3 is refused with a clear message.
    g32d = work("g3-2d.tif")
    if peer(["pnmtotiff", "-g3", "-2d", pages["halftone"]], g32d, "pnmtotiff -2d"):
        r = tool("decode", g32d, work("g3-2d.pbm"))
        check(r.returncode == 1 and b"two-dimensional" in r.stderr,
              "G3 2D refused: rc %d %s" % (r.returncode, r.stderr.decode()))


def group_png(pages):
    for name, page in pages.items():
        ours = work(name + ".png")
        if encode("png", page, ours):
            check(Image.open(ours).mode == "1", "%s: our PNG is 1-bit" % name)
            samepixels(ours, page, "%s png read by Pillow" % name)
            tif = work(name + ".png.tif")
            r = tool("encode", "-f", "g4", ours, tif)
            check(r.returncode == 0, "encode -f g4 of a PNG: rc %d" % r.returncode)
            samepixels(tif, page, "%s PNG to G4 read by Pillow" % name)
            back = work(name + ".back.png")
            r = tool("decode", tif, back)
            check(r.returncode == 0 and open(back, "rb").read(4) == b"\x89PNG",
                  "decode to .png writes PNG: rc %d" % r.returncode)
            samepixels(back, page, "%s G4 decoded to PNG" % name)
        im = Image.open(page)
        bilevel = {"mode1": im.convert("1"),
                   "palette1": im.convert("1").convert("P")}
        for kind, img in bilevel.items():
            theirs = work("%s.pil-%s.png" % (name, kind))
            img.save(theirs, bits=1) if kind == "palette1" else img.save(theirs)
            decodeback(theirs, page, "%s Pillow %s PNG" % (name, kind))
        for kind, img in {"grey": im.convert("L"), "rgb": im.convert("RGB"),
                          "rgba": im.convert("RGBA")}.items():
            theirs = work("%s.pil-%s.png" % (name, kind))
            img.save(theirs)
            r = tool("decode", theirs, work("refused.pbm"))
            check(r.returncode == 1 and b"--threshold" in r.stderr and b"not bilevel" in r.stderr,
                  "%s %s PNG refused without --threshold: rc %d %s" % (name, kind, r.returncode, r.stderr))
            decodeback(theirs, page, "%s %s PNG --threshold 128" % (name, kind), "--threshold", "128")
    # The threshold is on luminance, strictly below T: a grey ramp and a
    # colour ramp whose luminance is known.
    ramp = Image.new("L", (256, 4))
    ramp.putdata([x for _ in range(4) for x in range(256)])
    rgb = Image.new("RGB", (256, 4))
    rgb.putdata([(x, 0, 0) for _ in range(4) for x in range(256)])  # luminance 0.299 R
    for label, img, lum in [("grey", ramp, lambda x: x), ("red", rgb, lambda x: 299 * x // 1000)]:
        src = work("ramp-%s.png" % label)
        img.save(src)
        for t in [0, 1, 77, 128, 255]:
            out = work("ramp-%s-%d.pbm" % (label, t))
            r = tool("decode", "--threshold", str(t), src, out)
            check(r.returncode == 0, "ramp %s threshold %d: rc %d" % (label, t, r.returncode))
            if r.returncode == 0:
                w, h, raster = readpbmimages(out)[0]
                row = [(raster[x >> 3] >> (7 - (x & 7))) & 1 for x in range(w)]
                want = [1 if lum(x) < t else 0 for x in range(256)]
                check(row == want, "ramp %s threshold %d: black columns %d, expected %d"
                      % (label, t, sum(row), sum(want)))
    r = tool("encode", "-f", "g4", "--threshold", "256", pages["letter"], work("x.tif"))
    check(r.returncode == 64, "--threshold 256 is a usage error: rc %d" % r.returncode)


def group_pcx(pages):
    for name, page in pages.items():
        ours = work(name + ".pcx")
        if encode("pcx", page, ours):
            ppm = work(name + ".pcx.ppm")
            if peer(["pcxtoppm", ours], ppm, "pcxtoppm"):
                samepixels(ppm, page, "%s pcx read by pcxtoppm" % name)
            samepixels(ours, page, "%s pcx read by Pillow" % name)
        theirs = work(name + ".ppmtopcx.pcx")
        if peer(["ppmtopcx", page], theirs, "ppmtopcx"):
            decodeback(theirs, page, "%s ppmtopcx" % name)
        theirs = work(name + ".pil.pcx")
        Image.open(page).save(theirs)
        decodeback(theirs, page, "%s Pillow pcx" % name)


def group_gem(pages):
    for name, page in pages.items():
        ours = work(name + ".img")
        if encode("gem", page, ours):
            pbm = work(name + ".img.pbm")
            if peer(["gemtopnm", ours], pbm, "gemtopnm"):
                samepixels(pbm, page, "%s gem read by gemtopnm" % name)


def group_msp(pages):
    for name, page in pages.items():
        ours = work(name + ".msp")
        if encode("msp", page, ours):
            samepixels(ours, page, "%s msp read by Pillow" % name)


def group_sun(pages):
    for name, page in pages.items():
        ours = work(name + ".ras")
        if not encode("sun", page, ours):
            continue
        pnm = work(name + ".ras.pnm")
        if peer(["rasttopnm", ours], pnm, "rasttopnm"):
            samepixels(pnm, page, "%s sun read by rasttopnm" % name)
        # Pillow skips the 16-bit line padding of byte-encoded files, so it
        # can only read pages whose lines are a whole number of 16-bit units.
        if ((Image.open(page).size[0] + 7) // 8) % 2 == 0:
            samepixels(ours, page, "%s sun read by Pillow" % name)


def group_fax(pages):
    for name, page in pages.items():
        ours = work(name + ".g3")
        if encode("fax", page, ours):
            pbm = work(name + ".g3.pbm")
            if peer(["g3topbm", ours], pbm, "g3topbm"):
                samepixels(pbm, page, "%s fax read by g3topbm" % name)
        for opts in [["-nofixedwidth"], ["-nofixedwidth", "-align8"], ["-nofixedwidth", "-align16"]]:
            theirs = work("%s.pbmtog3%s.g3" % (name, "".join(opts)))
            if peer(["pbmtog3", *opts, page], theirs, "pbmtog3"):
                decodeback(theirs, page, "%s pbmtog3 %s" % (name, " ".join(opts)))


def group_cli(pages):
    page = pages["halftone"]
    for cmd in [["--help"], ["help"], ["encode", "--help"], ["decode", "--help"],
                ["formats", "--help"], ["stats", "--help"], ["help", "decode"]]:
        r = tool(*cmd)
        check(r.returncode == 0 and r.stdout.startswith(b"usage:"), "%s: rc %d" % (cmd, r.returncode))
    for cmd in [["frobnicate"], ["encode", page, "x"], ["encode", "-f", "nope", page, "x"],
                ["decode", page], ["decode", "--nope", page, "x"], ["formats", "x"]]:
        r = tool(*cmd)
        check(r.returncode == 64 and r.stderr.startswith(b"tarvex: "), "usage %s: rc %d" % (cmd, r.returncode))
    r = tool("formats")
    names = [l.split()[0] for l in r.stdout.decode().splitlines()]
    check(names == ["mh", "g3", "g4", "packbits", "pcx", "gem", "msp", "sun", "fax", "pbm", "png"],
          "formats: %s" % names)

    # Standard input and output.
    data = open(page, "rb").read()
    r = tool("encode", "-f", "g4", "-", "-", stdin=data)
    check(r.returncode == 0 and r.stdout[:2] == b"II", "encode - -: rc %d" % r.returncode)
    r2 = tool("decode", "-", "-", stdin=r.stdout)
    check(r2.returncode == 0, "decode - -: rc %d" % r2.returncode)
    back = work("stdio.pbm")
    with open(back, "wb") as f:
        f.write(r2.stdout)
    samepixels(back, page, "g4 through standard input and output")
    r = tool("decode", "--plain", pages["odd1001"] + "", work("plain-from-pbm.pbm"))
    check(r.returncode == 0 and open(work("plain-from-pbm.pbm"), "rb").read(2) == b"P1", "--plain writes P1")
    samepixels(work("plain-from-pbm.pbm"), pages["odd1001"], "plain PBM output")

    # Errors: one line naming the file, status 1, nothing left behind, an
    # existing output untouched.
    outdir = work("out")
    shutil.rmtree(outdir, ignore_errors=True)
    os.makedirs(outdir)
    keep = os.path.join(outdir, "keep.tif")
    with open(keep, "wb") as f:
        f.write(b"old")
    wide = work("wide.pbm")
    writepbm(wide, 4098, 2, solidrows(4098, 2, False))
    junk = work("junk.bin")
    with open(junk, "wb") as f:
        f.write(b"\x12\x34\x56\x78" * 10)
    cases = [
        (["encode", "-f", "mh", wide, keep], wide, b"4097"),
        (["encode", "-f", "g3", work("missing.pbm"), keep], work("missing.pbm"), b"No such file"),
        (["encode", "-f", "pcx", junk, keep], junk, b"not a PBM"),
        (["decode", junk, keep], junk, b"not a file format"),
        (["encode", "-f", "pcx", work("multi.pbm") if os.path.exists(work("multi.pbm")) else wide, keep], None, b""),
    ]
    for cmd, named, message in cases[:4]:
        r = tool(*cmd)
        err = r.stderr.decode()
        check(r.returncode == 1 and err.count("\n") == 1 and err.startswith("tarvex: %s: " % named)
              and message.decode() in err, "%s: rc %d %r" % (cmd, r.returncode, err))
    check(sorted(os.listdir(outdir)) == ["keep.tif"] and open(keep, "rb").read() == b"old",
          "failed runs left %s" % os.listdir(outdir))
    for fmt, ext in [("gem", "img"), ("msp", "msp"), ("sun", "ras")]:
        f = work("halftone-cli." + ext)
        if encode(fmt, page, f):
            r = tool("decode", f, os.path.join(outdir, "x.pbm"))
            check(r.returncode == 1 and b"no decoder" in r.stderr, "decode %s: rc %d %s" % (fmt, r.returncode, r.stderr))
    r = tool("decode", page, "/nonexistent-dir/x.pbm")
    check(r.returncode == 1 and b"/nonexistent-dir/x.pbm" in r.stderr, "unwritable output: rc %d" % r.returncode)

    # stats: a row per codec, each decodable one round-trips.
    r = tool("stats", page)
    rows = {l.split()[0]: l for l in r.stdout.decode().splitlines()[2:]}
    check(r.returncode == 0 and sorted(rows) == sorted(["mh", "g3", "g4", "packbits", "pcx", "gem", "msp", "sun"]),
          "stats rows %s" % sorted(rows))
    for codec in ["mh", "g3", "g4", "packbits", "pcx"]:
        check(codec in rows and rows[codec].rstrip().endswith("yes"), "stats %s: %s" % (codec, rows.get(codec)))

    # --partial: a damaged G3 line is lost, the rest kept, exit 2.
    g3 = work("partial.tif")
    if encode("g3", page, g3):
        data = bytearray(open(g3, "rb").read())
        # Lines begin on bytes right after the EOL byte 0x01 (fill bits);
        # put an invalid white code at the start of a line in the middle.
        at = data.index(b"\x01", len(data) // 2) + 1
        data[at], data[at + 1] = 0x00, 0x80
        bad = work("partial-bad.tif")
        with open(bad, "wb") as f:
            f.write(data)
        r = tool("decode", bad, work("partial-strict.pbm"))
        check(r.returncode == 1 and b"line " in r.stderr and not os.path.exists(work("partial-strict.pbm")),
              "damaged G3 without --partial: rc %d %s" % (r.returncode, r.stderr))
        r = tool("decode", "--partial", bad, work("partial.pbm"))
        err = r.stderr.decode().splitlines()
        check(r.returncode == 2 and len(err) == 1 and "line " in err[0], "--partial: rc %d %s" % (r.returncode, err))
        if r.returncode == 2:
            size, got = pixels(work("partial.pbm"))
            _, want = pixels(page)
            check(size == Image.open(page).size, "--partial keeps the size")
            w = size[0]
            lost = [y for y in range(size[1]) if got[y * w:(y + 1) * w] != want[y * w:(y + 1) * w]]
            check(len(lost) == 1 and got[lost[0] * w:(lost[0] + 1) * w] == b"\xff" * w,
                  "--partial lost lines %s" % lost)


# ---- damaged input ----------------------------------------------------------


def group_badinput(pages):
    page = pages["halftone"]
    rng = random.Random(6)
    sources = {}
    for fmt in ["mh", "g3", "g4", "packbits", "pcx", "fax"]:
        f = work("bad-src." + fmt)
        if encode(fmt, page, f):
            sources[fmt] = f
    sources["pbm"] = page
    original = pixels(page)
    for fmt, src in sources.items():
        data = open(src, "rb").read()
        variants = []
        for cut in [1, 3, 10, 40, 127, 128, 129, len(data) // 3, len(data) // 2, len(data) - 9, len(data) - 1]:
            if 0 < cut < len(data):
                variants.append(("truncated to %d" % cut, data[:cut]))
        for k in range(30):
            d = bytearray(data)
            for _ in range(rng.choice([1, 1, 2, 8])):
                # Headers matter most: aim a third of the flips at the first
                # 200 bytes and a third at the last (libtiff puts the
                # directory after the strips).
                span = min(len(d), 200)
                i = [rng.randrange(span), len(d) - 1 - rng.randrange(span), rng.randrange(len(d))][k % 3]
                d[i] ^= 1 << rng.randrange(8)
            variants.append(("bit flips %d" % k, bytes(d)))
        seen = {}
        for label, d in variants:
            bad = work("bad.%s" % fmt)
            out = work("bad.%s.pbm" % fmt)
            if os.path.exists(out):
                os.remove(out)
            with open(bad, "wb") as f:
                f.write(d)
            for opts in [[], ["--partial"]]:
                r = tool("decode", *opts, bad, out)
                seen[r.returncode] = seen.get(r.returncode, 0) + 1
                what = "%s %s %s" % (fmt, label, " ".join(opts))
                err = r.stderr.decode(errors="replace")
                if r.returncode == 1:
                    check(err.count("\n") == 1 and err.startswith("tarvex: %s: " % bad) and not os.path.exists(out),
                          "%s: error message %r" % (what, err))
                elif r.returncode == 0:
                    # Accepted: the flips hit pixels only, or what was cut was
                    # not needed (for instance the end-of-page code).
                    check(os.path.exists(out), "%s: exit 0 without output" % what)
                    if label.startswith("truncated"):
                        check(pixels(out) == original, "%s: truncated file accepted with other pixels" % what)
                elif r.returncode == 2:
                    check(opts == ["--partial"] and os.path.exists(out) and "painted white" in err,
                          "%s: exit 2 %r" % (what, err))
                else:
                    check(False, "%s: exit %d %s" % (what, r.returncode, err[-2000:]))
                if os.path.exists(out):
                    os.remove(out)
        print("%s: exit statuses %s" % (fmt, dict(sorted(seen.items()))))
        check(seen.get(1, 0) > 0, "%s: no damaged file was refused" % fmt)


def main():
    global ARGS
    p = argparse.ArgumentParser()
    p.add_argument("--tool", required=True)
    p.add_argument("--samples", required=True)
    p.add_argument("--data", required=True)
    p.add_argument("--work", required=True)
    p.add_argument("group")
    ARGS = p.parse_args()
    shutil.rmtree(ARGS.work, ignore_errors=True)
    pages = makepages()
    globals()["group_" + ARGS.group](pages)
    if FAILS:
        print("%d failures" % len(FAILS))
        sys.exit(1)
    print("all passed")


if __name__ == "__main__":
    main()
