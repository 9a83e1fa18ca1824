"""python -m tarvex.batch: a tree of image files converted into one format on
a dask.distributed cluster, one task per file.

    python -m tarvex.batch IN... OUTDIR -f FORMAT [--scheduler ADDRESS]
                           [--report FILE.csv] [--partial] [--force]

The conversion follows `tarvex convert`: every file given, and every file
under every folder given (walked in name order), is written into OUTDIR
under its path relative to that folder with the format's extension (a file
given itself lands at OUTDIR's top); an output newer than its input is
skipped unless --force; a file that fails is named and left without output;
the CSV report has one row per file.  Exit status: 0 done, 1 some file
failed, 2 some file had repaired rows (--partial) and none failed.

Without --scheduler the tasks run on a LocalCluster of this machine.  With
it, every worker must have this package installed and see the input and
output folders at the same paths (a shared file system).
"""

from __future__ import annotations

import argparse
import csv
import io
import os
import sys
import time
from dataclasses import asdict, dataclass
from pathlib import Path
from typing import List, Optional

from .files import FORMATS

REPORT_COLUMNS = ["input", "output", "pages", "width", "height", "bytes_in", "bytes_out",
                  "damaged_rows", "status", "milliseconds"]


@dataclass
class Job:
    input: str  # as the user named it (the report's)
    output: str
    clash: str = ""  # the earlier input that writes the same output
    # The same as absolute paths, which is what the workers open: their
    # working folder is not the client's.
    src: str = ""
    dst: str = ""
    # filled in by the task
    result: str = "failed"  # ok, repaired, skipped, failed
    why: str = ""
    pages: int = 0
    width: int = 0
    height: int = 0
    bytes_in: int = 0
    bytes_out: int = 0
    damaged: int = 0
    ms: float = 0.0
    repairs: tuple = ()

    @property
    def status(self):
        return f"failed: {self.why}" if self.result == "failed" else self.result


def _temp(name: str) -> bool:
    return name.startswith(".tarvex-")


def list_jobs(inputs: List[str], outdir: str, fmt: str) -> List[Job]:
    """Every file to convert, in order, with its output path."""
    ext = FORMATS[fmt][0]
    out = Path(outdir)
    jobs = []
    for given in inputs:
        root = Path(given)
        if not root.is_dir():
            jobs.append(Job(given, str((out / root.name).with_suffix(ext))))
            continue
        found = []
        for folder, dirs, files in os.walk(root):
            keep = []
            for d in dirs:
                p = Path(folder) / d
                try:
                    if out.exists() and os.path.samefile(p, out):
                        continue  # outputs written into an input folder
                except OSError:
                    pass
                keep.append(d)
            dirs[:] = keep
            for f in files:
                p = Path(folder) / f
                if p.is_file() and not _temp(f):
                    found.append(p)
        for p in sorted(found, key=lambda p: str(p)):
            jobs.append(Job(str(p), str((out / p.relative_to(root)).with_suffix(ext))))
    owner = {}
    for j in jobs:
        j.src, j.dst = os.path.abspath(j.input), os.path.abspath(j.output)
        if j.output in owner:
            j.clash = owner[j.output]
        else:
            owner[j.output] = j.input
    return jobs


def _newer(a: os.stat_result, b: os.stat_result) -> bool:
    return a.st_mtime_ns > b.st_mtime_ns


def convert_one(job: Job, fmt: str, partial: bool = False, force: bool = False,
                threshold: Optional[int] = None) -> Job:
    """Converts one file (runs on a worker); returns the job filled in."""
    from . import TarvexError
    from .files import FormatError, encode, read, write_atomic

    t0 = time.perf_counter()
    try:
        _convert(job, fmt, partial, force, threshold, read, encode, write_atomic)
    except MemoryError:
        job.result, job.why = "failed", "out of memory"
    except (TarvexError, FormatError, ValueError, OSError) as e:
        job.result = "failed"
        job.why = e.strerror if isinstance(e, OSError) and e.strerror else str(e)
        for name in (job.src, job.input):  # the report names the file already
            if job.why.startswith(f"{name}: ") or job.why.startswith(f"{name}, "):
                job.why = job.why[len(name) + 2:]
                break
    except Exception as e:  # a file the readers choke on must not stop the batch
        job.result, job.why = "failed", f"{type(e).__name__}: {e}"
    if job.result == "failed":
        try:
            os.unlink(job.dst)
        except OSError:
            pass
    job.ms = (time.perf_counter() - t0) * 1000
    return job


def _convert(job, fmt, partial, force, threshold, read, encode, write_atomic):
    if job.clash:
        job.why = f"same output {job.output} as {job.clash}"
        return
    try:
        st_in = os.stat(job.src)
    except OSError as e:
        job.why = f"cannot open: {e.strerror}"
        return
    job.bytes_in = st_in.st_size
    if not force:
        try:
            st_out = os.stat(job.dst)
        except OSError:
            st_out = None
        if st_out is not None and _newer(st_out, st_in):
            job.result = "skipped"
            job.bytes_out = st_out.st_size
            return
    d = read(job.src, partial=partial, threshold=threshold)
    job.pages = len(d.pages)
    job.height, job.width = d.pages[0].shape
    data = encode(fmt, d)
    job.damaged = d.damaged
    job.repairs = tuple(d.repairs)
    parent = os.path.dirname(job.dst)
    if parent:
        os.makedirs(parent, exist_ok=True)
    write_atomic(job.dst, data)
    job.bytes_out = len(data)
    job.result = "repaired" if d.damaged else "ok"


def report_csv(jobs: List[Job]) -> str:
    buf = io.StringIO()
    w = csv.writer(buf, lineterminator="\n")
    w.writerow(REPORT_COLUMNS)
    for j in jobs:
        failed = j.result == "failed"
        w.writerow([j.input, "" if failed else j.output, j.pages, j.width, j.height, j.bytes_in,
                    0 if failed else j.bytes_out, j.damaged, j.status, f"{j.ms:.1f}"])
    return buf.getvalue()


def _duration(s: float) -> str:
    t = int(round(s))
    return f"{t // 3600}:{t // 60 % 60:02d}:{t % 60:02d}" if t >= 3600 else f"{t // 60}:{t % 60:02d}"


def summary(jobs: List[Job], seconds: float) -> str:
    failed = sum(j.result == "failed" for j in jobs)
    skipped = sum(j.result == "skipped" for j in jobs)
    done = [j for j in jobs if j.result in ("ok", "repaired")]
    pages = sum(j.pages for j in done)
    bin_ = sum(j.bytes_in for j in done)
    bout = sum(j.bytes_out for j in done)
    damaged = sum(j.damaged for j in jobs)
    ratio = f"{bout / bin_:.3f}" if bin_ else "-"
    return (f"tarvex: {len(jobs)} files ({len(jobs) - failed - skipped} converted, {skipped} "
            f"skipped, {failed} failed), {pages} pages, {bin_ / 1e6:.1f} MB in, "
            f"{bout / 1e6:.1f} MB out, ratio {ratio}, {damaged} damaged rows, {failed} failures, "
            f"{_duration(seconds)}")


def exit_status(jobs: List[Job]) -> int:
    if any(j.result == "failed" for j in jobs):
        return 1
    return 2 if any(j.result == "repaired" for j in jobs) else 0


def run(inputs, outdir, fmt="g4", scheduler=None, report=None, partial=False, force=False,
        threshold=None, workers=None, progress=True, client=None, stream=sys.stderr) -> int:
    """Converts on a cluster; returns the exit status.  client: an existing
    distributed.Client to use instead of connecting or starting one."""
    from distributed import Client, LocalCluster

    if fmt not in FORMATS:
        raise ValueError(f"format must be one of {', '.join(FORMATS)}, not {fmt!r}")
    os.makedirs(outdir, exist_ok=True)
    jobs = list_jobs(list(inputs), outdir, fmt)
    t0 = time.perf_counter()
    cluster = None
    own = client is None
    if own:
        if scheduler:
            client = Client(scheduler)
        else:
            cluster = LocalCluster(n_workers=workers, processes=True, threads_per_worker=1,
                                   dashboard_address=None)
            client = Client(cluster)
    try:
        futures = client.map(convert_one, jobs, fmt=fmt, partial=partial, force=force,
                             threshold=threshold, pure=False)
        if progress and futures and sys.stdout.isatty():
            from distributed import progress as show

            show(futures)
            if hasattr(stream, "isatty") and stream.isatty():
                stream.write("\n")
        done = client.gather(futures)
    finally:
        if own:
            client.close()
            if cluster is not None:
                cluster.close()
    for j in done:
        if j.result == "failed":
            print(f"tarvex: {j.input}: {j.why}", file=stream)
        for r in j.repairs:
            print(f"tarvex: {j.input}: {r}", file=stream)
    print(summary(done, time.perf_counter() - t0), file=stream)
    if report:
        try:
            with open(report, "w", newline="") as f:
                f.write(report_csv(done))
        except OSError as e:
            print(f"tarvex: {report}: {e.strerror}", file=stream)
            return 1
    return exit_status(done)


def main(argv=None) -> int:
    parser = argparse.ArgumentParser(
        prog="python -m tarvex.batch",
        description="Convert a tree of bilevel image files on a dask.distributed cluster.")
    parser.add_argument("paths", nargs="+", metavar="IN... OUTDIR")
    parser.add_argument("-f", "--format", default="g4", choices=list(FORMATS))
    parser.add_argument("--scheduler", metavar="ADDRESS",
                        help="a running scheduler, e.g. tcp://host:8786 (default: a local "
                        "cluster of this machine)")
    parser.add_argument("--workers", type=int, help="local cluster: worker processes "
                        "(default: one per core)")
    parser.add_argument("--report", metavar="FILE.csv")
    parser.add_argument("--partial", action="store_true",
                        help="repair damaged rows instead of failing the file")
    parser.add_argument("--force", action="store_true",
                        help="convert again files whose output is newer than the input")
    parser.add_argument("--threshold", type=int, metavar="T",
                        help="grey or colour input: luminance below T (0-255) is black")
    try:
        args = parser.parse_args(argv)
    except SystemExit as exit:
        return 64 if exit.code else 0
    if len(args.paths) < 2:
        print("tarvex: give at least one input and the output folder", file=sys.stderr)
        return 64
    *inputs, outdir = args.paths
    return run(inputs, outdir, args.format, args.scheduler, args.report, args.partial,
               args.force, args.threshold, args.workers)


if __name__ == "__main__":
    sys.exit(main())
