"""Speed of the Python package, in one run: ccittfax4_decode of G4 pages
against Pillow opening the same G4 TIFF from memory and converting it to a
numpy array, and the throughput of 8 threads decoding 8 pages at once
against one thread; then tarvex.tiff.imread of a G4 TIFF of 100 pages (one
page, --tiff-page, default the first given, over and over: imread gives the
pages of a file as one array, so they share a size) against Pillow reading
every page into numpy, and 8 threads each reading a file of its own against
one thread.  Prints Markdown tables; medians of REPS.

    /usr/bin/python3 bench/python_bench.py PAGE.pbm... [--reps N] [--tiff-pages 100]
                                           [--tiff-page PAGE.pbm]
"""
import argparse
import os
import shutil
import statistics
import tempfile
import threading
import time
from io import BytesIO

import numpy
from PIL import Image

import tarvex
import tarvex.tiff


def load(path):
    with Image.open(path) as im:
        return (numpy.asarray(im.convert("1")) == 0).astype(numpy.uint8)


def median_time(fn, reps):
    times = []
    for _ in range(reps):
        t = time.perf_counter()
        fn()
        times.append(time.perf_counter() - t)
    return statistics.median(times)


def threads_rate(call, inputs, nthreads, rounds):
    """Calls per second by nthreads threads, each calling call on its own
    input (inputs taken in turn) rounds times, all started together."""
    barrier = threading.Barrier(nthreads + 1)

    def work(arg):
        barrier.wait()
        for _ in range(rounds):
            call(arg)

    threads = [threading.Thread(target=work, args=(inputs[i % len(inputs)],))
               for i in range(nthreads)]
    for t in threads:
        t.start()
    barrier.wait()
    t0 = time.perf_counter()
    for t in threads:
        t.join()
    return nthreads * rounds / (time.perf_counter() - t0)


def pillow_read_all(path):
    """Every page of a TIFF as Pillow gives it, in numpy."""
    out = []
    with Image.open(path) as im:
        for i in range(im.n_frames):
            im.seek(i)
            out.append(numpy.asarray(im))
    return out


def tiff_table(page, npages, reps):
    work = tempfile.mkdtemp(prefix="tarvex-bench-")
    try:
        stack = [page] * npages
        paths = []
        for i in range(8):  # 8 different files: the pages shifted down by a few rows
            path = os.path.join(work, f"doc{i}.tif")
            tarvex.write(path, [numpy.roll(p, 3 * i, axis=0) for p in stack], "g4")
            paths.append(path)
        ours = pillow = None
        for _ in range(2):  # interleaved, the second round counts
            ours = median_time(lambda: tarvex.tiff.imread(paths[0]), reps)
            pillow = median_time(lambda: pillow_read_all(paths[0]), reps)
        got, want = tarvex.tiff.imread(paths[0]), pillow_read_all(paths[0])
        assert all(numpy.array_equal(g, w == 0) for g, w in zip(got, want))
        rounds = max(2, int(1.0 / ours))
        one = statistics.median(threads_rate(tarvex.tiff.imread, paths, 1, rounds) for _ in range(3))
        eight = statistics.median(threads_rate(tarvex.tiff.imread, paths, 8, rounds) for _ in range(3))
        print(f"\n| {npages}-page G4 TIFF, {page.shape[1]}x{page.shape[0]} | "
              f"tarvex.tiff.imread ms | Pillow, every page ms | ratio | "
              f"1 thread files/s | 8 threads files/s | scaling |")
        print("|---|---:|---:|---:|---:|---:|---:|")
        print(f"| {os.path.getsize(paths[0]) / 1e6:.1f} MB | {ours * 1e3:.1f} | "
              f"{pillow * 1e3:.1f} | {pillow / ours:.2f}x | {one:.2f} | {eight:.2f} | "
              f"{eight / one:.2f}x |")
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("pages", nargs="+")
    ap.add_argument("--reps", type=int, default=9)
    ap.add_argument("--tiff-pages", type=int, default=100)
    ap.add_argument("--tiff-page", help="the page of the TIFF (default: the first given)")
    args = ap.parse_args()
    print(f"tarvex {tarvex.version()}, numpy {numpy.__version__}, Pillow "
          f"{Image.__version__}, {os.cpu_count()} cores\n")
    print("| page | ccittfax4_decode ms | Pillow open+asarray ms | ratio | "
          "1 thread pages/s | 8 threads pages/s | scaling |")
    print("|---|---:|---:|---:|---:|---:|---:|")
    for path in args.pages:
        page = load(path)
        code = tarvex.ccittfax4_encode(page)
        buf = BytesIO()
        Image.fromarray(page == 0).save(buf, "TIFF", compression="group4")
        tiff = buf.getvalue()
        ours = pillow = None
        for _ in range(2):  # interleaved, the second round counts
            ours = median_time(lambda: tarvex.ccittfax4_decode(code, *page.shape), args.reps)
            pillow = median_time(lambda: numpy.asarray(Image.open(BytesIO(tiff))), args.reps)
        # 8 different pages: the page and 7 copies shifted down by a few rows
        codes = [tarvex.ccittfax4_encode(numpy.roll(page, 3 * i, axis=0)) for i in range(8)]
        rounds = max(4, int(0.5 / ours))
        decode = lambda c: tarvex.ccittfax4_decode(c, *page.shape)
        one = statistics.median(threads_rate(decode, codes, 1, rounds) for _ in range(3))
        eight = statistics.median(threads_rate(decode, codes, 8, rounds) for _ in range(3))
        print(f"| {os.path.splitext(os.path.basename(path))[0]} | {ours * 1e3:.2f} | "
              f"{pillow * 1e3:.2f} | {pillow / ours:.2f}x | {one:.0f} | {eight:.0f} | "
              f"{eight / one:.2f}x |")
    if args.tiff_pages:
        tiff_table(load(args.tiff_page or args.pages[0]), args.tiff_pages, max(3, args.reps // 3))


if __name__ == "__main__":
    main()
