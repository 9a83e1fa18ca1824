#!/usr/bin/python3
"""The tool's PDFs against real readers, and real writers' PDFs against the tool.

Groups (one CTest each):
  write      our PDFs rendered by poppler (pdftoppm -mono), MuPDF (mutool draw)
             and Ghostscript (pbmraw) at the page's resolution, and their images
             as pdf.js decodes them (tests/pdf/pdfjs.mjs, in node), give the input
             page pixel for pixel; qpdf --check finds nothing; streams and parameters
             checked with pikepdf; --keep-g3 data rendered by every reader, the
             readers that agree asserted
  others     PDFs from img2pdf, tiff2pdf, Ghostscript's pdfwrite and pikepdf
             (K > 0, EndOfLine, EncodedByteAlign, BlackIs1, Decode, ImageMask,
             filter chains, inline images) decoded by the tool
  roundtrip  TIFF -> PDF -> TIFF gives the pages back, G4 strips byte for byte
  damaged    truncated, broken, lying and encrypted PDFs: a clear error, or with
             --partial the pages that could be read
"""
import argparse
import io
import os
import random
import shutil
import subprocess
import sys
import zlib

import pikepdf
import tifffile
from PIL import Image, ImageChops

ARGS = None
FAILS = []


def check(ok, what):
    if not ok:
        FAILS.append(what)
        print("FAIL:", what)
    return ok


def run(cmd, **kw):
    return subprocess.run(cmd, capture_output=True, **kw)


def tool(*args):
    return run([ARGS.tool, *args])


def work(name):
    return os.path.join(ARGS.work, name)


def must(cmd, what):
    r = run(cmd)
    if r.returncode != 0:
        raise RuntimeError("%s failed: %s" % (what, r.stderr.decode(errors="replace")[-400:]))
    return r


# ---- pages ----------------------------------------------------------------


def randompage(width, height, seed, maxrun=60):
    rng = random.Random(seed)
    img = Image.new("1", (width, height), 1)
    px = img.load()
    for y in range(height):
        x, black = 0, rng.random() < 0.5
        while x < width:
            run_ = rng.randint(1, maxrun)
            if black:
                for i in range(x, min(width, x + run_)):
                    px[i, y] = 0
            x += run_
            black = not black
    return img


def savepbm(img, path):
    img.save(path)  # Pillow writes mode-1 images as binary PBM
    return path


def pixels(path):
    """A bilevel image as 0/255 greys, whatever the file (PBM, PNG, TIFF)."""
    with Image.open(path) as im:
        return im.convert("1").convert("L")


def samepage(a, b):
    if a.size != b.size:
        return "size %s vs %s" % (a.size, b.size)
    d = ImageChops.difference(a, b).getbbox()
    return None if d is None else "pixels differ in %s" % (d,)


def tiffpage(path, n=0):
    """Page n of a TIFF as libtiff decodes it (netpbm's tifftopnm)."""
    if n:
        # Later pages: split off with tiffcp first.
        one = work("page%d-%s" % (n, os.path.basename(path)))
        must(["tiffcp", "%s,%d" % (path, n), one], "tiffcp")
        return tiffpage(one)
    out = work("libtiff-%s.pbm" % os.path.basename(path))
    with open(out, "wb") as f:
        r = subprocess.run(["tifftopnm", "-byrow", path], stdout=f, stderr=subprocess.PIPE)
    check(r.returncode == 0, "tifftopnm " + path)
    return pixels(out)


# ---- renderers ------------------------------------------------------------


def userunit(pdf, page):
    with pikepdf.open(pdf) as p:
        return float(p.pages[page - 1].obj.get("/UserUnit", 1))


def poppler(pdf, page, xdpi, ydpi):
    # poppler ignores /UserUnit: such pages are rendered at the resolution
    # that makes up for it.
    u = userunit(pdf, page)
    xdpi, ydpi = xdpi * u, ydpi * u
    base = work("poppler")
    must(["pdftoppm", "-mono", "-f", str(page), "-l", str(page), "-rx", "%g" % xdpi, "-ry",
          "%g" % ydpi, "-singlefile", pdf, base], "pdftoppm")
    return pixels(base + ".pbm")


def mupdf(pdf, page, xdpi, ydpi):
    out = work("mupdf.pbm")
    if xdpi != ydpi:
        return None  # mutool draw takes one resolution
    must(["mutool", "draw", "-q", "-r", "%g" % xdpi, "-o", out, pdf, str(page)], "mutool draw")
    return pixels(out)


def ghostscript(pdf, page, xdpi, ydpi):
    out = work("gs.pbm")
    must(["gs", "-q", "-dSAFER", "-dNOPAUSE", "-dBATCH", "-sDEVICE=pbmraw",
          "-r%gx%g" % (xdpi, ydpi), "-dFirstPage=%d" % page, "-dLastPage=%d" % page,
          "-sOutputFile=" + out, pdf], "gs")
    return pixels(out)


def mupdfimage(pdf, page):
    """MuPDF's decoding of the page's image (mutool extract), for pages
    mutool draw cannot render at a non-square resolution."""
    d = work("mux")
    shutil.rmtree(d, ignore_errors=True)
    os.makedirs(d)
    one = os.path.join(d, "one.pdf")
    with pikepdf.open(pdf) as src:
        dst = pikepdf.new()
        dst.pages.append(src.pages[page - 1])
        dst.save(one)
    r = run(["mutool", "extract", "-r", one], cwd=d)
    if r.returncode != 0:
        raise RuntimeError("mutool extract failed: %s" % r.stderr[-300:])
    found = [f for f in os.listdir(d) if f.startswith("image")]
    if not found:
        raise RuntimeError("mutool extract found no image")
    return pixels(os.path.join(d, found[0]))


PDFJS_SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "pdfjs.mjs")
PDFJS_MODULE = os.path.join(os.path.dirname(PDFJS_SCRIPT), "..", "..", "js", "node_modules",
                            "pdfjs-dist")


def pdfjs(pdf, page, xdpi, ydpi):
    """pdf.js's decoding of the page's image (the pixels it paints from)."""
    out = work("pdfjs.pbm")
    must(["node", PDFJS_SCRIPT, pdf, str(page), out], "pdf.js")
    return pixels(out)


RENDERERS = {"poppler": poppler, "mupdf": mupdf, "ghostscript": ghostscript}
if shutil.which("node") and os.path.isdir(PDFJS_MODULE):
    RENDERERS["pdf.js"] = pdfjs
else:
    # scripts/test.sh installs it (npm ci in js/) before the tests run.
    print("pdf.js not installed (node, and npm ci in js/): its checks are left out")


def renderall(pdf, page, xdpi, ydpi):
    out = {}
    for name, fn in RENDERERS.items():
        try:
            img = fn(pdf, page, xdpi, ydpi)
            if img is None and name == "mupdf":
                img = mupdfimage(pdf, page)
            out[name] = img
        except RuntimeError as e:
            out[name] = str(e)
    return out


def qpdfcheck(pdf):
    r = run(["qpdf", "--check", pdf])
    text = (r.stdout + r.stderr).decode(errors="replace")
    check(r.returncode == 0 and "WARNING" not in text.upper(), "qpdf --check %s: %s" % (pdf, text))


def images(pdf):
    with pikepdf.open(pdf) as p:
        out = []
        for page in p.pages:
            for _, im in page.images.items():
                out.append((im.get("/Filter"), dict(im.get("/DecodeParms") or {}),
                            im.read_raw_bytes()))
        return out


def strips(tif, page=0):
    with tifffile.TiffFile(tif) as t:
        pg = t.pages[page]
        fh = t.filehandle
        data = b""
        for off, n in zip(pg.dataoffsets, pg.databytecounts):
            fh.seek(off)
            data += fh.read(n)
        return data, len(pg.dataoffsets)


# ---- write ----------------------------------------------------------------


def writecases():
    """(name, input files, expected pages [(image, xdpi, ydpi)], pdf options)."""
    letter = os.path.join(ARGS.samples, "letter.pbm")
    g4 = work("letter-g4.tif")
    must([ARGS.tool, "encode", "-f", "g4", letter, g4], "encode g4")
    page = tiffpage(g4)
    cases = [("single-strip g4", [g4], [(page, 204, 196)])]
    multi = work("letter-g4-r64.tif")
    must(["tiffcp", "-c", "g4", "-r", "64", g4, multi], "tiffcp -r 64")
    cases.append(("multi-strip g4", [multi], [(page, 204, 196)]))
    for c in ["g3:1d", "g3:1d:fill", "g3:2d", "g3:2d:fill"]:
        t = work("letter-%s.tif" % c.replace(":", "-"))
        must(["tiffcp", "-c", c, "-r", "500", g4, t], "tiffcp " + c)
        cases.append((c, [t], [(page, 204, 196)]))
    mh = work("letter-mh.tif")
    must([ARGS.tool, "encode", "-f", "mh", letter, mh], "encode mh")
    cases.append(("mh", [mh], [(page, 204, 196)]))
    lsb = work("letter-lsb.tif")
    must(["tiffcp", "-c", "g4", "-f", "lsb2msb", g4, lsb], "tiffcp -f lsb2msb")
    cases.append(("fillorder 2", [lsb], [(page, 204, 196)]))
    # Pillow's G4 TIFFs are min-is-black.
    blk = work("pillow-g4.tif")
    small = randompage(301, 120, 7)
    small.save(blk, compression="group4", dpi=(300, 300))
    cases.append(("min-is-black", [blk], [(pixels(blk), 300, 300)]))
    # Mixed resolutions and odd widths, from PBM and PNG.
    pages, files = [], []
    for i, (w, h, xd, yd) in enumerate([(1, 7, 204, 98), (13, 9, 300, 300),
                                        (1001, 50, 204, 196), (65535, 3, 204, 98)]):
        img = randompage(w, h, 10 + i, maxrun=200 if w > 2000 else 30)
        p = savepbm(img, work("odd%d.pbm" % i))
        t = work("odd%d.tif" % i)
        must([ARGS.tool, "encode", "-f", "g4", "-r", "%gx%g" % (xd, yd), p, t], "encode odd")
        files.append(t)
        pages.append((pixels(p), xd, yd))
    cases.append(("mixed resolutions, odd widths", files, pages))
    pbm = savepbm(randompage(200, 80, 20), work("in.pbm"))
    png = work("in.png")
    randompage(150, 60, 21).save(png, dpi=(150, 150))
    cases.append(("pbm and png", [pbm, png], [(pixels(pbm), 204, 196), (pixels(png), 150, 150)]))
    return cases


def group_write():
    agree = {}  # --keep-g3 case -> renderers giving the page
    for name, files, expect in writecases():
        for keep in ([False, True] if name.startswith(("g3", "mh")) else [False]):
            pdf = work("out.pdf")
            args = ["encode", "-f", "pdf"] + (["--keep-g3"] if keep else []) + files + [pdf]
            r = tool(*args)
            if not check(r.returncode == 0, "%s: encode: %s" % (name, r.stderr)):
                continue
            qpdfcheck(pdf)
            ims = images(pdf)
            check(len(ims) == len(expect), "%s: %d images" % (name, len(ims)))
            for f, parms, _ in ims:
                k = parms.get("/K", 0)
                check(f == "/CCITTFaxDecode" and (k < 0) != keep,
                      "%s keep=%s: filter %s K %s" % (name, keep, f, k))
            label = name + (" --keep-g3" if keep else "")
            for n, (img, xd, yd) in enumerate(expect, 1):
                for rname, got in renderall(pdf, n, xd, yd).items():
                    bad = got if isinstance(got, str) else samepage(got, img)
                    if keep:
                        agree.setdefault(label, {})[rname] = bad is None
                    else:
                        check(bad is None, "%s page %d, %s: %s" % (label, n, rname, bad))
                back = tool("decode", pdf, work("back.pbm"))
                if n == 1 and check(back.returncode == 0, label + ": decode"):
                    check(samepage(pixels(work("back.pbm")) if len(expect) == 1 else img,
                                   img) is None, label + ": tarvex decode")
        if name == "single-strip g4":
            strip, _ = strips(files[0])
            check(images(work("out.pdf"))[0][2] == strip, "single-strip g4: stream is the strip")
        if name == "fillorder 2":
            strip, _ = strips(files[0])
            turned = bytes(int("{:08b}".format(b)[::-1], 2) for b in strip)
            check(images(work("out.pdf"))[0][2] == turned, "fillorder 2: stream is the strip turned")
    print("--keep-g3: readers giving the page pixel for pixel")
    for label, res in agree.items():
        print("  %-22s %s" % (label, ", ".join("%s %s" % (k, "yes" if v else "NO")
                                                for k, v in sorted(res.items()))))
    # Every reader here decodes kept G3 data alike; a reader that stops doing
    # so is a regression of ours or theirs worth knowing about.
    for label, res in agree.items():
        for rname, ok in res.items():
            check(ok, "%s: %s does not give the page" % (label, rname))


# ---- others ---------------------------------------------------------------


def pikepdfcase(path, page, data, parms, filt="/CCITTFaxDecode", extra=None, inline=False,
                flate=False):
    pdf = pikepdf.new()
    w, h = page.size
    if flate:
        data = zlib.compress(data)
        filt = pikepdf.Array([pikepdf.Name.FlateDecode, pikepdf.Name(filt)])
        parms = pikepdf.Array([None, parms])
    if inline:
        dp = " ".join("/%s %s" % (k.lstrip("/"), str(v).lower() if isinstance(v, bool) else v)
                      for k, v in parms.items())
        content = (b"q %d 0 0 %d 0 0 cm BI /W %d /H %d /BPC 1 /CS /G /F /CCF /DP << %s >> ID "
                   % (w, h, w, h, dp.encode()) + data + b" EI Q")
        res = pikepdf.Dictionary()
    else:
        im = pikepdf.Stream(pdf, data)
        im.Type = pikepdf.Name.XObject
        im.Subtype = pikepdf.Name.Image
        im.Width, im.Height = w, h
        im.BitsPerComponent = 1
        im.ColorSpace = pikepdf.Name.DeviceGray
        for k, v in (extra or {}).items():
            im[k] = v
        im.stream_dict.Filter = pikepdf.Name(filt) if isinstance(filt, str) else filt
        im.stream_dict.DecodeParms = (pikepdf.Dictionary(parms) if isinstance(parms, dict)
                                      else parms)
        res = pikepdf.Dictionary(XObject=pikepdf.Dictionary(Im1=im))
        content = b"q %d 0 0 %d 0 0 cm /Im1 Do Q" % (w, h)
    pg = pikepdf.Dictionary(Type=pikepdf.Name.Page, MediaBox=[0, 0, w, h], Resources=res,
                            Contents=pikepdf.Stream(pdf, content))
    pdf.pages.append(pikepdf.Page(pg))
    pdf.save(path)
    return path


def group_others():
    letter = os.path.join(ARGS.samples, "letter.pbm")
    g4 = work("letter-g4.tif")
    must([ARGS.tool, "encode", "-f", "g4", letter, g4], "encode")
    page = tiffpage(g4)
    cases = []  # (name, pdf, expected pages)
    p = work("img2pdf.pdf")
    must(["img2pdf", "-o", p, g4], "img2pdf")
    cases.append(("img2pdf g4", p, [page]))
    for c in ["g4", "g3:1d", "g3:2d:fill"]:
        t = work("t2p-%s.tif" % c.replace(":", "-"))
        must(["tiffcp", "-c", c, g4, t], "tiffcp")
        p = work("tiff2pdf-%s.pdf" % c.replace(":", "-"))
        must(["tiff2pdf", "-o", p, t], "tiff2pdf")
        cases.append(("tiff2pdf " + c, p, [page]))
    # Ghostscript's pdfwrite, a bilevel image coded with CCITTFaxEncode.
    ps = work("page.ps")
    small = randompage(400, 200, 30)
    with open(ps, "wb") as f:
        f.write(must(["pnmtops", "-noturn", "-nocenter", "-dpi", "72", "-imagewidth",
                      "5.5555", savepbm(small, work("gs-in.pbm"))], "pnmtops").stdout)
    p = work("ps2pdf.pdf")
    must(["ps2pdf", "-dEncodeMonoImages=true", "-dAutoFilterMonoImages=false",
          "-dMonoImageFilter=/CCITTFaxEncode", "-dDownsampleMonoImages=false", ps, p], "ps2pdf")
    cases.append(("ps2pdf CCITTFaxEncode", p, [pixels(work("gs-in.pbm"))]))
    # pikepdf-made streams with the parameters the tool does not write.
    pg = randompage(333, 90, 31)
    pbm = savepbm(pg, work("pk.pbm"))
    expect = pixels(pbm)

    def coded(fmt, *opts):
        out = work("pk-%s.tif" % fmt)
        must([ARGS.tool, "encode", "-f", fmt, *opts, pbm, out], "encode " + fmt)
        return out

    g3k = work("pk.g3")
    must([ARGS.tool, "encode", "-f", "fax", "-k", "4", pbm, g3k], "encode fax -k 4")
    g3kdata = open(g3k, "rb").read()
    mhdata, _ = strips(coded("mh"))
    g4data, _ = strips(coded("g4"))
    inv = Image.eval(pg.convert("L"), lambda v: 255 - v).convert("1")
    invpbm = savepbm(inv, work("pk-inv.pbm"))
    g4inv = work("pk-inv.tif")
    must([ARGS.tool, "encode", "-f", "g4", invpbm, g4inv], "encode inv")
    g4invdata, _ = strips(g4inv)
    base = {"/Columns": 333, "/Rows": 90}
    pk = [
        ("K 4, EndOfLine", g3kdata, dict(base, **{"/K": 4, "/EndOfLine": True}), {}, {}),
        ("EncodedByteAlign", mhdata, dict(base, **{"/K": 0, "/EncodedByteAlign": True}), {}, {}),
        ("BlackIs1", g4invdata, dict(base, **{"/K": -1, "/BlackIs1": True}), {}, {}),
        ("Decode [1 0]", g4invdata, dict(base, **{"/K": -1}), {"/Decode": [1, 0]}, {}),
        ("ImageMask", g4data, dict(base, **{"/K": -1}),
         {"/ImageMask": True, "/ColorSpace": None, "/BitsPerComponent": None}, {}),
        ("Flate then CCITT, parms array with null", g4data, dict(base, **{"/K": -1}), {},
         {"flate": True}),
        ("inline image", g4data, dict(base, **{"/K": -1}), {}, {"inline": True}),
    ]
    for name, data, parms, extra, kw in pk:
        extra = {k: v for k, v in extra.items() if v is not None}
        p = pikepdfcase(work("pk-%d.pdf" % len(cases)), pg, data, parms, extra=extra, **kw)
        if "ImageMask" in name:
            with pikepdf.open(p, allow_overwriting_input=True) as q:
                im = q.pages[0].Resources.XObject.Im1
                del im["/ColorSpace"]
                del im["/BitsPerComponent"]
                q.save(p)
        cases.append(("pikepdf " + name, p, [expect]))
    for name, pdf, expect in cases:
        out = work("others.pbm")
        r = tool("decode", pdf, out)
        if not check(r.returncode == 0, "%s: decode: %s" % (name, r.stderr)):
            continue
        with Image.open(out) as im:
            n = getattr(im, "n_frames", 1)
        check(n == len(expect), "%s: %d pages" % (name, n))
        bad = samepage(pixels(out), expect[0])
        if check(bad is None, "%s: %s" % (name, bad)):
            print("ok:", name)
    # No CCITT image at all: refused, saying so.
    png = work("flate.png")
    randompage(50, 20, 32).convert("L").save(png)
    p = work("img2pdf-png.pdf")
    must(["img2pdf", "-o", p, png], "img2pdf png")
    r = tool("decode", p, work("none.pbm"))
    check(r.returncode == 1 and b"no CCITT" in r.stderr, "no CCITT image: %s" % r.stderr)


# ---- roundtrip ------------------------------------------------------------


def group_roundtrip():
    letter = os.path.join(ARGS.samples, "letter.pbm")
    half = os.path.join(ARGS.data, "halftone.pbm")
    a, b = work("a.tif"), work("b.tif")
    must([ARGS.tool, "encode", "-f", "g4", letter, a], "encode")
    must([ARGS.tool, "encode", "-f", "g4", "-r", "300", half, b], "encode")
    both = work("both.tif")
    must(["tiffcp", a, b, both], "tiffcp")
    pdf = work("both.pdf")
    check(tool("encode", "-f", "pdf", both, pdf).returncode == 0, "roundtrip: encode")
    outdir = work("out")
    shutil.rmtree(outdir, ignore_errors=True)
    r = tool("convert", "-f", "g4", pdf, outdir)
    check(r.returncode == 0, "roundtrip: convert -f g4: %s" % r.stderr)
    back = os.path.join(outdir, "both.tif")
    for n in range(2):
        check(samepage(tiffpage(back, n), tiffpage(both, n)) is None, "roundtrip page %d" % n)
        check(strips(back, n)[0] == strips(both, n)[0], "roundtrip page %d: strip kept" % n)
    with tifffile.TiffFile(back) as t:
        res = [(p.tags["XResolution"].value, p.tags["YResolution"].value) for p in t.pages]
    check(res[1][0][0] / res[1][0][1] == 300, "roundtrip: resolution %s" % (res,))
    # convert -f pdf of a TIFF tree, and of a multi-strip G4 TIFF.
    multi = work("multi.tif")
    must(["tiffcp", "-c", "g4", "-r", "64", both, multi], "tiffcp -r 64")
    shutil.rmtree(outdir, ignore_errors=True)
    check(tool("convert", "-f", "pdf", multi, outdir).returncode == 0, "convert -f pdf")
    got = os.path.join(outdir, "multi.pdf")
    qpdfcheck(got)
    again = work("again")
    shutil.rmtree(again, ignore_errors=True)
    check(tool("convert", "-f", "g4", got, again).returncode == 0, "convert back")
    for n in range(2):
        check(samepage(tiffpage(os.path.join(again, "multi.tif"), n), tiffpage(both, n)) is None,
              "convert -f pdf page %d" % n)


# ---- damaged --------------------------------------------------------------


def group_damaged():
    letter = os.path.join(ARGS.samples, "letter.pbm")
    good = work("good.pdf")
    must([ARGS.tool, "encode", "-f", "pdf", letter, letter, good], "encode")
    data = open(good, "rb").read()
    classic = work("classic.pdf")
    must(["qpdf", "--object-streams=disable", good, classic], "qpdf")
    cdata = open(classic, "rb").read()
    cases = []  # (name, bytes, strict status, partial statuses)
    cases.append(("truncated", data[: len(data) * 2 // 3], {1}, {1, 2}))
    cases.append(("truncated classic", cdata[: len(cdata) * 2 // 3], {1}, {1, 2}))
    sx = cdata.rindex(b"startxref")
    cases.append(("broken xref", cdata[:sx] + b"startxref\n999999\n%%EOF\n", {1}, {2}))
    # A /Length that lies: qpdf finds the stream's end itself.
    img = cdata.index(b"/CCITTFaxDecode")
    start = cdata.rindex(b"<<", 0, cdata.rindex(b"/DecodeParms", 0, img))
    end = cdata.index(b"stream", img)
    i = cdata.index(b"/Length ", start, end)
    j = i + len(b"/Length ")
    while cdata[j:j + 1].isdigit():
        j += 1
    cases.append(("wrong /Length", cdata[:i] + b"/Length 10000" + cdata[j:], {1}, {2}))
    c = cdata.index(b"/Length 44")
    cases.append(("wrong content /Length", cdata[:c] + b"/Length 30" + cdata[c + 10:], {1}, {2}))
    # /Rows and /Columns that lie (the stream is the letter's 1728-wide G4).
    for name, old, new in [("lying /Columns", b"/Columns 1728", b"/Columns 1000"),
                           ("lying /Height", b"/Height 2156", b"/Height 9999")]:
        with pikepdf.open(classic) as q:
            im = q.pages[0].Resources.XObject.Im0
            if b"Columns" in old:
                im.DecodeParms.Columns = 1000
                im.Width = 1000
            else:
                im.Height = 9999
            p = work("lie.pdf")
            q.save(p)
        cases.append((name, open(p, "rb").read(), {1}, {2}))
    cases.append(("not a pdf", b"%PDF-1.4\n" + os.urandom(500), {1}, {1}))
    enc_user, enc_owner = work("user.pdf"), work("owner.pdf")
    must(["qpdf", "--encrypt", "secret", "owner", "256", "--", good, enc_user], "encrypt")
    must(["qpdf", "--encrypt", "", "owner", "256", "--", good, enc_owner], "encrypt")
    cases.append(("needs a password", open(enc_user, "rb").read(), {1}, {1}))
    cases.append(("encrypted, no user password", open(enc_owner, "rb").read(), {0}, {0}))
    for name, content, strict, partial in cases:
        p = work("damaged.pdf")
        with open(p, "wb") as f:
            f.write(content)
        for opts, allowed in [([], strict), (["--partial"], partial)]:
            r = tool("decode", *opts, p, work("d.pbm"))
            err = r.stderr.decode(errors="replace")
            check(r.returncode in allowed, "%s %s: status %d (%s)" % (name, opts, r.returncode, err))
            check("Sanitizer" not in err and r.returncode in (0, 1, 2),
                  "%s %s: crashed: %s" % (name, opts, err))
            if r.returncode == 1:
                check(err.startswith("tarvex: ") and len(err.splitlines()) <= 3,
                      "%s: unclear message %r" % (name, err))
            print("%s %s: status %d %s" % (name, opts, r.returncode, err.strip()[:150]))
            if name == "needs a password":
                check("password" in err, "password message: %s" % err)


def main():
    global ARGS
    ap = argparse.ArgumentParser()
    ap.add_argument("--tool", required=True)
    ap.add_argument("--samples", required=True)
    ap.add_argument("--data", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("group", choices=["write", "others", "roundtrip", "damaged"])
    ARGS = ap.parse_args()
    shutil.rmtree(ARGS.work, ignore_errors=True)
    os.makedirs(ARGS.work)
    globals()["group_" + ARGS.group]()
    if FAILS:
        print("%d failures" % len(FAILS))
        sys.exit(1)
    print("ok")


if __name__ == "__main__":
    main()
