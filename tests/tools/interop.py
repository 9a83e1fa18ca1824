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


def encode(fmt, page, out, *opts):
    r = tool("encode", "-f", fmt, *opts, page, out)
    check(r.returncode == 0, "encode -f %s %s %s: rc %d %s" % (fmt, " ".join(opts), page, r.returncode,
                                                                r.stderr.decode()))
    return r.returncode == 0


def strips(path):
    """The raw strips of a TIFF's first page, as bytes."""
    im = Image.open(path)
    data = open(path, "rb").read()
    return [data[o:o + n] for o, n in zip(im.tag_v2[273], im.tag_v2[279])]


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
        for fmt, opts in [("mh", []), ("g3", []), ("g3", ["-k", "2"]), ("g3", ["-k", "4"]),
                          ("g4", []), ("packbits", [])]:
            ours = work("%s.%s%s.tif" % (name, fmt, "".join(opts)))
            if not encode(fmt, page, ours, *opts):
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
        for opt in ["g4", "packbits", "g3:1d", "g3:1d:fill", "g3:2d", "g3:2d:fill", "none"]:
            theirs = work("%s.tiffcp-%s.tif" % (name, opt.replace(":", "-")))
            if peer(["tiffcp", "-c", opt, src, theirs], what="tiffcp"):
                decodeback(theirs, page, "%s tiffcp -c %s" % (name, opt))
        for comp in ["tiff_ccitt", "tiff_raw_16", "group3", "group4", "packbits"]:
            theirs = work("%s.pil-%s.tif" % (name, comp))
            Image.open(page).save(theirs, compression=comp)
            if comp == "tiff_raw_16":
                # libtiff aligns the word-aligned rows it writes to its own
                # buffer rather than to the strip, and reads them back by
                # memory address: on some pages (the halftone) the rows stop
                # lying on 16-bit boundaries of the strip, and libtiff cannot
                # read its file back either. Those pages are reported, not
                # failed.
                back = theirs + ".back.pbm"
                plain = work("%s.pil-%s.none.tif" % (name, comp))
                if tool("decode", theirs, back).returncode != 0 or pixels(back) != pixels(page):
                    if run(["tiffcp", "-c", "none", theirs, plain]).returncode != 0 or \
                            pixels(plain) != pixels(page):
                        print("%s: Compression 32771 file that libtiff does not read back either" % name)
                        continue
            decodeback(theirs, page, "%s Pillow %s" % (name, comp))
        for opts in [["-g4", "-minisblack"], ["-g3", "-2d", "-minisblack"],
                     ["-g3", "-2d", "-rowsperstrip", "50"], ["-packbits", "-rowsperstrip", "7"]]:
            theirs = work("%s.pnmtotiff%s.tif" % (name, "".join(opts)))
            if peer(["pnmtotiff", *opts, page], theirs, "pnmtotiff"):
                decodeback(theirs, page, "%s pnmtotiff %s" % (name, " ".join(opts)))
        # Fill order 2: pnmtotiff mirrors the pixels too, so the reference is
        # what libtiff itself decodes from the file.
        theirs = work(name + ".lsb2msb.tif")
        plain = work(name + ".lsb2msb.none.tif")
        for opts in [["-g3", "-fill"], ["-g3", "-2d"], ["-g4"]]:
            if peer(["pnmtotiff", *opts, "-lsb2msb", page], theirs, "pnmtotiff") and \
                    peer(["tiffcp", "-c", "none", theirs, plain], what="tiffcp"):
                decodeback(theirs, plain, "%s pnmtotiff %s -lsb2msb (as libtiff reads it)"
                           % (name, " ".join(opts)))
        # Our strips are libtiff's, bit for bit, where both write the same
        # scheme: libtiff takes K = 4 above 150 dpi, else 2.
        for dpi, opt, ours in [((204, 196), "g4", ["-f", "g4"]),
                               ((204, 196), "g3:1d:fill", ["-f", "g3"]),
                               ((204, 196), "g3:2d:fill", ["-f", "g3", "-k", "4"]),
                               ((204, 98), "g3:2d:fill", ["-f", "g3", "-k", "2", "-r", "204x98"])]:
            src = work("%s.src%d.tif" % (name, dpi[1]))
            if not peer(["pnmtotiff", "-none", "-miniswhite", "-xresolution", str(dpi[0]),
                         "-yresolution", str(dpi[1]), page], src, "pnmtotiff"):
                continue
            theirs = work("%s.bits-%s-%d.tif" % (name, opt.replace(":", "-"), dpi[1]))
            mine = work("%s.bits-ours-%s-%d.tif" % (name, opt.replace(":", "-"), dpi[1]))
            rows = str(Image.open(page).size[1])
            if peer(["tiffcp", "-c", opt, "-r", rows, src, theirs], what="tiffcp") and \
                    encode(ours[1], page, mine, *ours[2:]):
                check(strips(mine) == strips(theirs), "%s %s: our strip is libtiff's, bit for bit" % (name, opt))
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
    # Compressions libtiff decodes for us: 1-bit pages, then grey and colour
    # pages brought to black and white by --threshold, with and without a
    # predictor. JBIG only where this libtiff has it.
    jbig = run(["tiffcp", "-c", "jbig", work("letter.src.tif"), work("jbig-probe.tif")]).returncode == 0
    print("libtiff JBIG: %s" % ("yes" if jbig else "no"))
    for name, page in pages.items():
        src = work(name + ".src.tif")
        for opt in ["lzw", "zip", "none"] + (["jbig"] if jbig else []):
            theirs = work("%s.tiffcp-%s.tif" % (name, opt))
            if peer(["tiffcp", "-c", opt, src, theirs], what="tiffcp"):
                decodeback(theirs, page, "%s tiffcp -c %s" % (name, opt))
    for name, src in greyandcolour().items():
        raw = work(name + ".raw.tif")
        Image.open(src).save(raw, compression="raw")
        for opt in ["none", "lzw", "lzw:2", "zip", "zip:2", "packbits"]:
            theirs = work("%s.tiffcp-%s.tif" % (name, opt.replace(":", "-")))
            if not peer(["tiffcp", "-c", opt, raw, theirs], what="tiffcp"):
                continue
            r = tool("decode", theirs, work("x.pbm"))
            check(r.returncode == 1 and b"--threshold" in r.stderr, "%s %s without --threshold: rc %d %s"
                  % (name, opt, r.returncode, r.stderr))
            expect = work("%s-128.pbm" % name)
            threshold(src, expect, 128)
            decodeback(theirs, expect, "%s tiffcp -c %s --threshold 128" % (name, opt), "--threshold", "128")
    # Pages of different kinds in one file: G4, LZW, grey Deflate, PackBits.
    kinds = [(pages["halftone"], "g4"), (pages["odd1001"], "lzw"), (work("ramp.pgm"), "zip:2"),
             (pages["white"], "packbits")]
    srcs = []
    for k, (p, opt) in enumerate(kinds):
        raw = work("mixed.raw%d.tif" % k)
        Image.open(p).save(raw, compression="raw")
        srcs.append(work("mixed.%d.tif" % k))
        peer(["tiffcp", "-c", opt, raw, srcs[-1]], what="tiffcp")
    mixed = work("mixed.tif")
    if peer(["tiffcp", *srcs, mixed], what="tiffcp pages"):
        back = work("mixed.pbm")
        r = tool("decode", "--single", "--threshold", "128", mixed, back)
        check(r.returncode == 0, "mixed pages decode rc %d %s" % (r.returncode, r.stderr.decode()))
        if r.returncode == 0:
            threshold(work("ramp.pgm"), work("ramp-128.pbm"), 128)
            want = [readpbmimages(p)[0] for p in [pages["halftone"], pages["odd1001"], work("ramp-128.pbm"),
                                                 pages["white"]]]
            check(readpbmimages(back) == want, "mixed pages decoded page by page")
    # Descriptive tags and the resolution's unit go from page to page: TIFF
    # to TIFF, and through PNG's texts back into TIFF, as tiffinfo reads them.
    tagged = work("tagged.tif")
    if peer(["tiffcp", "-c", "lzw", work("letter.src.tif"), tagged], what="tiffcp"):
        tags = [("269", "The letter"), ("285", "Page one"), ("270", "A scanned letter"), ("315", "A. Writer"),
                ("306", "2026:12:31 10:00:00"), ("271", "Maker"), ("272", "Model 9"), ("274", "3"),
                ("286", "1.5"), ("287", "2.25"), ("296", "3"), ("282", "80"), ("283", "80")]
        for tag, value in tags:
            peer(["tiffset", "-s", tag, value, tagged], what="tiffset")
        peer(["tiffset", "-s", "297", "2", "5", tagged], what="tiffset")
        want = ["Resolution: 80, 80 pixels/cm", "Position: 1.5, 2.25", "Orientation: row 0 bottom, col 0 rhs",
                "Page Number: 2-5", "DocumentName: The letter", "ImageDescription: A scanned letter",
                "Make: Maker", "Model: Model 9", "PageName: Page one", "DateTime: 2026:12:31 10:00:00",
                "Artist: A. Writer", "Software: tarvex "]
        viapng = ["Resolution: 203.2, 203.2 pixels/inch", "DocumentName: The letter",
                  "ImageDescription: A scanned letter", "DateTime: 2026:12:31 10:00:00", "Artist: A. Writer",
                  "Software: tarvex "]
        for fmt, via, expect in [("g4", None, want), ("packbits", None, want), ("g4", "png", viapng)]:
            src = tagged
            if via:
                src = work("tagged." + via)
                r = tool("convert", "-f", via, tagged, work("tagged-via"))
                check(r.returncode == 0, "convert to %s: %s" % (via, r.stderr.decode()))
                src = os.path.join(work("tagged-via"), "tagged." + via)
            outdir = work("tagged-%s-%s" % (fmt, via))
            r = tool("convert", "-f", fmt, src, outdir)
            check(r.returncode == 0, "convert tagged -f %s: %s" % (fmt, r.stderr.decode()))
            info = run(["tiffinfo", os.path.join(outdir, "tagged.tif")]).stdout.decode()
            lines = [l.strip() for l in info.splitlines()]
            for w in expect:
                check(any(l.startswith(w) for l in lines), "tags through %s to %s: %r missing" % (via, fmt, w))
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
        r = tool("decode", "--single", theirs, back)
        check(r.returncode == 0, "multi-page decode rc %d %s" % (r.returncode, r.stderr.decode()))
        if r.returncode == 0:
            got = readpbmimages(back)
            want = [readpbmimages(p)[0] for p in parts]
            check(got == want, "multi-page TIFF decoded to %d images, equal %s" % (len(got), got == want))
        # Without --single, a page a file: NAME-001.pbm, NAME-002.pbm, ... and
        # --page N alone gives the page itself.
        r = tool("decode", theirs, work("multi.each.pbm"))
        each = [work("multi.each-%03d.pbm" % (k + 1)) for k in range(len(parts))]
        check(r.returncode == 0 and all(os.path.exists(p) for p in each) and
              not os.path.exists(work("multi.each.pbm")), "multi-page decode to a file a page")
        if r.returncode == 0:
            check([readpbmimages(p)[0] for p in each] == want, "a file a page, in order")
        r = tool("decode", "--page", "2", theirs, work("multi.p2.pbm"))
        check(r.returncode == 0 and readpbmimages(work("multi.p2.pbm")) == want[1:2], "--page 2")
    # G3 uncompressed mode is refused with a clear message.
    src = work("halftone.src.tif")
    unc = work("g3-uncompressed.tif")
    if peer(["tiffcp", "-c", "g3:2d", src, unc], what="tiffcp"):
        data = bytearray(open(unc, "rb").read())
        im = Image.open(unc)
        # T4Options (tag 292) with bit 1 set, patched in place.
        d = im.tag_v2.get(292)
        check(d == 1, "tiffcp g3:2d writes T4Options 1: %s" % d)
        at = data.find(b"\x24\x01\x04\x00\x01\x00\x00\x00\x01\x00\x00\x00")
        if at >= 0:
            data[at + 8] = 3
            with open(unc, "wb") as f:
                f.write(data)
            r = tool("decode", unc, work("g3-unc.pbm"))
            check(r.returncode == 1 and b"uncompressed" in r.stderr,
                  "G3 uncompressed refused: rc %d %s" % (r.returncode, r.stderr.decode()))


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


def threshold(src, out, level):
    """Writes the PBM that --threshold LEVEL should give for any image Pillow
    reads: black where (299 R + 587 G + 114 B) / 1000 is below LEVEL."""
    im = Image.open(src).convert("RGB")
    w, h = im.size
    px = im.tobytes()
    stride = (w + 7) // 8
    rows = []
    for y in range(h):
        bits = bytearray(stride)
        for x in range(w):
            r, g, b = px[3 * (y * w + x):3 * (y * w + x) + 3]
            if (299 * r + 587 * g + 114 * b) // 1000 < level:
                bits[x >> 3] |= 0x80 >> (x & 7)
        rows.append(bytes(bits))
    writepbm(out, w, h, rows)


def greyandcolour():
    """name -> (path, is colour) of small grey and colour netpbm images."""
    grey, colour, noisy = work("ramp.pgm"), work("rainbow.ppm"), work("noise.ppm")
    peer(["pgmramp", "-lr", "101", "37"], grey, "pgmramp")
    peer(["ppmrainbow", "-width", "93", "-height", "31", "red", "green", "blue"], colour, "ppmrainbow")
    rng = random.Random(4)
    with open(noisy, "wb") as f:  # more than 256 colours: 24-bit rows
        f.write(b"P6\n50 21\n255\n" + bytes(rng.randrange(256) for _ in range(50 * 21 * 3)))
    return {"ramp": grey, "rainbow": colour, "noise": noisy}


def group_gem(pages):
    for name, page in pages.items():
        ours = work(name + ".img")
        if encode("gem", page, ours):
            pbm = work(name + ".img.pbm")
            if peer(["gemtopnm", ours], pbm, "gemtopnm"):
                samepixels(pbm, page, "%s gem read by gemtopnm" % name)
            decodeback(ours, page, "%s gem" % name)
        # pbmtogem writes a solid run of a whole line as one byte, which
        # breaks for lines of more than 127 bytes (gemtopnm refuses those
        # files too): its files are read where it writes valid ones.
        if Image.open(page).size[0] <= 127 * 8:
            theirs = work(name + ".pbmtogem.img")
            if peer(["pbmtogem", page], theirs, "pbmtogem"):
                decodeback(theirs, page, "%s pbmtogem" % name)
    # Pattern runs of two bytes, a replication record, an extended header
    # (9 words): 32 x 6 pixels, rows 0-2 one pattern line stood three times.
    head = bytes.fromhex("0001 0009 0001 0002 0055 0055 0020 0006 0000")
    body = bytes.fromhex("0000FF03 0002F00F 80022233 00010F0F 84 80040102 0304 7F")
    f = work("patterns.img")
    with open(f, "wb") as out:
        out.write(head + body[:-1])
    want = [bytes.fromhex("F00FF00F")] * 3 + [bytes.fromhex("2233 0F0F"), b"\xff" * 4, bytes.fromhex("01020304")]
    expect = work("patterns.pbm")
    writepbm(expect, 32, 6, want)
    decodeback(f, expect, "gem patterns and replication")


def group_msp(pages):
    for name, page in pages.items():
        ours = work(name + ".msp")
        if encode("msp", page, ours):
            samepixels(ours, page, "%s msp read by Pillow" % name)
            decodeback(ours, page, "%s msp" % name)
        theirs = work(name + ".pil.msp")  # Pillow writes version 1
        Image.open(page).save(theirs)
        decodeback(theirs, page, "%s Pillow msp" % name)
    # Version 2 with a scan-line map that disagrees with the data: line 6
    # claims a byte of line 7, which then falls short; line 7 is damage, the
    # lines after it are placed by the map and kept.
    page = pages["odd1001"]
    ours = work("map.msp")
    if encode("msp", page, ours):
        d = bytearray(open(ours, "rb").read())
        d[32 + 2 * 5] += 1
        d[32 + 2 * 6] -= 1
        with open(ours, "wb") as f:
            f.write(d)
        out = work("map.msp.pbm")
        r = tool("decode", ours, out)
        check(r.returncode == 1 and b"line 7:" in r.stderr, "msp bad map: rc %d %s" % (r.returncode, r.stderr))
        r = tool("decode", "--partial", ours, out)
        check(r.returncode == 2 and b"line 7:" in r.stderr and r.stderr.count(b"\n") == 1,
              "msp bad map --partial: rc %d %s" % (r.returncode, r.stderr))
        if r.returncode == 2:
            got, want = pixels(out), pixels(page)
            w = want[0][0]
            bad = {i // w for i in range(len(want[1])) if got[1][i] != want[1][i]}
            check(bad == {6}, "msp bad map: rows %s differ" % sorted(bad))


def group_sun(pages):
    for name, page in pages.items():
        ours = work(name + ".ras")
        if encode("sun", page, ours):
            pnm = work(name + ".ras.pnm")
            if peer(["rasttopnm", ours], pnm, "rasttopnm"):
                samepixels(pnm, page, "%s sun read by rasttopnm" % name)
            # Pillow skips the 16-bit line padding of byte-encoded files, so it
            # can only read pages whose lines are a whole number of 16-bit units.
            if ((Image.open(page).size[0] + 7) // 8) % 2 == 0:
                samepixels(ours, page, "%s sun read by Pillow" % name)
            decodeback(ours, page, "%s sun" % name)
        # pnmtorast drops the last pixels of some lines whose width is not a
        # multiple of 16: its files are held against rasttopnm's reading.
        for opt in ["-standard", "-rle"]:
            theirs = work("%s.pnmtorast%s.ras" % (name, opt))
            pnm = theirs + ".pnm"
            if peer(["pnmtorast", opt, page], theirs, "pnmtorast") and \
                    peer(["rasttopnm", theirs], pnm, "rasttopnm"):
                decodeback(theirs, pnm, "%s pnmtorast %s" % (name, opt))
    for name, src in greyandcolour().items():
        for opt in ["-standard", "-rle"]:
            theirs = work("%s%s.ras" % (name, opt))
            if not peer(["pnmtorast", opt, src], theirs, "pnmtorast"):
                continue
            r = tool("decode", theirs, work("x.pbm"))
            check(r.returncode == 1 and b"--threshold" in r.stderr, "%s %s without --threshold: rc %d"
                  % (name, opt, r.returncode))
            for level in [1, 100, 200]:
                expect = work("%s-%d.pbm" % (name, level))
                threshold(src, expect, level)
                decodeback(theirs, expect, "%s pnmtorast %s --threshold %d" % (name, opt, level),
                           "--threshold", str(level))


def group_fax(pages):
    for name, page in pages.items():
        wopt = ["-w", str(Image.open(page).size[0])]
        ours = work(name + ".g3")
        if encode("fax", page, ours):
            pbm = work(name + ".g3.pbm")
            if peer(["g3topbm", ours], pbm, "g3topbm"):
                samepixels(pbm, page, "%s fax read by g3topbm" % name)
        for opts in [["-nofixedwidth"], ["-nofixedwidth", "-align8"], ["-nofixedwidth", "-align16"]]:
            theirs = work("%s.pbmtog3%s.g3" % (name, "".join(opts)))
            if peer(["pbmtog3", *opts, page], theirs, "pbmtog3"):
                decodeback(theirs, page, "%s pbmtog3 %s" % (name, " ".join(opts)), *wopt)
        # Mixed lines: ours, and libtiff's G3 strip taken out of its TIFF as
        # a raw fax file (each line after an EOL and a tag bit).
        for k in ["2", "4"]:
            ours = work("%s.k%s.g3" % (name, k))
            if encode("fax", page, ours, "-k", k):
                decodeback(ours, page, "%s fax -k %s" % (name, k), *wopt)
        src = work(name + ".faxsrc.tif")  # min-is-white, so that the codes are the page's
        rows = str(Image.open(page).size[1])
        if not peer(["pnmtotiff", "-none", "-miniswhite", page], src, "pnmtotiff"):
            continue
        for opt in ["g3:2d", "g3:2d:fill"]:
            tif = work("%s.fax-%s.tif" % (name, opt.replace(":", "-")))
            if peer(["tiffcp", "-c", opt, "-r", rows, src, tif], what="tiffcp"):
                raw = work("%s.fax-%s.g3" % (name, opt.replace(":", "-")))
                with open(raw, "wb") as f:
                    f.write(b"".join(strips(tif)))
                decodeback(raw, page, "%s libtiff %s strip as raw fax" % (name, opt), "-f", "fax", *wopt)

    # The width: 1728 unless -w says; data that does not decode as lines of
    # one width is refused, naming what was found, never taken from one line.
    letter, half = pages["letter"], pages["halftone"]
    g4 = work("width-g4.tif")
    encode("g4", letter, g4)
    ours = work("halftone.g3")
    cases = [([work("letter.g3")], 0, b""),
             ([ours], 1, b"at width 1728; its first lines decode at width 603 (give -w 603)"),
             (["-w", "603", ours], 0, b""),
             (["-w", "604", ours], 1, b"at width 604"),
             (["-f", "fax", g4], 1, b"decode at width 1728"),
             (["-f", "fax", letter], 1, b"decode at width 1728"),
             (["-w", "70000", ours], 1, b"65535")]
    for args, status, message in cases:
        out = work("width.pbm")
        if os.path.exists(out):
            os.remove(out)
        r = tool("decode", *args, out)
        check(r.returncode == status and message in r.stderr and os.path.exists(out) == (status == 0),
              "decode %s: rc %d %s" % (" ".join(args), r.returncode, r.stderr))
    r = tool("decode", work("letter.g3"), work("width.pbm"))
    if r.returncode == 0:
        samepixels(work("width.pbm"), letter, "letter raw fax at the default width")


def group_cli(pages):
    page = pages["halftone"]
    for cmd in [["--help"], ["help"], ["encode", "--help"], ["decode", "--help"],
                ["formats", "--help"], ["stats", "--help"], ["help", "decode"], ["help", "info"],
                ["info", "--help"], ["help", "version"], ["help", "convert"]]:
        r = tool(*cmd)
        check(r.returncode == 0 and r.stdout.startswith(b"usage:"), "%s: rc %d" % (cmd, r.returncode))
    for cmd in [["frobnicate"], ["encode", page, "x"], ["encode", "-f", "nope", page, "x"],
                ["decode", page, "x", "y"], ["decode", "--nope", page, "x"], ["formats", "x"],
                ["decode", "--page", "0", page], ["info"], ["version", "x"]]:
        r = tool(*cmd)
        check(r.returncode == 64 and r.stderr.startswith(b"tarvex: "), "usage %s: rc %d" % (cmd, r.returncode))
    r = tool("formats")
    names = [l.split()[0] for l in r.stdout.decode().splitlines()]
    check(names == ["mh", "g3", "g4", "packbits", "pcx", "gem", "msp", "sun", "fax", "pbm", "png", "pdf"],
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
    # Left out, the files are standard input and output.
    r = tool("encode", "-f", "g4", stdin=data)
    r2 = tool("decode", stdin=r.stdout)
    check(r.returncode == 0 and r2.returncode == 0 and r2.stdout[:2] == b"P4",
          "encode, decode without files: rc %d %d" % (r.returncode, r2.returncode))
    r3 = tool("decode", work("stdio.pbm"))
    check(r3.returncode == 0 and r3.stdout == r2.stdout, "decode IN to standard output")
    r = tool("--version")
    lines = r.stdout.decode().splitlines()
    check(r.returncode == 0 and len(lines) == 3 and re.match(r"tarvex \d+\.\d+\.\d+$", lines[0]) and
          lines[1].startswith("LIBTIFF") and lines[2].startswith("libpng"), "--version: %r" % lines)
    check(tool("version").stdout == r.stdout, "version is --version")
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
    writepbm(wide, 65536, 2, solidrows(65536, 2, False))
    junk = work("junk.bin")
    with open(junk, "wb") as f:
        f.write(b"\x12\x34\x56\x78" * 10)
    cases = [
        (["encode", "-f", "mh", wide, keep], wide, b"65535"),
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
    r = tool("decode", page, "/nonexistent-dir/x.pbm")
    check(r.returncode == 1 and b"/nonexistent-dir/x.pbm" in r.stderr, "unwritable output: rc %d" % r.returncode)

    # stats: a row per codec, each decodable one round-trips.
    r = tool("stats", page)
    rows = {l.split()[0]: l for l in r.stdout.decode().splitlines()[2:]}
    check(r.returncode == 0 and sorted(rows) == sorted(["mh", "g3", "g4", "packbits", "pcx", "gem", "msp", "sun"]),
          "stats rows %s" % sorted(rows))
    for codec in ["mh", "g3", "g4", "packbits", "pcx", "gem", "msp", "sun"]:
        check(codec in rows and rows[codec].rstrip().endswith("yes"), "stats %s: %s" % (codec, rows.get(codec)))
    # Its coded bytes are the data: for a TIFF, the strip bytes libtiff finds.
    g4 = work("stats.tif")
    if encode("g4", page, g4) and "g4" in rows:
        want = sum(len(b) for b in strips(g4))
        check(int(rows["g4"].split()[1]) == want, "stats g4 coded bytes %s, strips %d" % (rows["g4"], want))

    # -k belongs to the G3 formats.
    for cmd in [["encode", "-f", "g4", "-k", "4", page, work("k.tif")], ["encode", "-f", "g3", "-k", "0", page, work("k.tif")],
                ["convert", "-f", "pcx", "-k", "2", page, work("kdir")], ["decode", "--damaged-rows", "-1", page, work("k.pbm")]]:
        r = tool(*cmd)
        check(r.returncode == 64, "usage %s: rc %d" % (cmd, r.returncode))

    # Damaged G3 lines: two in a row and one more further on. Without
    # --partial the file fails, naming the line; --damaged-rows N repairs up
    # to N in a row; --partial repairs them all. A repaired line is the line
    # above it when that one was good, else white; exit status 2 names them.
    g3 = work("partial.tif")
    if encode("g3", page, g3):
        data = bytearray(open(g3, "rb").read())
        # Lines begin on bytes right after an EOL's last byte 0x01 (fill
        # bits); put an invalid white code at the start of three lines.
        tags = Image.open(g3).tag_v2
        first, end = tags[273][0], tags[273][0] + tags[279][0]
        starts = [i + 1 for i in range(first + 1, end) if data[i] == 1 and data[i - 1] & 0x0F == 0]
        h = Image.open(page).size[1]
        broken = [h // 2, h // 2 + 1, h // 2 + 20]
        for y in broken:
            data[starts[y]], data[starts[y] + 1] = 0x00, 0x80 | (data[starts[y] + 1] & 0x07)
        bad = work("partial-bad.tif")
        with open(bad, "wb") as f:
            f.write(data)
        _, want = pixels(page)
        w = Image.open(page).size[0]
        row = lambda px, y: px[y * w:(y + 1) * w]
        for opts, rc, named in [([], 1, ["line %d:" % (broken[0] + 1)]),
                                (["--damaged-rows", "1"], 1, ["line %d:" % (broken[1] + 1), "more than 1"]),
                                (["--damaged-rows", "2"], 2, ["lines %d to %d" % (broken[0] + 1, broken[1] + 1),
                                                              "line %d:" % (broken[2] + 1), "repaired"]),
                                (["--partial"], 2, ["lines %d to %d" % (broken[0] + 1, broken[1] + 1),
                                                    "line %d:" % (broken[2] + 1), "repaired"])]:
            out = work("partial%s.pbm" % "".join(opts))
            r = tool("decode", *opts, bad, out)
            err = r.stderr.decode()
            check(r.returncode == rc and all(n in err for n in named) and os.path.exists(out) == (rc == 2),
                  "damaged G3 %s: rc %d %s" % (opts, r.returncode, err))
            if rc != 2 or r.returncode != 2:
                continue
            check(len(err.splitlines()) == 2, "%s: one line per damaged run: %s" % (opts, err))
            size, got = pixels(out)
            expect = [row(want, broken[0] - 1), b"\xff" * w, row(want, broken[2] - 1)]
            wrong = [y for y in range(size[1]) if row(got, y) != (expect[broken.index(y)] if y in broken else row(want, y))]
            check(size == Image.open(page).size and not wrong, "%s: wrong lines %s" % (opts, wrong[:5]))
        # Written again as TIFF, the repaired page carries the fax tags.
        outdir = work("partial-convert")
        r = tool("convert", "--partial", "-f", "g4", bad, outdir)
        tif = os.path.join(outdir, "partial-bad.tif")
        check(r.returncode == 2 and os.path.exists(tif), "convert --partial: rc %d %s" % (r.returncode, r.stderr.decode()))
        if os.path.exists(tif):
            tags = Image.open(tif).tag_v2
            check((tags.get(326), tags.get(327), tags.get(328)) == (3, 1, 2),
                  "BadFaxLines, CleanFaxData, ConsecutiveBadFaxLines: %s" % [tags.get(t) for t in (326, 327, 328)])


# ---- damaged input ----------------------------------------------------------


def group_badinput(pages):
    page = pages["halftone"]
    rng = random.Random(6)
    sources = {}
    for fmt, opts in [("mh", []), ("g3", []), ("g3", ["-k", "4"]), ("g4", []), ("packbits", []),
                      ("pcx", []), ("gem", []), ("msp", []), ("sun", []), ("fax", []), ("fax", ["-k", "4"])]:
        label = fmt + "".join(opts)
        f = work("bad-src." + label)
        if encode(fmt, page, f, *opts):
            sources[label] = f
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
                    check(opts == ["--partial"] and os.path.exists(out) and
                          ("painted white" in err or "(repaired)" in err), "%s: exit 2 %r" % (what, err))
                else:
                    check(False, "%s: exit %d %s" % (what, r.returncode, err[-2000:]))
                if os.path.exists(out):
                    os.remove(out)
        print("%s: exit statuses %s" % (fmt, dict(sorted(seen.items()))))
        check(seen.get(1, 0) > 0, "%s: no damaged file was refused" % fmt)


# ---- tarvex convert ----------------------------------------------------------


def readreport(path):
    import csv
    with open(path, newline="") as f:
        rows = list(csv.DictReader(f))
    return {r["input"]: r for r in rows}


def group_convert(pages):
    """A tree of small pages in every readable format, a damaged file, PNGs
    of each kind and a file that is not an image, converted to G4 on several
    threads: each output is what `decode` then `encode` give, byte for byte;
    the report says what happened to each file; failures leave no output
    and exit 1; a second run skips what is done, --force redoes it."""
    tree = work("tree")
    rng = random.Random(14)
    expect = {}  # input -> (width, height, pages) of the files that convert
    kinds = [("g4", []), ("g3", []), ("g3", ["-k", "4"]), ("mh", []), ("packbits", []),
             ("pcx", []), ("fax", []), ("pbm", []), ("png", [])]
    n = 0
    for folder in ["a", "a/b", "a/b/c", "d", "e/f"]:
        os.makedirs(os.path.join(tree, folder))
        for _ in range(40):
            w, h = rng.randint(9, 300), rng.randint(1, 40)
            fmt, opts = kinds[n % len(kinds)]
            if fmt == "fax":
                w, h = 1728, max(h, 2)  # raw fax has no header: the default width, two lines or more
            pbm = work("conv-page%d.pbm" % n)
            writepbm(pbm, w, h, randomrows(w, h, n))
            if fmt == "pbm":
                dst = os.path.join(tree, folder, "p%03d.pbm" % n)
                shutil.copy(pbm, dst)
            else:
                ext = {"pcx": ".pcx", "fax": ".g3", "png": ".png"}.get(fmt, ".tif")
                # Names of their own (two inputs with one stem would write
                # one output).
                dst = os.path.join(tree, folder, "p%03d%s%s" % (n, fmt, ext))
                if not encode(fmt, pbm, dst, *opts):
                    continue
            expect[dst] = (w, h, 1)
            n += 1
    # A multi-page TIFF, a damaged one, PNGs of each kind, and no image.
    multi = os.path.join(tree, "d", "multi.tif")
    parts = [pages["odd1001"], pages["white"]]
    with open(work("conv-multi.pbm"), "wb") as f:
        for p in parts:
            f.write(open(p, "rb").read())
    encode("g3", work("conv-multi.pbm"), multi)
    expect[multi] = (1001, 90, 2)
    damaged = os.path.join(tree, "d", "damaged.tif")
    encode("g3", pages["halftone"], damaged)
    data = bytearray(open(damaged, "rb").read())
    tags = Image.open(damaged).tag_v2
    first, end = tags[273][0], tags[273][0] + tags[279][0]
    starts = [i + 1 for i in range(first + 1, end) if data[i] == 1 and data[i - 1] & 0x0F == 0]
    data[starts[30]], data[starts[30] + 1] = 0x00, 0x80 | (data[starts[30] + 1] & 0x07)
    with open(damaged, "wb") as f:
        f.write(data)
    im = Image.open(pages["letter"])
    im.convert("1").convert("P").save(os.path.join(tree, "e", "palette.png"), bits=1)
    expect[os.path.join(tree, "e", "palette.png")] = im.size + (1,)
    im.convert("L").save(os.path.join(tree, "e", "grey.png"))
    im.convert("RGB").save(os.path.join(tree, "e", "colour.png"))
    with open(os.path.join(tree, "e", "notes.txt"), "w") as f:
        f.write("not an image\n")
    refused = {damaged: "line 31", os.path.join(tree, "e", "grey.png"): "--threshold",
               os.path.join(tree, "e", "colour.png"): "--threshold",
               os.path.join(tree, "e", "notes.txt"): "not a file format"}
    single = pages["letter"]  # given by itself: lands at the output's top

    out = work("converted")
    report = work("report.csv")
    outputof = lambda p: os.path.join(out, os.path.splitext(os.path.relpath(p, tree))[0] + ".tif")

    def convert(*opts):
        r = tool("convert", "-f", "g4", "--jobs", "4", "--report", report, *opts, tree, single, out)
        return r, readreport(report) if os.path.exists(report) else {}

    r, rep = convert()
    err = r.stderr.decode()
    check(r.returncode == 1, "convert with failures: rc %d" % r.returncode)
    check(len(rep) == len(expect) + len(refused) + 1, "report rows %d for %d files" % (len(rep), len(expect) + len(refused) + 1))
    check(err.splitlines()[-1].startswith("tarvex: %d files (%d converted, 0 skipped, %d failed), %d pages"
                                         % (len(rep), len(expect) + 1, len(refused), sum(e[2] for e in expect.values()) + 1)),
          "summary: %s" % err.splitlines()[-1:])
    for src, why in refused.items():
        row = rep.get(src, {})
        check(row.get("status", "").startswith("failed: ") and why in row["status"] and row["output"] == ""
              and not os.path.exists(outputof(src)) and ("tarvex: %s: " % src) in err,
              "%s refused: %s" % (src, row))
    # Every converted file: the report row, and the same bytes as the
    # one-file commands give.
    top = os.path.join(out, "letter.tif")
    check(rep.get(single, {}).get("output") == top and os.path.exists(top), "a file given itself lands at the top")
    onefile = work("onefile")
    os.makedirs(onefile, exist_ok=True)
    for src, (w, h, npages) in sorted(expect.items()):
        row = rep.get(src, {})
        dst = outputof(src)
        ok = os.path.exists(dst) and row.get("output") == dst and row.get("status") == "ok" and \
            (int(row["pages"]), int(row["width"]), int(row["height"])) == (npages, w, h) and \
            int(row["bytes_in"]) == os.path.getsize(src) and int(row["bytes_out"]) == os.path.getsize(dst) and \
            int(row["damaged_rows"]) == 0 and float(row["milliseconds"]) >= 0
        check(ok, "report row of %s: %s" % (src, row))
        if not os.path.exists(dst):
            continue
        pbm = os.path.join(onefile, "x.pbm")
        tif = os.path.join(onefile, "x.tif")
        r1 = tool("decode", "--single", src, pbm)
        r2 = tool("encode", "-f", "g4", pbm, tif)
        check(r1.returncode == 0 and r2.returncode == 0 and open(tif, "rb").read() == open(dst, "rb").read(),
              "%s: convert gives what decode and encode give" % src)

    # Again: everything done is skipped and left as it is; what failed fails
    # again. Then --force writes every output again.
    stamps = {p: os.stat(outputof(p)).st_mtime_ns for p in expect}
    r, rep = convert()
    check(r.returncode == 1 and all(rep[p]["status"] == "skipped" for p in expect) and
          all(os.stat(outputof(p)).st_mtime_ns == stamps[p] for p in expect),
          "second run: rc %d, statuses %s" % (r.returncode, sorted(set(v["status"] for v in rep.values()))))
    r, rep = convert("--force")
    check(r.returncode == 1 and all(rep[p]["status"] == "ok" for p in expect) and
          all(os.stat(outputof(p)).st_mtime_ns != stamps[p] for p in expect),
          "--force: rc %d" % r.returncode)

    # Repaired rows only: exit 2, the damaged rows counted in the report and
    # the TIFF's BadFaxLines. --damaged-rows 0 fails that file instead.
    for opts, rc, status in [(["--partial"], 2, "repaired"), (["--damaged-rows", "1"], 2, "repaired"),
                             (["--damaged-rows", "0"], 1, "failed")]:
        sub = work("conv-damaged")
        shutil.rmtree(sub, ignore_errors=True)
        r = tool("convert", *opts, "--report", report, damaged, multi, sub)
        rep = readreport(report)
        dst = os.path.join(sub, "damaged.tif")
        check(r.returncode == rc and rep[damaged]["status"].startswith(status) and
              rep[damaged]["damaged_rows"] == ("1" if rc == 2 else "0") and rep[multi]["status"] == "ok",
              "convert %s of a damaged file: rc %d %s" % (opts, r.returncode, rep.get(damaged)))
        if rc == 2:
            check(Image.open(dst).tag_v2.get(326) == 1, "BadFaxLines of the repaired page")
    # A clean batch exits 0; nothing is left under temporary names.
    r = tool("convert", "-f", "png", pages["odd1001"], work("conv-clean"))
    check(r.returncode == 0 and os.path.exists(work("conv-clean/odd1001.png")), "clean convert: rc %d" % r.returncode)
    leftovers = [f for _, _, fs in os.walk(out) for f in fs if f.startswith(".tarvex-")]
    check(not leftovers, "temporary files left: %s" % leftovers)


# ---- info -----------------------------------------------------------------


def libtiffview(path):
    """A TIFF as libtiff shows it: each directory's tags from tiffdump (tag
    number -> (count, first value)), each directory's strip or tile byte
    counts from tiffinfo -s, and whether the file is BigTIFF."""
    dirs, big = [], False
    for line in run(["tiffdump", path]).stdout.decode().splitlines():
        big = big or (line.startswith("Magic: ") and "<BigTIFF>" in line)
        if line.startswith("Directory "):
            dirs.append({})
        m = re.match(r"\S+ \((\d+)\) \S+ \(\d+\) (\d+)<([^ >]*)", line)
        if m and dirs:
            dirs[-1][int(m.group(1))] = (int(m.group(2)), m.group(3))
    counts, page = [[] for _ in dirs], -1
    for line in run(["tiffinfo", "-s", path]).stdout.decode().splitlines():
        if line.startswith("TIFF Directory"):
            page += 1
        m = re.match(r"\s+\d+: \[\s*\d+,\s*(\d+)\]", line)
        if m:
            counts[page].append(int(m.group(1)))
    return dirs, counts, big


def group_info(pages):
    """tarvex info --json against libtiff's own view of tiffcp's files: the
    tags, the strips or tiles and their coded bytes, page by page."""
    import json
    src = work("info-src.tif")
    if not peer(["pnmtotiff", "-none", "-miniswhite", "-xresolution", "204", "-yresolution",
                 "196", pages["letter"]], src, "pnmtotiff"):
        return
    files = []
    for name, opts in [("g4", ["-c", "g4"]), ("g4-r64", ["-c", "g4", "-r", "64"]),
                       ("g3-2d-fill", ["-c", "g3:2d:fill"]), ("lzw", ["-c", "lzw"]),
                       ("zip", ["-c", "zip"]), ("lsb2msb", ["-c", "g3:1d", "-f", "lsb2msb"]),
                       ("tiled-bigtiff", ["-c", "packbits", "-t", "-w", "256", "-l", "64", "-8"])]:
        out = work("info-%s.tif" % name)
        if peer(["tiffcp", *opts, src, out], what="tiffcp"):
            files.append(out)
    both = work("info-two.tif")
    if peer(["tiffcp", files[0], files[4], both], what="tiffcp"):
        files.append(both)
    fields = [(256, "width"), (257, "height"), (258, "bits_per_sample"),
              (277, "samples_per_pixel"), (259, "compression_tag"), (266, "fill_order"),
              (278, "rows_per_strip"), (322, "tile_width"), (323, "tile_length"),
              (292, "t4_options"), (293, "t6_options"), (317, "predictor")]
    r = tool("info", "--json", *files)
    check(r.returncode == 0, "info --json: %s" % r.stderr)
    if r.returncode != 0:
        return
    for entry, path in zip(json.loads(r.stdout), files):
        dirs, counts, big = libtiffview(path)
        label = os.path.basename(path)
        check(len(entry["pages"]) == len(dirs), "%s: %d pages" % (label, len(entry["pages"])))
        for n, (page, tags, bytes_) in enumerate(zip(entry["pages"], dirs, counts)):
            for tag, key in fields:
                if tag in tags:
                    check(page.get(key) == int(tags[tag][1]),
                          "%s page %d: %s %s, libtiff %s" % (label, n, key, page.get(key),
                                                              tags[tag][1]))
            tiled = 322 in tags
            check(page.get("tiles" if tiled else "strips") == len(bytes_),
                  "%s page %d: %d blocks" % (label, n, len(bytes_)))
            check(page.get("coded_bytes") == sum(bytes_),
                  "%s page %d: coded bytes %s, libtiff %d" % (label, n, page.get("coded_bytes"),
                                                             sum(bytes_)))
            check(page.get("photometric") == {0: "min-is-white", 1: "min-is-black"}.get(
                int(tags[262][1])), "%s page %d: photometric" % (label, n))
            check(page.get("format") == ("bigtiff" if big else "tiff"),
                  "%s page %d: format %s" % (label, n, page.get("format")))
    print("info: %d files as libtiff sees them" % len(files))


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
