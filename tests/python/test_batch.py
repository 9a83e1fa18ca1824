# python -m tarvex.batch on a LocalCluster of two worker processes over a
# generated tree: outputs equal to one-file conversions, the report row by
# row, exit statuses, resuming, --force; and, when the tool is at hand
# (TARVEX_TOOL), the same report and pixels as `tarvex convert`.
import csv
import io
import os
import shutil
import subprocess
import sys
import time

import numpy
import pytest
from PIL import Image

import tarvex.tiff
from tarvex import batch
from tarvex.files import encode, read
from conftest import text_page


@pytest.fixture(scope="module")
def client():
    distributed = pytest.importorskip("distributed")
    cluster = distributed.LocalCluster(n_workers=2, processes=True, threads_per_worker=1,
                                       dashboard_address=None)
    c = distributed.Client(cluster)
    yield c
    c.close()
    cluster.close()


def make_tree(root):
    """Pages across folders in every input kind (TIFF of each compression,
    PBM, PNG, PCX written by Pillow), with a damaged G3 file, a
    grey PNG and a file that is not an image.  Returns {relative path:
    expected status}."""
    expect = {}
    kinds = ["g4", "g3", "rle", "packbits"]
    for i in range(24):
        folder = root / f"box{i % 3}" / f"folder{i % 2}"
        folder.mkdir(parents=True, exist_ok=True)
        page = text_page(300 + 7 * i, 40 + i, i)
        kind = i % 7
        if kind < 4:
            name = folder / f"p{i:02d}.tif"
            pages = page if i % 4 else numpy.stack([page, 1 - page])
            tarvex.tiff.imwrite(name, pages, compression=kinds[kind])
        elif kind == 4:
            name = folder / f"p{i:02d}.pbm"
            Image.fromarray(page == 0).save(name)
        elif kind == 5:
            name = folder / f"p{i:02d}.png"
            Image.fromarray(page == 0).save(name)
        else:
            name = folder / f"p{i:02d}.pcx"
            Image.fromarray(page == 0).save(name)
        expect[str(name.relative_to(root))] = "ok"
    bad = root / "box0" / "damaged.tif"
    tarvex.tiff.imwrite(bad, text_page(1728, 200, 99), compression="g3")
    data = bytearray(bad.read_bytes())
    data[3000:3030] = b"\xff" * 30
    bad.write_bytes(bytes(data))
    expect["box0/damaged.tif"] = "failed"
    grey = root / "box1" / "grey.png"
    Image.fromarray(numpy.full((20, 30), 128, numpy.uint8)).save(grey)
    expect["box1/grey.png"] = "failed"
    rgb = numpy.zeros((20, 30, 3), numpy.uint8)
    rgb[:, :15] = (200, 30, 30)
    Image.fromarray(rgb).save(root / "box1" / "colour.png")
    expect["box1/colour.png"] = "failed"
    two = Image.fromarray(page == 0).convert("P")  # a 1-bit palette: blue on yellow
    two.putpalette([250, 240, 20, 10, 10, 120])
    two.save(root / "box2" / "palette.png", bits=1)
    expect["box2/palette.png"] = "ok"
    # two images in one PBM, as netpbm writes them: the TIFF gets two pages
    one, other = root / "box2" / "a.pbm", root / "box2" / "b.pbm"
    Image.fromarray(page == 0).save(one)
    Image.fromarray(text_page(77, 20, 5) == 0).save(other)
    (root / "box2" / "two.pbm").write_bytes(one.read_bytes() + other.read_bytes())
    one.unlink()
    other.unlink()
    expect["box2/two.pbm"] = "ok"
    (root / "box2" / "notes.txt").write_text("not an image\n")
    expect["box2/notes.txt"] = "failed"
    return expect


def read_report(path):
    with open(path, newline="") as f:
        return list(csv.DictReader(f))


def test_batch_tree(tmp_path, client):
    src, out = tmp_path / "in", tmp_path / "out"
    expect = make_tree(src)
    report = tmp_path / "r.csv"
    err = io.StringIO()
    status = batch.run([str(src)], str(out), "g4", report=str(report), client=client,
                       progress=False, stream=err)
    assert status == 1
    rows = read_report(report)
    assert list(rows[0]) == batch.REPORT_COLUMNS
    assert [r["input"] for r in rows] == sorted(str(src / p) for p in expect)
    for r in rows:
        rel = os.path.relpath(r["input"], src)
        assert r["status"].split(":")[0] == expect[rel], r
        if expect[rel] == "failed":
            assert r["output"] == "" and r["bytes_out"] == "0"
            assert r["input"] in err.getvalue()
            assert not os.path.exists(os.path.splitext(out / rel)[0] + ".tif")
            continue
        assert r["output"] == os.path.splitext(str(out / rel))[0] + ".tif"
        one = encode("g4", read(r["input"]))  # the one-file conversion
        with open(r["output"], "rb") as f:
            assert f.read() == one
        d = read(r["input"])
        assert (int(r["pages"]), int(r["height"]), int(r["width"])) == \
            (len(d.pages), *d.pages[0].shape)
        assert int(r["bytes_in"]) == os.path.getsize(r["input"])
        assert int(r["bytes_out"]) == len(one)
    assert "damaged.tif" in err.getvalue() and "30 files" in err.getvalue()

    # a second run skips every output that is newer than its input
    err = io.StringIO()
    assert batch.run([str(src)], str(out), "g4", report=str(report), client=client,
                     progress=False, stream=err) == 1
    again = read_report(report)
    assert {r["status"] for r in again if not r["status"].startswith("failed")} == {"skipped"}
    # --force converts them again
    assert batch.run([str(src)], str(out), "g4", report=str(report), client=client,
                     progress=False, force=True, stream=io.StringIO()) == 1
    assert {r["status"] for r in read_report(report) if not r["status"].startswith("failed")} \
        == {"ok"}


def test_batch_partial_and_single_files(tmp_path, client):
    src, out = tmp_path / "in", tmp_path / "out"
    make_tree(src)
    bad = src / "box0" / "damaged.tif"
    report = tmp_path / "r.csv"
    status = batch.run([str(bad)], str(out), "png", report=str(report), partial=True,
                       client=client, progress=False, stream=io.StringIO())
    assert status == 2
    (row,) = read_report(report)
    assert row["status"] == "repaired" and int(row["damaged_rows"]) > 0
    assert row["output"] == str(out / "damaged.png")  # a file given lands at the top
    assert batch.run([str(src / "box1" / "grey.png")], str(out), "pbm", threshold=100,
                     client=client, progress=False, stream=io.StringIO()) == 0
    assert (out / "grey.pbm").exists()


def test_batch_command_line(tmp_path):
    """The module as a command, on its own LocalCluster."""
    src, out = tmp_path / "in", tmp_path / "out"
    make_tree(src)
    shutil.rmtree(src / "box1")
    shutil.rmtree(src / "box2")
    (src / "box0" / "damaged.tif").unlink()
    r = subprocess.run([sys.executable, "-m", "tarvex.batch", "in", "out", "-f", "g3",
                        "--workers", "2", "--report", "r.csv"],
                       capture_output=True, text=True, timeout=300, cwd=tmp_path)
    assert r.returncode == 0, r.stderr
    rows = read_report(tmp_path / "r.csv")
    assert len(rows) == 8 and {x["status"] for x in rows} == {"ok"}
    for x in rows:  # paths as given, relative here
        assert x["input"].startswith("in/") and x["output"].startswith("out/")
        assert (tmp_path / x["output"]).is_file()
    assert subprocess.run([sys.executable, "-m", "tarvex.batch", str(src)],
                          capture_output=True).returncode == 64


def tool_converts():
    tool = os.environ.get("TARVEX_TOOL")
    if not tool:
        return False
    try:
        r = subprocess.run([tool, "help", "convert"], capture_output=True, text=True)
    except OSError:
        return False
    return r.returncode == 0 and "usage: tarvex convert" in r.stdout + r.stderr


@pytest.mark.skipif(not tool_converts(), reason="no tarvex tool with convert at hand")
@pytest.mark.parametrize("fmt,partial", [("g4", False), ("pcx", False), ("pbm", False),
                                         ("pbm", True)])
def test_batch_like_tarvex_convert(tmp_path, client, fmt, partial):
    """The same report, messages included, and exit status as the tool; the
    same bytes where the package writes the container as the tool does (PCX,
    PBM), else the same pixels."""
    src = tmp_path / "in"
    make_tree(src)
    results = {}
    for who in ("tool", "batch"):
        out, report = tmp_path / f"out-{who}", tmp_path / f"{who}.csv"
        if who == "tool":
            st = subprocess.run([os.environ["TARVEX_TOOL"], "convert", "-f", fmt, "--report",
                                 str(report), str(src), str(out)] + ["--partial"] * partial,
                                capture_output=True).returncode
        else:
            st = batch.run([str(src)], str(out), fmt, report=str(report), client=client,
                           progress=False, partial=partial, stream=io.StringIO())
        results[who] = (st, out, read_report(report))
    (st_t, out_t, rows_t), (st_b, out_b, rows_b) = results["tool"], results["batch"]
    assert st_t == st_b == 1
    assert len(rows_t) == len(rows_b)
    for t, b in zip(rows_t, rows_b):
        for col in ("input", "pages", "width", "height", "bytes_in", "damaged_rows", "status"):
            assert t[col] == b[col], (col, t, b)
        assert bool(t["output"]) == bool(b["output"])
        if not t["output"]:
            continue
        assert os.path.relpath(t["output"], out_t) == os.path.relpath(b["output"], out_b)
        if fmt in ("pcx", "pbm"):
            with open(t["output"], "rb") as f, open(b["output"], "rb") as g:
                assert f.read() == g.read()
            assert t["bytes_out"] == b["bytes_out"]
        else:
            for x, y in zip(read(t["output"]).pages, read(b["output"]).pages):
                numpy.testing.assert_array_equal(x, y)
