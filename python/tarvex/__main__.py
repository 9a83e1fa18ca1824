"""python -m tarvex: the tarvex tool's decode and encode commands for the
formats this package reads and writes (bilevel TIFF, PCX, PNG, PBM).

    python -m tarvex decode [--partial] IN.tif OUT.png|OUT.pbm
    python -m tarvex encode [-f FORMAT] [-r DPI[xDPI]] [--threshold T] IN OUT
    python -m tarvex version

Exit status: 0 done, 1 failed, 2 decoded with repaired rows (--partial),
64 wrong usage.
"""

from __future__ import annotations

import argparse
import os
import sys

from . import TarvexError, version
from .files import DEFAULT_RESOLUTION, FORMATS, Decoded, FormatError, encode, read, write_atomic


class Progress:
    """A bar on stderr for files of several pages, only on a terminal."""

    def __init__(self, name, stream=sys.stderr):
        self.name = name
        self.stream = stream
        self.shown = False
        self.on = stream.isatty()

    def __call__(self, done, total):
        if not self.on or total < 2:
            return
        fill = done * 24 // total
        self.stream.write(f"\r\033[K{self.name}: [{'#' * fill}{'.' * (24 - fill)}] "
                          f"{done}/{total} pages")
        self.stream.flush()
        self.shown = True

    def end(self):
        if self.shown:
            self.stream.write("\n")
            self.shown = False


def _resolution(text):
    try:
        parts = [float(p) for p in text.lower().split("x")]
    except ValueError:
        raise argparse.ArgumentTypeError(f"not a resolution: {text!r}") from None
    if len(parts) == 1:
        parts *= 2
    if len(parts) != 2 or min(parts) <= 0:
        raise argparse.ArgumentTypeError(f"not a resolution: {text!r}")
    return tuple(parts)


def _threshold(text):
    value = int(text)
    if not 0 <= value <= 255:
        raise argparse.ArgumentTypeError("the threshold is 0-255")
    return value


def _format_of(path, default):
    ext = os.path.splitext(path)[1].lower()
    for name, (e, _) in FORMATS.items():
        if e == ext and name in ("pbm", "png"):
            return name
    return default


def main(argv=None) -> int:
    parser = argparse.ArgumentParser(prog="python -m tarvex",
                                     description="Bilevel images: fax TIFF, PNG and PBM.")
    sub = parser.add_subparsers(dest="command", required=True)
    d = sub.add_parser("decode", help="a TIFF, PCX, PNG or PBM to PNG or PBM")
    d.add_argument("--partial", action="store_true",
                   help="paint damaged rows white and name them instead of failing")
    d.add_argument("--threshold", type=_threshold, help="grey or colour input: luminance "
                   "below T is black")
    d.add_argument("input")
    d.add_argument("output", help="OUT.png or OUT.pbm (several pages: OUT.pbm only)")
    e = sub.add_parser("encode", help="a PNG, PBM, PCX or TIFF to FORMAT")
    e.add_argument("-f", "--format", default="g4", choices=list(FORMATS), help="default g4")
    e.add_argument("-r", "--resolution", type=_resolution,
                   help="XDPI[xYDPI] (default: the input's, else 204x196)")
    e.add_argument("--threshold", type=_threshold, help="grey or colour input: luminance "
                   "below T is black")
    e.add_argument("input")
    e.add_argument("output")
    sub.add_parser("version", help="the library's version")
    try:
        args = parser.parse_args(argv)
    except SystemExit as exit:
        return 64 if exit.code else 0

    if args.command == "version":
        print(version())
        return 0
    bar = Progress(args.input)
    try:
        img = read(args.input, partial=getattr(args, "partial", False),
                   threshold=args.threshold, progress=bar)
        bar.end()
        if args.command == "decode":
            fmt = _format_of(args.output, None)
            if fmt is None:
                print(f"tarvex: {args.output}: the output must end in .png or .pbm",
                      file=sys.stderr)
                return 64
        else:
            fmt = args.format
            if args.resolution:
                img = Decoded(img.pages, args.resolution, img.damaged, img.repairs)
        write_atomic(args.output, encode(fmt, img))
    except (TarvexError, FormatError, ValueError, OSError) as err:
        bar.end()
        text = err.strerror if isinstance(err, OSError) and err.strerror else str(err)
        name = getattr(err, "filename", None) or args.input
        if text.startswith(f"{name}:"):
            print(f"tarvex: {text}", file=sys.stderr)
        else:
            print(f"tarvex: {name}: {text}", file=sys.stderr)
        return 1
    for r in img.repairs:
        print(f"tarvex: {args.input}: {r}", file=sys.stderr)
    return 2 if img.damaged else 0


if __name__ == "__main__":
    sys.exit(main())
