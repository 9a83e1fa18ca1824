# python -m tarvex: decode and encode through the same files as the tool.
import subprocess
import sys

import numpy
import pytest
from PIL import Image

import tarvex.tiff
from conftest import SAMPLES, load_pbm, text_page


def run(*args):
    return subprocess.run([sys.executable, "-m", "tarvex", *map(str, args)], capture_output=True,
                          text=True)


@pytest.mark.parametrize("fmt", ["g4", "g3", "mh", "packbits", "pcx", "pbm", "png"])
def test_encode_decode(tmp_path, letter, fmt):
    """encode writes what Pillow reads as the page; decode gives it back."""
    coded, png, pbm = tmp_path / "l.out", tmp_path / "l.png", tmp_path / "l.pbm"
    r = run("encode", "-f", fmt, "-r", "200x100", SAMPLES / "letter.pbm", coded)
    assert r.returncode == 0 and r.stderr == ""
    with Image.open(coded) as im:
        numpy.testing.assert_array_equal(numpy.asarray(im.convert("1")) == 0, letter)
        if fmt not in ("pbm",):
            assert tuple(round(v) for v in im.info["dpi"]) == (200, 100)
    assert run("decode", coded, png).returncode == 0
    with Image.open(png) as im:
        assert im.mode == "1"
        numpy.testing.assert_array_equal(numpy.asarray(im) == 0, letter)
    assert run("decode", coded, pbm).returncode == 0
    numpy.testing.assert_array_equal(load_pbm(pbm), letter)


def test_multi_page(tmp_path, letter):
    """A PBM of several images becomes a TIFF of as many pages and back,
    binary or plain."""
    pages = [letter[:400], text_page(1727, 90, 8), letter[1000:1100, :9]]
    pbm = tmp_path / "three.pbm"
    with open(pbm, "wb") as f:
        for i, p in enumerate(pages):
            rows, cols = p.shape
            if i == 1:  # plain, with a comment, 70 digits a line
                digits = "".join("01"[v] for v in p.ravel())
                f.write(b"P1\n# plain\n%d %d\n" % (cols, rows))
                f.write("\n".join(digits[j:j + 70] for j in range(0, len(digits), 70)).encode())
                f.write(b"\n")
            else:
                f.write(b"P4\n%d %d\n" % (cols, rows) + numpy.packbits(p, axis=1).tobytes())
    tif = tmp_path / "three.tif"
    assert run("encode", "-f", "g4", pbm, tif).returncode == 0
    with Image.open(tif) as im:
        assert im.n_frames == 3
    for i, p in enumerate(pages):
        numpy.testing.assert_array_equal(tarvex.tiff.imread(tif, key=i), p)
    back = tmp_path / "back.pbm"
    assert run("decode", tif, back).returncode == 0
    from tarvex.files import read_pbm

    for a, b in zip(read_pbm(back.read_bytes()), pages):
        numpy.testing.assert_array_equal(a, b)
    assert run("decode", tif, tmp_path / "x.png").returncode == 1  # PNG holds one


def test_png_kinds(tmp_path):
    page = text_page(300, 60, 4)
    grey = tmp_path / "grey.png"
    Image.fromarray(numpy.where(page == 1, 10, 240).astype(numpy.uint8)).save(grey)
    r = run("encode", grey, tmp_path / "g.tif")
    assert r.returncode == 1 and "threshold" in r.stderr
    assert not (tmp_path / "g.tif").exists()
    assert run("encode", "--threshold", "128", grey, tmp_path / "g.tif").returncode == 0
    numpy.testing.assert_array_equal(tarvex.tiff.imread(tmp_path / "g.tif"), page)


def test_failures_and_usage(tmp_path, letter):
    text = tmp_path / "notes.txt"
    text.write_text("not an image\n")
    r = run("decode", text, tmp_path / "x.png")
    assert r.returncode == 1 and "not a file format" in r.stderr
    assert run("decode").returncode == 64
    assert run("decode", SAMPLES / "letter.pbm", tmp_path / "x.gif").returncode == 64
    # a damaged G3 page: an error naming the file, or with --partial the
    # repaired lines named and status 2
    tif = tmp_path / "d.tif"
    tarvex.tiff.imwrite(tif, letter, compression="g3")
    data = bytearray(tif.read_bytes())
    data[5000:5040] = b"\xff" * 40
    tif.write_bytes(bytes(data))
    r = run("decode", tif, tmp_path / "d.png")
    assert r.returncode == 1 and "d.tif" in r.stderr and not (tmp_path / "d.png").exists()
    r = run("decode", "--partial", tif, tmp_path / "d.png")
    assert r.returncode == 2 and "repaired" in r.stderr
    assert run("version").stdout.strip() == tarvex.version()


def test_output_to_a_device(tmp_path):
    """Writing to a FIFO writes into it: renaming over it would put a file in
    its place (as /dev/null would become one)."""
    import os
    import threading

    from tarvex.files import write_atomic

    fifo = tmp_path / "pipe"
    os.mkfifo(fifo)
    got = []
    reader = threading.Thread(target=lambda: got.append(fifo.read_bytes()))
    reader.start()
    write_atomic(str(fifo), b"P4\n1 1\n\x80")
    reader.join(10)
    assert got == [b"P4\n1 1\n\x80"] and fifo.is_fifo()
