# tarvex.read, tarvex.write and tarvex.convert_file against the tool on the
# same files: the same pixels as `tarvex decode`, the same bytes as `tarvex
# encode`, the same report row as `tarvex convert`; bytes and file objects
# as paths; the tool's messages for what it refuses, and nothing left behind.
import csv
import io

import numpy
import pytest

import tarvex
from conftest import make_tree, read_p4, text_page, tool


@pytest.fixture(scope="module")
def tree(tmp_path_factory):
    root = tmp_path_factory.mktemp("tree")
    return root, make_tree(root)


def test_read_equals_tool_decode(tree, tmp_path):
    root, expect = tree
    for rel, status in expect.items():
        path = root / rel
        if status != "ok":
            continue
        out = tmp_path / "back.pbm"
        r = tool("decode", "--single", path, out)
        assert r.returncode == 0, (rel, r.stderr)
        want = read_p4(out.read_bytes())
        pages = tarvex.read(path)
        assert len(pages) == len(want), rel
        for (image, info), w in zip(pages, want):
            assert image.dtype == numpy.uint8
            numpy.testing.assert_array_equal(image, w, err_msg=rel)
        data = path.read_bytes()
        for other in (tarvex.read(data), tarvex.read(io.BytesIO(data)),
                      tarvex.read(memoryview(data))):
            assert [p.info for p in other] == [p.info for p in pages]
            for a, b in zip(other, pages):
                numpy.testing.assert_array_equal(a.image, b.image)
        if len(pages) > 1:
            (last,) = tarvex.read(path, page=-1)
            numpy.testing.assert_array_equal(last.image, want[-1])


@pytest.mark.parametrize("name,format,compression", [
    ("a/g4-strips.tif", "tiff", "g4"), ("a/g3-2d-lsb2msb.tif", "tiff", "g3"),
    ("a/rle.tif", "tiff", "mh"), ("a/packbits-tiled.tif", "tiff", "packbits"),
    ("a/b/src.tif", "tiff", "none"), ("c/page.pcx", "pcx", "pcx"), ("c/raw.g3", "fax", "fax"),
    ("c/page.png", "png", "png"), ("c/pair.pbm", "pbm", "pbm"), ("c/page.img", "gem", "gem"),
    ("c/page.msp", "msp", "msp"), ("c/page.ras", "sun", "sun"), ("c/doc.pdf", "pdf", "pdf")])
def test_page_info(tree, name, format, compression):
    root, expect = tree
    if name not in expect:
        pytest.skip("tiffcp missing")
    info = tarvex.read(root / name)[0].info
    assert (info.format, info.compression) == (format, compression)
    assert info.damaged_rows == 0 and info.damaged == ()


def test_damaged_rows_reported_as_the_tool_does(tree, tmp_path):
    root, _ = tree
    path = root / "c" / "damaged.tif"
    r = tool("decode", "--partial", path, tmp_path / "x.pbm")
    assert r.returncode == 2
    (page,) = tarvex.read(path, partial=True)
    assert page.info.damaged_rows > 0
    assert [f"tarvex: {path}: {m}" for m in page.info.damaged] == \
        r.stderr.decode().splitlines()
    numpy.testing.assert_array_equal(page.image, read_p4((tmp_path / "x.pbm").read_bytes())[0])


# format, tool options, write() keywords
WRITE_CASES = [(f, [], {}) for f in ("g4", "g3", "mh", "packbits", "pcx", "gem", "msp", "sun",
                                     "fax", "pbm", "png")] + [
    ("g3", ["-k", "4"], {"k": 4}), ("fax", ["-k", "2"], {"k": 2}),
    ("g4", ["-r", "300x150"], {"resolution": (300, 150)}), ("png", ["-r", "100"],
                                                             {"resolution": 100}),
    ("g4", ["--bigtiff"], {"bigtiff": True})]


@pytest.mark.parametrize("format,opts,kw", WRITE_CASES)
def test_write_equals_tool_encode(tmp_path, format, opts, kw):
    pages = [text_page(1728, 120, 3)]
    if tarvex.FORMATS[format][2]:  # several pages
        pages.append(text_page(99, 30, 4))
    pbm = tmp_path / "in.pbm"
    tarvex.write(pbm, pages, "pbm")
    out = tmp_path / "tool.out"
    single = ["--single"] if format == "pbm" else []
    r = tool("encode", "-f", format, *opts, *single, pbm, out)
    assert r.returncode == 0, r.stderr
    want = out.read_bytes()
    assert tarvex.write(None, pages, format, **kw) == want
    f = io.BytesIO()
    tarvex.write(f, pages, format, **kw)
    assert f.getvalue() == want
    tarvex.write(tmp_path / "py.out", pages, format, **kw)
    assert (tmp_path / "py.out").read_bytes() == want


def test_refusals_carry_the_tools_message(tree, tmp_path):
    root, _ = tree
    for path, args in [(root / "c" / "grey.png", {}), (root / "c" / "notes.txt", {}),
                       (tmp_path / "missing.tif", {}), (root / "c" / "damaged.tif", {})]:
        r = tool("decode", path, tmp_path / "x.pbm")
        assert r.returncode == 1
        with pytest.raises(tarvex.TarvexError) as e:
            tarvex.read(path, **args)
        assert f"tarvex: {e.value}" == r.stderr.decode().strip()
    (image, _), = tarvex.read(root / "c" / "grey.png", threshold=128)
    assert image.any()
    # a one-page format refuses two pages, and nothing is left behind
    pages = [text_page(64, 8, 1)] * 2
    with pytest.raises(tarvex.TarvexError, match="pcx holds one image; the input has 2"):
        tarvex.write(tmp_path / "two.pcx", pages, "pcx")
    assert not (tmp_path / "two.pcx").exists()
    assert not [p for p in tmp_path.iterdir() if p.name.startswith(".tarvex-")]


@pytest.mark.parametrize("call,error", [
    (lambda: tarvex.read(12), TypeError),
    (lambda: tarvex.read(io.StringIO("P1")), TypeError),
    (lambda: tarvex.read(b"P4", threshold="x"), TypeError),
    (lambda: tarvex.read(b"P4", threshold=300), ValueError),
    (lambda: tarvex.read(b"P4", format="gif"), ValueError),
    (lambda: tarvex.write(None, numpy.zeros((4, 4)), "g4"), TypeError),
    (lambda: tarvex.write(None, numpy.zeros((4, 4), bool), 4), TypeError),
    (lambda: tarvex.write(None, numpy.zeros((4, 4), bool), "jpeg"), ValueError),
    (lambda: tarvex.write(None, numpy.zeros((4, 4), bool), "g4", k=4), ValueError),
    (lambda: tarvex.write(12, numpy.zeros((4, 4), bool), "g4"), TypeError),
    (lambda: tarvex.convert_file(b"x", ".", "g4"), TypeError),
])
def test_bad_arguments(call, error):
    with pytest.raises(error):
        call()


def test_convert_file_row_equals_the_tools(tree, tmp_path):
    root, _ = tree
    for name, opts, kw in [("c/page.pcx", [], {}), ("c/damaged.tif", [], {}),
                           ("c/damaged.tif", ["--partial"], {"partial": True}),
                           ("c/pair.pbm", ["-f", "g3", "-k", "2"], {"format": "g3", "k": 2})]:
        src = root / name
        report = tmp_path / "r.csv"
        r = tool("convert", *opts, "--report", report, src, tmp_path / "tool")
        with open(report, newline="") as f:
            (want,) = list(csv.DictReader(f))
        row = tarvex.convert_file(src, tmp_path / "py", **kw)
        assert list(row) == tarvex.REPORT_COLUMNS
        got = {k: str(v) for k, v in row.items()}
        for k in ("input", "output", "milliseconds"):
            got.pop(k), want.pop(k)
        assert got == want, name
        assert r.returncode == {"ok": 0, "repaired": 2}.get(row["status"], 1)
        if row["output"]:
            with open(row["output"], "rb") as f:
                assert f.read() == (tmp_path / "tool" / (src.stem + ".tif")).read_bytes()
    again = tarvex.convert_file(root / "c" / "page.pcx", tmp_path / "py")
    assert again["status"] == "skipped"
    # Refused as the tool refuses it, before any work: the output would be
    # the input; a failed file leaves no output folder behind.
    pbm = tmp_path / "in" / "a.pbm"
    pbm.parent.mkdir()
    pbm.write_bytes(b"P1\n2 1\n1 0\n")
    with pytest.raises(tarvex.TarvexError, match="the output would be the input file"):
        tarvex.convert_file(pbm, pbm.parent, "pbm", force=True)
    assert pbm.read_bytes() == b"P1\n2 1\n1 0\n"
    failed = tarvex.convert_file(root / "c" / "damaged.tif", tmp_path / "none")
    assert failed["status"].startswith("failed") and not (tmp_path / "none").exists()


def test_compression_named_as_the_tool_names_it(tmp_path):
    # A page libtiff codes itself (LZW, Deflate): read's info and `tarvex
    # info --json` give the same name.
    import json

    from PIL import Image

    page = text_page(64, 20, 5)
    for pillow, name in (("tiff_lzw", "lzw"), ("tiff_adobe_deflate", "deflate")):
        path = tmp_path / f"{name}.tif"
        Image.fromarray(page == 0).save(path, compression=pillow)
        (got,) = tarvex.read(path)
        r = tool("info", "--json", path)
        assert r.returncode == 0, r.stderr
        assert got.info.compression == name == json.loads(r.stdout)[0]["pages"][0]["compression"]
        numpy.testing.assert_array_equal(got.image, page)
