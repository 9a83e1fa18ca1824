# Shared pages for the Python package tests: the shipped sample, the halftone
# test page and generated pages (text-like blocks, random runs, odd widths).
import os
from pathlib import Path

import numpy
import pytest
from PIL import Image

ROOT = Path(__file__).resolve().parents[2]
SAMPLES = Path(os.environ.get("TARVEX_SAMPLES", ROOT / "samples"))
DATA = Path(os.environ.get("TARVEX_TEST_DATA", ROOT / "tests" / "data"))


def load_pbm(path):
    """A PBM's first image as uint8, 1 = black (Pillow's reading)."""
    with Image.open(path) as im:
        return (numpy.asarray(im.convert("1")) == 0).astype(numpy.uint8)


def text_page(width, height, seed):
    """Lines of word-sized black blocks with gaps, as a typed page codes."""
    rng = numpy.random.default_rng(seed)
    page = numpy.zeros((height, width), numpy.uint8)
    for top in range(4, height - 12, 14):
        x = int(rng.integers(0, 12))
        while x < width:
            w = int(rng.integers(2, 40))
            h = int(rng.integers(6, 11))
            page[top:top + h, x:x + w] = rng.random((h, min(w, width - x))) < 0.7
            x += w + int(rng.integers(2, 16))
    return page


def random_page(width, height, seed, density=0.5):
    """Pixels black with the given probability: the worst case for run codes."""
    rng = numpy.random.default_rng(seed)
    return (rng.random((height, width)) < density).astype(numpy.uint8)


@pytest.fixture(scope="module")
def letter():
    return load_pbm(SAMPLES / "letter.pbm")


@pytest.fixture(scope="module")
def halftone():
    return load_pbm(DATA / "halftone.pbm")


PAGE_NAMES = ["letter", "halftone", "text", "random", "white", "black"]


@pytest.fixture(scope="module")
def pages(letter, halftone):
    return {
        "letter": letter,
        "halftone": halftone,
        "text": text_page(1728, 300, 1),
        "random": random_page(1728, 40, 2),
        "white": numpy.zeros((20, 1728), numpy.uint8),
        "black": numpy.ones((20, 1728), numpy.uint8),
    }


ODD_WIDTHS = [1, 7, 9, 1727, 4097]


def odd_page(width, seed=3):
    """A page of this width mixing text rows, random rows, white and black."""
    height = 24
    page = numpy.vstack([text_page(width, 16, seed) if width >= 8 else
                         random_page(width, 16, seed),
                         random_page(width, 4, seed + 1, 0.3),
                         numpy.zeros((2, width), numpy.uint8),
                         numpy.ones((2, width), numpy.uint8)])
    assert page.shape == (height, width)
    return page


def read_p4(data):
    """Every image of a binary PBM (as the tool writes them), 1 = black."""
    out, pos = [], 0
    while pos < len(data):
        fields = []
        while len(fields) < 3:
            while data[pos:pos + 1].isspace():
                pos += 1
            start = pos
            while not data[pos:pos + 1].isspace():
                pos += 1
            fields.append(data[start:pos])
        pos += 1
        assert fields[0] == b"P4"
        w, h = int(fields[1]), int(fields[2])
        n = (w + 7) // 8 * h
        rows = numpy.frombuffer(data[pos:pos + n], numpy.uint8).reshape(h, (w + 7) // 8)
        out.append(numpy.unpackbits(rows, axis=1)[:, :w])
        pos += n
    return out


def tool_command():
    """The tarvex tool: the program CTest built (TARVEX_TOOL), else the same
    commands through the package."""
    import sys

    tool = os.environ.get("TARVEX_TOOL")
    return [tool] if tool else [sys.executable, "-m", "tarvex"]


def tool(*args, **kw):
    import subprocess

    return subprocess.run(tool_command() + [str(a) for a in args], capture_output=True, **kw)


TIFFCP_VARIANTS = {
    # file name -> tiffcp options: every scheme, strips, tiles, BigTIFF,
    # FillOrder 2; the source is min-is-black (Pillow), so are these
    "g4.tif": ["-c", "g4"],
    "g4-strips.tif": ["-c", "g4", "-r", "13"],
    "g3-1d-fill.tif": ["-c", "g3:1d:fill"],
    "g3-2d-lsb2msb.tif": ["-c", "g3:2d", "-f", "lsb2msb", "-r", "20"],
    "packbits-tiled.tif": ["-c", "packbits", "-t", "-w", "128", "-l", "32"],
    "g4-tiled-bigtiff.tif": ["-c", "g4", "-t", "-w", "256", "-l", "48", "-8"],
    "none-lsb2msb.tif": ["-c", "none", "-f", "lsb2msb"],
}


def make_tree(root):
    """A tree of every input kind, across nested folders: TIFF of every
    scheme (single and multi-strip, tiled, BigTIFF, FillOrder 2, min-is-black
    and min-is-white), PBM (two images), PCX, PNG bilevel and grey, GEM, MSP,
    Sun raster, PDF, raw G3, a damaged G3 TIFF and a file that is not an
    image.  Returns {relative
    path: expected status}."""
    import shutil
    import subprocess

    import tarvex

    expect = {}
    page = text_page(611, 90, 21)
    src = root / "a" / "b" / "src.tif"
    src.parent.mkdir(parents=True)
    Image.fromarray(page == 0).save(src, compression="raw")
    if shutil.which("tiffcp"):
        for name, opts in TIFFCP_VARIANTS.items():
            subprocess.run(["tiffcp", *opts, str(src), str(root / "a" / name)], check=True)
            expect["a/" + name] = "ok"
    expect["a/b/src.tif"] = "ok"
    tarvex.write(root / "a" / "rle.tif", page, "mh")
    expect["a/rle.tif"] = "ok"
    (root / "c").mkdir()
    tarvex.write(root / "c" / "two.tif", [page, text_page(300, 40, 2)], "g3", k=4)
    expect["c/two.tif"] = "ok"
    two = (tarvex.write(None, page, "pbm") + tarvex.write(None, text_page(77, 20, 5), "pbm"))
    (root / "c" / "pair.pbm").write_bytes(two)
    expect["c/pair.pbm"] = "ok"
    Image.fromarray(page == 0).save(root / "c" / "page.pcx")
    expect["c/page.pcx"] = "ok"
    Image.fromarray(page == 0).save(root / "c" / "page.png")
    expect["c/page.png"] = "ok"
    # The paint formats from their own writers where they are installed
    # (netpbm, Pillow's MSP), else ours; a PDF of two pages.
    Image.fromarray(page == 0).save(root / "c" / "page.msp")
    expect["c/page.msp"] = "ok"
    pbm = root / "page.pbm"
    pbm.write_bytes(tarvex.write(None, page, "pbm"))
    for name, cmd, fmt in [("page.img", ["pbmtogem"], "gem"),
                           ("page.ras", ["pnmtorast", "-rle"], "sun")]:
        if shutil.which(cmd[0]):
            with open(root / "c" / name, "wb") as f:
                subprocess.run([*cmd, str(pbm)], stdout=f, stderr=subprocess.DEVNULL, check=True)
        else:
            tarvex.write(root / "c" / name, page, fmt)
        expect["c/" + name] = "ok"
    pbm.unlink()
    tarvex.write(root / "c" / "doc.pdf", [page, text_page(300, 40, 3)], "pdf")
    expect["c/doc.pdf"] = "ok"
    Image.fromarray(numpy.where(page == 1, 30, 220).astype(numpy.uint8)).save(root / "c" / "grey.png")
    expect["c/grey.png"] = "failed"
    tarvex.write(root / "c" / "raw.g3", text_page(1728, 60, 22), "fax")
    expect["c/raw.g3"] = "ok"
    bad = root / "c" / "damaged.tif"
    data = bytearray(tarvex.write(None, text_page(1728, 200, 99), "g3"))
    data[3000:3030] = b"\xff" * 30
    bad.write_bytes(bytes(data))
    expect["c/damaged.tif"] = "failed"
    (root / "c" / "notes.txt").write_text("not an image\n")
    expect["c/notes.txt"] = "failed"
    return expect
