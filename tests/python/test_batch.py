# tarvex.batch on a LocalCluster of two worker processes against `tarvex
# convert` on the same generated tree (every input kind, nested folders, a
# damaged file, a grey PNG, a non-image): byte-identical outputs and the same
# report rows (the milliseconds aside) and exit status, for two output
# formats; then resuming, --force and the command line.
import csv
import io
import os
import re
import subprocess
import sys

import pytest

from tarvex import batch
from conftest import make_tree, tool


@pytest.fixture(scope="module")
def client():
    distributed = pytest.importorskip("distributed")
    cluster = distributed.LocalCluster(n_workers=2, processes=True, threads_per_worker=1,
                                       dashboard_address=":0")
    c = distributed.Client(cluster)
    yield c
    c.close()
    cluster.close()


@pytest.fixture(scope="module")
def tree(tmp_path_factory):
    root = tmp_path_factory.mktemp("tree")
    return root / "in", make_tree(root / "in")


def rows_of(path):
    with open(path, newline="") as f:
        rows = list(csv.DictReader(f))
    for r in rows:
        r.pop("milliseconds")
    return rows


def files_under(folder):
    """Each file's bytes; a PDF's /ID, new for every file written (qpdf
    makes it from the clock), left out."""
    def data(p):
        d = p.read_bytes()
        return re.sub(rb"/ID \[<[0-9a-f]{32}><[0-9a-f]{32}>\]", b"/ID []", d) \
            if p.suffix == ".pdf" else d
    return {str(p.relative_to(folder)): data(p)
            for p in sorted(folder.rglob("*")) if p.is_file()}


@pytest.mark.parametrize("fmt,opts", [("g4", []), ("pcx", ["--partial"]), ("pdf", []),
                                      ("g3", ["-k", "4", "--partial"])])
def test_batch_is_tarvex_convert(tmp_path, tree, client, fmt, opts):
    src, expect = tree
    out_t, out_b = tmp_path / "tool", tmp_path / "batch"
    r = tool("convert", "-f", fmt, *opts, "--report", tmp_path / "t.csv", src, out_t)
    st = batch.run([str(src)], str(out_b), fmt, report=str(tmp_path / "b.csv"), client=client,
                   partial="--partial" in opts, k=4 if "-k" in opts else None, progress=False,
                   batch_size=3, stream=io.StringIO())
    assert st == r.returncode == 1
    t, b = rows_of(tmp_path / "t.csv"), rows_of(tmp_path / "b.csv")
    for rows, out in ((t, out_t), (b, out_b)):  # the output folders' names apart
        for row in rows:
            for col in ("output", "status"):
                row[col] = row[col].replace(str(out), "OUT")
    assert b == t
    assert len(t) == len(expect)
    assert files_under(out_b) == files_under(out_t)


def test_batch_resumes_and_forces(tmp_path, tree, client):
    src, _ = tree
    out, report = tmp_path / "out", tmp_path / "r.csv"
    run = lambda **kw: batch.run([str(src / "a")], str(out), "g4", report=str(report),
                                 client=client, progress=False, stream=io.StringIO(), **kw)
    assert run() == 0
    assert {r["status"] for r in rows_of(report)} == {"ok"}
    assert run() == 0
    assert {r["status"] for r in rows_of(report)} == {"skipped"}
    assert run(force=True) == 0
    assert {r["status"] for r in rows_of(report)} == {"ok"}


# (inputs, outdir, report) under tmp_path: refused before any work.
REFUSED = [
    (["in"], "in/out", None),          # the output folder inside an input folder
    (["in"], "in", None),              # the input folder itself
    (["in/a.pbm"], "in", None),        # the output would be the input file
    (["in"], "out", "no/dir/r.csv"),   # a report that cannot be made
]


@pytest.mark.parametrize("inputs,outdir,report", REFUSED)
def test_batch_refuses_as_the_tool(tmp_path, monkeypatch, client, inputs, outdir, report):
    """The tool's checks of a batch, made before any file is converted: the
    same message and status, and nothing written."""
    (tmp_path / "in").mkdir()
    (tmp_path / "in" / "a.pbm").write_bytes(b"P1\n2 1\n1 0\n")
    monkeypatch.chdir(tmp_path)
    before = files_under(tmp_path)
    rep = ["--report", report] if report else []
    r = tool("convert", "-f", "pbm", *rep, *inputs, outdir)
    err = io.StringIO()
    st = batch.run(inputs, outdir, "pbm", report=report, client=client, progress=False,
                   stream=err)
    assert st == r.returncode == 1
    assert err.getvalue() == r.stderr.decode()
    assert files_under(tmp_path) == before and not (tmp_path / "out").exists()


def test_batch_of_nothing_makes_no_folder(tmp_path, client):
    st = batch.run([str(tmp_path / "missing")], str(tmp_path / "out"), "g4", client=client,
                   progress=False, stream=io.StringIO())
    assert st == 1 and not (tmp_path / "out").exists()


def test_batch_command_line(tmp_path, tree):
    """The module as a command, on its own LocalCluster, with relative paths."""
    src, _ = tree
    (tmp_path / "in").symlink_to(src / "a")
    r = subprocess.run([sys.executable, "-m", "tarvex.batch", "in", "out", "-f", "png",
                        "--workers", "2", "--report", "r.csv"],
                       capture_output=True, text=True, timeout=300, cwd=tmp_path)
    assert r.returncode == 0, r.stderr
    rows = rows_of(tmp_path / "r.csv")
    assert rows and {x["status"] for x in rows} == {"ok"}
    for x in rows:  # paths as given, relative here
        assert x["input"].startswith("in/") and x["output"].startswith("out/")
        assert (tmp_path / x["output"]).is_file()
    assert subprocess.run([sys.executable, "-m", "tarvex.batch", str(src)],
                          capture_output=True).returncode == 64
