# tarvex.tiff and the strip decoders against independent TIFF readers and
# writers: Pillow (libtiff) and tiffcp, pixel for pixel, both ways; strips,
# tiles and BigTIFF; paths, bytes and file objects; decode_page on the pages
# tifffile holds.
import io
import shutil
import subprocess

import numpy
import pytest
import tifffile
from PIL import Image

import tarvex
import tarvex.tiff
from conftest import odd_page, text_page

needs_tiffcp = pytest.mark.skipif(shutil.which("tiffcp") is None, reason="tiffcp missing")


def pillow_pages(path):
    """Every page as Pillow reads it, 1 = black."""
    out = []
    with Image.open(path) as im:
        for i in range(getattr(im, "n_frames", 1)):
            im.seek(i)
            out.append((numpy.asarray(im.convert("1")) == 0).astype(numpy.uint8))
    return out


def tiffcp(args, src, dst):
    r = subprocess.run(["tiffcp", *args, str(src), str(dst)], capture_output=True, text=True)
    assert r.returncode == 0 and "rror" not in r.stderr, r.stderr


@pytest.fixture(scope="module")
def page():
    return text_page(1727, 150, 11)


@pytest.fixture(scope="module")
def pillow_files(tmp_path_factory, page):
    """The page written by Pillow (min-is-black, as Pillow writes bilevel)."""
    folder = tmp_path_factory.mktemp("pillow")
    files = {}
    for c in ("raw", "group3", "group4", "packbits", "tiff_ccitt", "tiff_raw_16"):
        files[c] = folder / f"{c}.tif"
        Image.fromarray(page == 0).save(files[c], compression=c)
    return files


# tiffcp options -> what they exercise
TIFFCP_CASES = {
    "g3-1d": ["-c", "g3:1d"],
    "g3-2d": ["-c", "g3:2d"],
    "g3-2d-fill": ["-c", "g3:2d:fill"],
    "g3-fill-lsb2msb": ["-c", "g3:1d:fill", "-f", "lsb2msb"],
    "g4": ["-c", "g4"],
    "g4-strips": ["-c", "g4", "-r", "37"],
    "g4-lsb2msb": ["-c", "g4", "-f", "lsb2msb"],
    "g3-2d-strips": ["-c", "g3:2d", "-r", "16"],
    "packbits-strips": ["-c", "packbits", "-r", "10"],
    "none-lsb2msb": ["-c", "none", "-f", "lsb2msb"],
    "none": ["-c", "none"],
    "g4-tiled": ["-c", "g4", "-t", "-w", "256", "-l", "64"],
    "g3-2d-bigtiff": ["-c", "g3:2d", "-8"],
    "packbits-tiled-bigtiff": ["-c", "packbits", "-t", "-w", "128", "-l", "48", "-8"],
}


@pytest.mark.parametrize("compression", ["raw", "group3", "group4", "packbits", "tiff_ccitt",
                                         "tiff_raw_16"])
def test_imread_pillow_files(pillow_files, page, compression):
    path = pillow_files[compression]
    if compression != "tiff_raw_16":
        # libtiff 4.5 does not read back the Compression 32771 rows it
        # writes (a bad code word from row 6 on): only the writer is a peer.
        numpy.testing.assert_array_equal(pillow_pages(path)[0], page)
    numpy.testing.assert_array_equal(tarvex.tiff.imread(path), page)


@needs_tiffcp
@pytest.mark.parametrize("case", TIFFCP_CASES)
@pytest.mark.parametrize("photometric", ["min-is-black", "min-is-white"])
def test_imread_tiffcp_files(tmp_path, pillow_files, page, case, photometric):
    src = pillow_files["raw"]
    if photometric == "min-is-white":
        # The same picture stored the other way: tiffcp with -c none keeps
        # the bits, so the picture is inverted and the photometric flipped.
        src = tmp_path / "white.tif"
        tarvex.write(src, page, "packbits")
    out = tmp_path / "out.tif"
    tiffcp(TIFFCP_CASES[case], src, out)
    expect = pillow_pages(out)[0]
    numpy.testing.assert_array_equal(expect, page)
    numpy.testing.assert_array_equal(tarvex.tiff.imread(out), expect)
    data = out.read_bytes()
    numpy.testing.assert_array_equal(tarvex.tiff.imread(data), expect)
    numpy.testing.assert_array_equal(tarvex.tiff.imread(io.BytesIO(data)), expect)
    with tifffile.TiffFile(out) as tif:
        numpy.testing.assert_array_equal(tarvex.tiff.decode_page(tif.pages[0]), expect)


def strip_decoders(path):
    """(decode function, strip bytes, height, width) of a one-strip page."""
    with tifffile.TiffFile(path) as tif:
        p = tif.pages[0]
        assert len(p.dataoffsets) == 1
        tif.filehandle.seek(p.dataoffsets[0])
        data = tif.filehandle.read(p.databytecounts[0])
        c = int(p.compression)
        t4 = p.tags.get("T4Options")
        t4 = t4.value if t4 else 0
        black0 = int(p.photometric) == 1
    f = {2: tarvex.ccittrle_decode, 4: tarvex.ccittfax4_decode, 32773: tarvex.packbits_decode,
         3: lambda d, h, w: tarvex.ccittfax3_decode(d, h, w, t4options=t4)}[c]
    return f, data, int(p.imagelength), int(p.imagewidth), black0


@needs_tiffcp
@pytest.mark.parametrize("source", ["group3", "group4", "packbits", "tiff_ccitt",
                                    "g3-1d", "g3-2d", "g3-2d-fill", "g4", "packbits-strips"])
def test_strip_decoders_on_peer_files(tmp_path, pillow_files, page, source):
    """Every *_decode on the strips of files Pillow and tiffcp wrote gives
    Pillow's pixels."""
    if source in pillow_files:
        path = pillow_files[source]
    else:
        path = tmp_path / "out.tif"
        tiffcp(TIFFCP_CASES[source] + ["-r", "100000"], pillow_files["raw"], path)
    decode, data, h, w, inverted = strip_decoders(path)
    got = decode(data, h, w)
    if inverted:  # the decoders give bit values; a min-is-black file stores 0 for black
        got = 1 - got
    numpy.testing.assert_array_equal(got, pillow_pages(path)[0])


@pytest.mark.parametrize("compression", list(tarvex.tiff.COMPRESSIONS))
@pytest.mark.parametrize("width", [1, 9, 1727, 1728, 4097])
def test_imwrite_read_by_peers(tmp_path, compression, width):
    pages = numpy.stack([odd_page(width, s) for s in (1, 2, 3)])
    path = tmp_path / "w.tif"
    tarvex.tiff.imwrite(path, pages, compression=compression, resolution=(200, 100))
    got = pillow_pages(path)
    assert len(got) == 3
    for a, b in zip(got, pages):
        numpy.testing.assert_array_equal(a, b)
    numpy.testing.assert_array_equal(tarvex.tiff.imread(path), pages)
    numpy.testing.assert_array_equal(tarvex.tiff.imread(path, key=1), pages[1])
    with tifffile.TiffFile(path) as tif:
        assert len(tif.pages) == 3
        p = tif.pages[0]
        assert p.tags["XResolution"].value == (200, 1) and p.tags["YResolution"].value == (100, 1)
    if shutil.which("tiffcp"):
        plain = tmp_path / "plain.tif"
        tiffcp(["-c", "none"], path, plain)  # libtiff decodes every strip
        for a, b in zip(pillow_pages(plain), pages):
            numpy.testing.assert_array_equal(a, b)


@needs_tiffcp
def test_imread_multi_page(tmp_path, page, letter):
    a, b = tmp_path / "a.tif", tmp_path / "b.tif"
    tarvex.tiff.imwrite(a, letter[:150, :1727], compression="g3")
    tarvex.tiff.imwrite(b, page, compression="rle")
    both = tmp_path / "both.tif"
    subprocess.run(["tiffcp", "-c", "g4", str(a), str(b), str(both)], check=True)
    stack = tarvex.tiff.imread(both, key=[0, 1])
    expect = pillow_pages(both)
    assert stack.shape == (2, 150, 1727)
    for got, want in zip(stack, expect):
        numpy.testing.assert_array_equal(got, want)


def test_imread_damaged(tmp_path, page):
    path = tmp_path / "d.tif"
    tarvex.tiff.imwrite(path, page, compression="g4")
    data = bytearray(path.read_bytes())
    with tifffile.TiffFile(path) as tif:
        off, count = tif.pages[0].dataoffsets[0], tif.pages[0].databytecounts[0]
    data[off + count // 2: off + count // 2 + 4] = b"\x00\x00\x00\x00"
    path.write_bytes(bytes(data))
    with pytest.raises(tarvex.TarvexError, match="d.tif"):
        tarvex.tiff.imread(path)


def test_imread_truncated_names_the_file_and_prints_nothing(tmp_path, page, capfd):
    path = tmp_path / "t.tif"
    tarvex.tiff.imwrite(path, page)
    data = path.read_bytes()
    for cut in (12, len(data) // 2):
        path.write_bytes(data[:cut])
        with pytest.raises(tarvex.TarvexError, match=r"^.*t\.tif: .*(TIFF|ends early)"):
            tarvex.tiff.imread(path)
    assert capfd.readouterr() == ("", "")


@pytest.mark.parametrize("compression", ["g4", 4, "CCITT_T6", "ccitt_t6", tifffile.COMPRESSION.CCITT_T6,
                                         "g3", tifffile.COMPRESSION.CCITT_T4, "rle", 2,
                                         "packbits", 32773])
def test_imwrite_compression_names(tmp_path, page, compression):
    """Every way of naming a compression writes what tarvex's own name
    writes, to a path or a file object alike."""
    ours = tarvex.tiff.compression_name(compression)
    want = io.BytesIO()
    tarvex.tiff.imwrite(want, page, compression=ours)
    path = tmp_path / "c.tif"
    tarvex.tiff.imwrite(path, page, compression=compression)
    assert path.read_bytes() == want.getvalue()
    with tifffile.TiffFile(path) as tif:
        assert int(tif.pages[0].compression) == tarvex.tiff.COMPRESSIONS[ours][2]


def test_imwrite_bad_arguments(tmp_path):
    with pytest.raises(ValueError, match="compression"):
        tarvex.tiff.imwrite(tmp_path / "x.tif", numpy.zeros((2, 8), numpy.uint8),
                            compression="lzw")
    with pytest.raises(ValueError, match="2D or 3D"):
        tarvex.tiff.imwrite(tmp_path / "x.tif", numpy.zeros(8, numpy.uint8))
    with pytest.raises(TypeError, match="bool or uint8"):
        tarvex.tiff.imwrite(tmp_path / "x.tif", numpy.zeros((2, 8)))
    with pytest.raises(ValueError, match="not written"):
        tarvex.tiff.imwrite(tmp_path / "x.tif", numpy.zeros((2, 8), numpy.uint8), compression=5)
    with pytest.raises(TypeError):
        tarvex.tiff.imwrite(tmp_path / "x.tif", numpy.zeros((2, 8), numpy.uint8),
                            compression=4.0)
    assert not list(tmp_path.iterdir())
