# python -m tarvex runs the tool's own commands: the same output bytes,
# messages and exit statuses as the tarvex program for the same command line,
# standard input and output included.
import os
import subprocess
import sys

import pytest

from conftest import SAMPLES

needs_tool = pytest.mark.skipif(not os.environ.get("TARVEX_TOOL"), reason="no tarvex tool built")


def both(args, cwd, stdin=None):
    """(tool, python -m tarvex) results of one command line."""
    out = []
    for cmd in ([os.environ["TARVEX_TOOL"]], [sys.executable, "-m", "tarvex"]):
        out.append(subprocess.run(cmd + args, capture_output=True, cwd=cwd, input=stdin))
    return out


@needs_tool
@pytest.mark.parametrize("args", [
    ["encode", "-f", "g4", "-", "-"],
    ["encode", "-f", "g3", "-k", "4", "-r", "200x100", "-", "-"],
    ["encode", "-f", "png", "-", "-"],
    ["decode", "-", "-"],
    ["decode", "--plain", "-", "-"],
    ["encode", "-", "-"],                    # -f is required
    ["encode", "-f", "g4", "-k", "2", "-", "-"],  # -k with g4
    ["decode", "-f", "gif", "-", "-"],
    ["convert", "nowhere.tif", "out"],
    ["formats"], ["help", "convert"], ["stats", "-"], ["nonsense"], [],
])
def test_same_as_the_tool(tmp_path, args):
    page = (SAMPLES / "letter.pbm").read_bytes()
    if args[:1] == ["decode"]:
        page = subprocess.run([os.environ["TARVEX_TOOL"], "encode", "-f", "g4", "-", "-"],
                              input=page, capture_output=True, check=True).stdout
    if args[:1] == ["stats"]:
        pytest.skip("stats prints timings")
    t, p = both(args, tmp_path, page)
    assert (p.returncode, p.stdout, p.stderr) == (t.returncode, t.stdout, t.stderr)


def test_exit_statuses(tmp_path):
    run = lambda *a: subprocess.run([sys.executable, "-m", "tarvex", *map(str, a)],
                                    capture_output=True, cwd=tmp_path)
    assert run("encode", "-f", "g4", SAMPLES / "letter.pbm", "l.tif").returncode == 0
    assert run("decode", "l.tif", "l.png").returncode == 0
    (tmp_path / "notes.txt").write_text("text")
    r = run("decode", "notes.txt", "x.pbm")
    assert r.returncode == 1 and b"notes.txt: not a file format tarvex knows" in r.stderr
    assert not (tmp_path / "x.pbm").exists()
    assert run("decode", "--nonsense").returncode == 64
