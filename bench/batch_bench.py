"""Speed of tarvex.batch, in one run: a tree of one-page G3 fax files (the
sample letter at 204x196 and 204x98, in folders of 100) converted to G4 by
tarvex.batch on a LocalCluster of 8 worker processes (one thread each), on a
LocalCluster of one worker, and by `tarvex convert --jobs 8` over the same
tree.  Cluster start-up is timed apart from the conversion; each conversion
is the best of REPS runs, the three interleaved (--force, so every file is
converted each time).
Prints a Markdown table.

    /usr/bin/python3 bench/batch_bench.py [--files 5000] [--reps 3] [--tool build/tools/tarvex]
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import tarvex
from tarvex import batch

ROOT = Path(__file__).resolve().parents[1]


def make_tree(folder, files):
    page = tarvex.read(ROOT / "samples" / "letter.pbm")[0].image
    coded = [tarvex.write(None, page, "g3", resolution=(204, 196)),
             tarvex.write(None, page[::2], "g3", resolution=(204, 98))]
    for i in range(files):
        d = folder / f"{i // 100:03d}"
        d.mkdir(parents=True, exist_ok=True)
        (d / f"page{i:05d}.tif").write_bytes(coded[i % 2])


def timed(fn):
    t = time.perf_counter()
    status = fn()
    seconds = time.perf_counter() - t
    assert status == 0, status
    return seconds


def start_cluster(workers):
    from distributed import Client, LocalCluster

    t = time.perf_counter()
    cluster = LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                           dashboard_address=":0")
    client = Client(cluster)
    client.wait_for_workers(workers)
    return cluster, client, time.perf_counter() - t


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--files", type=int, default=5000)
    ap.add_argument("--reps", type=int, default=3)
    ap.add_argument("--workers", type=int, default=8)
    ap.add_argument("--tool", help="the tarvex program (default: python -m tarvex)")
    args = ap.parse_args()
    tool = [args.tool] if args.tool else [sys.executable, "-m", "tarvex"]
    work = Path(tempfile.mkdtemp(prefix="tarvex-batch-bench-"))
    try:
        src = work / "in"
        make_tree(src, args.files)
        n = args.files
        jobs = args.workers
        many_cluster, many_client, start8 = start_cluster(args.workers)
        one_cluster, one_client, start1 = start_cluster(1)
        devnull = open(os.devnull, "w")
        runs = {
            "convert": lambda: subprocess.run(
                tool + ["convert", "-f", "g4", "--force", "--jobs", str(jobs), str(src),
                        str(work / "tool")], stderr=subprocess.DEVNULL).returncode,
            "many": lambda: batch.run([str(src)], str(work / "many"), "g4", force=True,
                                      client=many_client, progress=False, stream=devnull),
            "one": lambda: batch.run([str(src)], str(work / "one"), "g4", force=True,
                                     client=one_client, progress=False, stream=devnull),
        }
        times = {name: [] for name in runs}
        try:
            for _ in range(args.reps):  # interleaved: the machine may be shared
                for name, fn in runs.items():
                    times[name].append(timed(fn))
        finally:
            for c in (many_client, many_cluster, one_client, one_cluster):
                c.close()
        convert, many, one = (min(times[k]) for k in ("convert", "many", "one"))
        rows = [
            (f"`tarvex convert --jobs {jobs}`", "", convert, ""),
            (f"tarvex.batch, LocalCluster {args.workers} workers", f"{start8:.2f}", many,
             f"{one / many:.2f}x one worker; {many / convert:.2f}x convert's time"),
            ("tarvex.batch, LocalCluster 1 worker", f"{start1:.2f}", one, ""),
        ]
        print(f"tarvex {tarvex.__version__}, {n} one-page G3 files to G4, {os.cpu_count()} "
              f"cores, best of {args.reps}\n")
        print("| run | cluster start s | seconds | files/s | |")
        print("|---|---:|---:|---:|---|")
        for name, start, s, note in rows:
            print(f"| {name} | {start} | {s:.2f} | {n / s:,.0f} | {note} |")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
