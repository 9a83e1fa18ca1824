"""python -m tarvex.batch: a tree of image files converted into one format on
a dask.distributed cluster, as ``tarvex convert`` converts it.

    python -m tarvex.batch IN... OUTDIR [-f FORMAT] [-k K] [--partial]
        [--damaged-rows N] [--report FILE.csv] [--force] [--threshold T]
        [--bigtiff] [--page N] [--single] [-w WIDTH] [--scheduler ADDRESS]
        [--workers N] [--batch-size N]

The files are listed and converted by the tool's own code (the file layer's
listjobs and convertfile), so every output and every report row is the
tool's, byte for byte (the milliseconds aside).  The tasks carry a batch of
files each, sized from the file count and the workers, so that the
scheduler's cost per task stays small beside the work on small files.
Exit status: 0 done, 1 some file failed, 2 some file had repaired rows and
none failed, 64 wrong usage.

Without --scheduler the tasks run on a LocalCluster of this machine.  With
it, every worker must have this package installed and see the input and
output folders at the same paths (a shared file system).

>>> tarvex.batch.run(["scans"], "out", "g4", report="report.csv")
0
"""

from __future__ import annotations

import argparse
import math
import os
import sys
import time
from typing import Any, Dict, List, Optional, Sequence

from . import _files
from ._filelayer import FORMATS, REPORT_COLUMNS, _convert_options, report_row

__all__ = ["run", "main", "list_jobs", "convert_batch", "batches", "REPORT_COLUMNS"]


def list_jobs(inputs: Sequence[str], outdir: str, format: str = "g4") -> List[tuple]:
    """Lists the files to convert, as ``tarvex convert`` lists them.

    inputs: files and folders (walked in name order); outdir: the output
    folder; format: one of ``tarvex.FORMATS``.  Returns, in the tool's order,
    (input, output, src, dst, clash) tuples: input and output as the report
    names them, src and dst the absolute paths the workers open (their
    working folder is not ours), and clash the earlier input that writes the
    same output, if any.  Raises TypeError for paths that are not str.

    >>> tarvex.batch.list_jobs(["scans"], "out")[0][:2]
    ('scans/a.tif', 'out/a.tif')
    """
    jobs = []
    for inp, out, clash in _files.list_jobs([os.fspath(p) for p in inputs], os.fspath(outdir),
                                            format):
        jobs.append((inp, out, os.path.abspath(inp), os.path.abspath(out), clash))
    return jobs


def convert_batch(jobs: List[tuple], options: Dict[str, Any]) -> List[Dict[str, Any]]:
    """Converts a batch of jobs, one after another (a task's work, run on a
    worker): jobs as list_jobs gives them, options as ``_convert_options``
    makes them.  Returns the report rows, dicts with the layer's columns; a
    file that fails gives a row, it does not raise.

    >>> rows = tarvex.batch.convert_batch(jobs[:10], options)
    """
    return _files.convert(jobs, **options)


def batches(count: int, workers: int, size: Optional[int] = None) -> int:
    """Returns the files per task for count files on workers: size when
    given, else about four tasks per worker (so that the last ones to finish
    are short), never more than 1,000 files a task.  Raises nothing.

    >>> tarvex.batch.batches(5000, 8)
    157
    """
    if size:
        return max(1, size)
    return max(1, min(1000, math.ceil(count / max(1, 4 * workers))))


def _workers(client) -> int:
    try:
        return max(1, sum(client.nthreads().values()))
    except Exception:  # a client that cannot tell yet
        return 1


def run(inputs, outdir, format: str = "g4", *, scheduler: Optional[str] = None,
        report: Optional[str] = None, partial: bool = False, damaged_rows: Optional[int] = None,
        force: bool = False, threshold: Optional[int] = None, k: Optional[int] = None,
        bigtiff: bool = False, page: Optional[int] = None, single: bool = False,
        fax_width: Optional[int] = None, workers: Optional[int] = None,
        batch_size: Optional[int] = None,
        progress: bool = True, client=None, stream=None) -> int:
    """Converts every file given and every file under every folder given into
    outdir, as ``tarvex convert`` does, on a dask.distributed cluster: the
    client given, else the scheduler at ``scheduler``, else a LocalCluster of
    ``workers`` processes (default: one per core).  Failures and repairs are
    named on stream (default stderr), then the tool's summary line; report:
    the tool's CSV report.  Returns the tool's exit status (and 1, naming
    it, for what the tool refuses before any work: an outdir inside an input
    folder, an output that is its input, a report that cannot be made).
    Raises TypeError or ValueError for bad arguments, before any work.

    >>> tarvex.batch.run(["scans"], "out", "g4", report="report.csv")
    0
    """
    stream = sys.stderr if stream is None else stream
    if isinstance(inputs, (str, os.PathLike)):
        inputs = [inputs]
    options = _convert_options(format, k, partial, damaged_rows, threshold, force, bigtiff, page,
                               single, fax_width)
    # The tool's checks, before any work: an output folder inside an input
    # folder, an output that is its input, a report that cannot be made.
    # The output folder is made by the first file written into it.
    try:
        planned = _files.plan_batch([os.fspath(p) for p in inputs], os.fspath(outdir),
                                    options["format"], os.fspath(report) if report else "")
    except _files.OSFailure as e:
        print(f"tarvex: {e}", file=stream)
        return 1
    jobs = [(inp, out, os.path.abspath(inp), os.path.abspath(out), clash)
            for inp, out, clash in planned]
    t0 = time.perf_counter()
    cluster = None
    own = client is None
    if own:
        from distributed import Client, LocalCluster

        if scheduler:
            client = Client(scheduler)
        else:
            cluster = LocalCluster(n_workers=workers, processes=True, threads_per_worker=1,
                                   dashboard_address=":0")
            client = Client(cluster)
    try:
        size = batches(len(jobs), _workers(client), batch_size)
        chunks = [jobs[i:i + size] for i in range(0, len(jobs), size)]
        futures = client.map(convert_batch, chunks, options=options, pure=False)
        if progress and futures and sys.stdout.isatty():
            from distributed import progress as show

            show(futures)
            print(file=sys.stdout)
        rows = [row for part in client.gather(futures) for row in part]
    finally:
        if own:
            client.close()
            if cluster is not None:
                cluster.close()
    for r in rows:
        if r["result"] == "failed":
            print(f"tarvex: {r['input']}: {r['why']}", file=stream)
        for line in r["repairs"]:
            print(f"tarvex: {r['input']}: {line}", file=stream)
    print(_files.summary_line(rows, time.perf_counter() - t0), file=stream)
    if report:
        text = _files.report_header() + "".join(_files.report_line(r) for r in rows)
        try:
            with open(report, "w", newline="") as f:
                f.write(text)
        except OSError as e:
            print(f"tarvex: {report}: {e.strerror}", file=stream)
            return 1
    return _files.exit_status(rows)


def report_rows(rows: List[Dict[str, Any]]) -> List[Dict[str, Any]]:
    """The report's columns of each row."""
    return [report_row(r) for r in rows]


def main(argv=None) -> int:
    """Runs the command line (argv, default sys.argv[1:]): the options of
    ``python -m tarvex.batch --help``.  Returns the exit status, 64 for
    wrong usage; raises nothing of its own.

    >>> tarvex.batch.main(["scans", "out", "-f", "g4"])
    0
    """
    parser = argparse.ArgumentParser(
        prog="python -m tarvex.batch",
        description="Convert files and folders of files into OUTDIR on a dask.distributed "
        "cluster, as 'tarvex convert' does.")
    parser.add_argument("paths", nargs="+", metavar="IN... OUTDIR")
    parser.add_argument("-f", "--format", default="g4", choices=list(FORMATS))
    parser.add_argument("-k", type=int, metavar="K", help="g3 and fax: mixed lines")
    parser.add_argument("--partial", action="store_true",
                        help="repair damaged rows instead of failing the file")
    parser.add_argument("--damaged-rows", type=int, metavar="N",
                        help="repair up to N damaged rows in a row, fail the file beyond")
    parser.add_argument("--report", metavar="FILE.csv")
    parser.add_argument("--force", action="store_true",
                        help="convert again files whose output is newer than the input")
    parser.add_argument("--threshold", type=int, metavar="T",
                        help="grey or colour input: luminance below T (0-255) is black")
    parser.add_argument("--bigtiff", action="store_true")
    parser.add_argument("--page", type=int, metavar="N", help="convert page N (1-based) alone")
    parser.add_argument("--single", action="store_true",
                        help="PBM: several pages in one file rather than one a file")
    parser.add_argument("-w", type=int, metavar="WIDTH", dest="fax_width",
                        help="raw G3: the width of its lines (default 1728)")
    parser.add_argument("--scheduler", metavar="ADDRESS",
                        help="a running scheduler, e.g. tcp://host:8786 (default: a local "
                        "cluster of this machine)")
    parser.add_argument("--workers", type=int, help="local cluster: worker processes "
                        "(default: one per core)")
    parser.add_argument("--batch-size", type=int, metavar="N",
                        help="files per task (default: from the file count and the workers)")
    try:
        args = parser.parse_args(argv)
    except SystemExit as exit:
        return 64 if exit.code else 0
    if len(args.paths) < 2:
        print("tarvex: convert: expected IN... and OUTDIR", file=sys.stderr)
        return 64
    *inputs, outdir = args.paths
    try:
        return run(inputs, outdir, args.format, scheduler=args.scheduler, report=args.report,
                   partial=args.partial, damaged_rows=args.damaged_rows, force=args.force,
                   threshold=args.threshold, k=args.k, bigtiff=args.bigtiff,
                   page=args.page, single=args.single, fax_width=args.fax_width,
                   workers=args.workers, batch_size=args.batch_size)
    except (TypeError, ValueError) as e:
        print(f"tarvex: {e}", file=sys.stderr)
        return 64


if __name__ == "__main__":
    sys.exit(main())
