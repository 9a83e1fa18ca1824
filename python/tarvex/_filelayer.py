"""Whole files through the project's one file layer (the C++ library that the
tarvex tool runs on): read every page of a file, write pages in a format,
convert one file as ``tarvex convert`` does.  Every call releases the GIL
while the layer works."""

from __future__ import annotations

import operator
import os
from dataclasses import dataclass
from typing import Any, Dict, List, NamedTuple, Optional, Sequence, Tuple, Union

import numpy

from . import _files
from ._errors import TarvexError

__all__ = ["read", "write", "convert_file", "Page", "PageInfo", "FORMATS", "REPORT_COLUMNS"]

DEFAULT_RESOLUTION = (204.0, 196.0)
MAX_WIDTH = 65535

# name -> (description, readable, several pages, extension), in the tool's order
FORMATS: Dict[str, Tuple[str, bool, bool, str]] = {
    name: (desc, readable, multi, ext) for name, desc, readable, multi, ext in _files.formats()
}

REPORT_COLUMNS = ["input", "output", "pages", "width", "height", "bytes_in", "bytes_out",
                  "damaged_rows", "status", "milliseconds"]


@dataclass(frozen=True)
class PageInfo:
    """How a page was stored.

    format: the file's format ('tiff', 'pcx', 'png', 'pbm', 'fax', ...);
    compression: how the page's pixels were coded ('g4', 'g3', 'mh',
    'packbits', 'none', 'lzw', 'deflate', ... for TIFF, as ``tarvex info``
    names them; the format's name otherwise);
    resolution: (x, y) in dots per inch (204 x 196 where the file has none);
    damaged_rows: rows repaired or lost (TIFF BadFaxLines), damaged_run: the
    most of them in a row; damaged: the tool's message for each run of them,
    e.g. ``'lines 31 to 33: damaged coded line (repaired)'``.
    """

    format: str
    compression: str
    resolution: Tuple[float, float] = DEFAULT_RESOLUTION
    damaged_rows: int = 0
    damaged_run: int = 0
    damaged: Tuple[str, ...] = ()
    resolution_unit: str = "inch"


class Page(NamedTuple):
    """One page: ``image`` a (rows, columns) uint8 array, 1 = black, and its
    ``info``.  Unpacks as ``for image, info in tarvex.read(path)``."""

    image: numpy.ndarray
    info: PageInfo


def _failure(err: Exception, name: Optional[str]) -> TarvexError:
    text = str(err)
    return TarvexError(None, f"{name}: {text}" if name else text)


def _source(src):
    """(what _files.read takes, the name messages use)."""
    if isinstance(src, (str, os.PathLike)):
        path = os.fspath(src)
        if not isinstance(path, str):
            path = os.fsdecode(path)
        return path, ("(standard input)" if path == "-" else path)
    if hasattr(src, "read") and not isinstance(src, (bytes, bytearray, memoryview)):
        data = src.read()
        if not isinstance(data, (bytes, bytearray, memoryview)):
            raise TypeError(f"src must be opened in binary mode: read() gave "
                            f"{type(data).__name__}")
        name = getattr(src, "name", None)
        return bytes(data), (name if isinstance(name, str) else None)
    try:
        memoryview(src)
    except TypeError:
        raise TypeError(f"src must be a path, bytes or a binary file object, not "
                        f"{type(src).__name__}") from None
    return src, None


def _count(name, value, low, high, allow_none=True):
    if value is None and allow_none:
        return None
    if isinstance(value, bool):
        raise TypeError(f"{name} must be an integer, not bool")
    try:
        value = operator.index(value)
    except TypeError:
        raise TypeError(f"{name} must be an integer, not {type(value).__name__}") from None
    if not low <= value <= high:
        raise ValueError(f"{name} must be in {low}..{high}, not {value}")
    return value


def _format(name, writing):
    if not isinstance(name, str):
        raise TypeError(f"format must be a str, not {type(name).__name__}")
    if name not in FORMATS:
        raise ValueError(f"unknown format '{name}' (one of {', '.join(FORMATS)})")
    if not writing and not FORMATS[name][1]:
        raise ValueError(f"{FORMATS[name][0]}: tarvex has no decoder for this format")
    return name


def read(src, *, page: Optional[int] = None, partial: bool = False,
         damaged_rows: Optional[int] = None, threshold: Optional[int] = None,
         format: Optional[str] = None, fax_width: Optional[int] = None) -> List[Page]:
    """Reads every page of an image file, as ``tarvex decode`` does.

    src: a path (``'-'``: standard input), bytes or a binary file object.
    The format is found from the content (TIFF and BigTIFF of every
    compression the tool reads, in strips or tiles; PBM, PNG, PCX, raw G3);
    format= forces one, as the tool's ``-f``.  page: the index of the only
    page wanted (the list then holds that page).  partial: repair damaged
    fax rows and go on, as ``--partial``; damaged_rows: repair up to this
    many damaged rows in a row, as ``--damaged-rows``; threshold: grey or
    colour PNG is black below this luminance (0-255), else refused;
    fax_width: the width of a raw G3 file's lines (default 1728), as ``-w``.

    Returns a list of Page(image, info): image a (rows, columns) uint8
    array, 1 = black; info a PageInfo.  Raises TarvexError with the tool's
    message for anything the tool refuses (an unreadable or damaged file,
    a grey PNG without threshold), TypeError for arguments of the wrong type.

    >>> image, info = tarvex.read("letter.tif")[0]
    """
    what, name = _source(src)
    if page is not None:
        page = _count("page", page, -(2**31), 2**31 - 1)
    dr = _count("damaged_rows", damaged_rows, 0, 1000000)
    th = _count("threshold", threshold, 0, 255)
    fmt = "" if format is None else _format(format, False)
    fw = _count("fax_width", fax_width, 1, MAX_WIDTH)
    try:
        fmt_read, pages = _files.read(what, bool(partial), -1 if dr is None else dr,
                                      -1 if th is None else th, fmt, fw or 0)
    except (_files.FormatError, _files.OSFailure) as err:
        raise _failure(err, name) from None
    out = [Page(image, PageInfo(info["format"], info["compression"],
                                tuple(info["resolution"]), info["damaged_rows"],
                                info["damaged_run"],
                                tuple(d["message"] for d in info["damaged"])))
           for image, info in pages]
    if page is not None:
        try:
            return [out[page]]
        except IndexError:
            raise IndexError(f"page {page} of a file of {len(out)}") from None
    return out


def _resolution(value):
    if value is None:
        return None
    if isinstance(value, (int, float)) and not isinstance(value, bool):
        value = (value, value)
    try:
        x, y = (float(v) for v in value)
    except (TypeError, ValueError):
        raise TypeError("resolution must be a number or (x, y) in dots per inch") from None
    if not (0 < x < 1e5 and 0 < y < 1e5):
        raise ValueError(f"resolution must be positive and below 100000, not {value!r}")
    return (x, y)


def _image(a):
    a = numpy.asarray(a)
    if a.dtype not in (numpy.uint8, numpy.bool_):
        if not numpy.issubdtype(a.dtype, numpy.integer):
            raise TypeError(f"pages must be bool or uint8 arrays, not {a.dtype}")
        a = (a != 0).view(numpy.uint8)
    if a.ndim != 2:
        raise ValueError(f"a page must be 2D (rows, columns), not {a.ndim}D")
    if 0 in a.shape:
        raise ValueError(f"a page is empty: shape {a.shape}")
    if a.strides[1] != 1 or a.strides[0] < a.shape[1]:
        a = numpy.ascontiguousarray(a)
    return a.view(numpy.uint8)


def _pages(pages):
    """[(image, info or None)] from an array (2D or 3D), a Page, or a
    sequence of arrays and Pages."""
    if isinstance(pages, Page):
        return [(_image(pages.image), pages.info)]
    if isinstance(pages, numpy.ndarray):
        if pages.ndim == 3:
            return [(_image(p), None) for p in pages]
        return [(_image(pages), None)]
    if isinstance(pages, (str, bytes)) or not isinstance(pages, Sequence):
        raise TypeError(f"pages must be an array, a Page or a sequence of them, not "
                        f"{type(pages).__name__}")
    out = []
    for p in pages:
        if isinstance(p, Page):
            out.append((_image(p.image), p.info))
        else:
            out.append((_image(p), None))
    if not out:
        raise ValueError("no pages to write")
    return out


def write(dst, pages, format: str, *, k: Optional[int] = None,
          resolution: Union[None, float, Tuple[float, float]] = None,
          bigtiff: bool = False) -> Optional[bytes]:
    """Writes pages in a format, byte for byte as ``tarvex encode`` does.

    dst: a path (written under a temporary name and renamed: nothing partial
    is left; ``'-'``: standard output), a binary file object, or None to get
    the bytes back.  pages: a 2D array (nonzero = black), a 3D array of
    pages, a Page from read, or a sequence of arrays and Pages.  format: a
    name of ``tarvex.FORMATS`` ('g4', 'g3', 'mh', 'packbits': TIFF; 'pcx',
    'gem', 'msp', 'sun', 'fax', 'pbm', 'png', 'pdf').  k: g3 and fax only, mixed
    one- and two-dimensional lines as the tool's ``-k``.  resolution: dots
    per inch, a number or (x, y); default the Page's, else 204 x 196.  A
    Page's damaged rows go into the TIFF fax tags, as ``tarvex convert``
    writes them.  bigtiff: BigTIFF even when classic TIFF would do.  Several
    pages in PBM make one multi-image file (the tool's ``--single``).

    Returns the bytes when dst is None, else None.  Raises TarvexError with
    the tool's message (several pages for a one-page format, a page too wide
    for fax), TypeError or ValueError for bad arguments, before any work.

    >>> tarvex.write("letter.tif", image, "g4")
    """
    fmt = _format(format, True)
    kk = _count("k", k, 1, 1000000)
    if kk is not None and kk > 1 and fmt not in ("g3", "fax"):
        raise ValueError("-k applies to the g3 and fax formats only")
    res = _resolution(resolution)
    items = _pages(pages)
    arrays = [a for a, _ in items]
    resolutions = [res or (info.resolution if info else DEFAULT_RESOLUTION)
                   for _, info in items]
    damaged = [(info.damaged_rows, info.damaged_run) if info else (0, 0) for _, info in items]
    path = None
    if dst is not None and isinstance(dst, (str, os.PathLike)):
        path = os.fspath(dst)
    elif dst is not None and not hasattr(dst, "write"):
        raise TypeError(f"dst must be a path, a binary file object or None, not "
                        f"{type(dst).__name__}")
    try:
        data = _files.write(arrays, resolutions, damaged, fmt, kk or 0, bool(bigtiff), path)
    except (_files.FormatError, _files.OSFailure) as err:
        raise _failure(err, "(standard output)" if path == "-" else path) from None
    if dst is None:
        return data
    if path is None:
        dst.write(data)
    return None


def _convert_options(format, k, partial, damaged_rows, threshold, force, bigtiff, page=None,
                     single=False, fax_width=None):
    fmt = _format(format, True)
    kk = _count("k", k, 1, 1000000)
    if kk is not None and kk > 1 and fmt not in ("g3", "fax"):
        raise ValueError("-k applies to the g3 and fax formats only")
    dr = _count("damaged_rows", damaged_rows, 0, 1000000)
    th = _count("threshold", threshold, 0, 255)
    pg = _count("page", page, 1, 2**31 - 1)
    fw = _count("fax_width", fax_width, 1, MAX_WIDTH)
    return dict(format=fmt, k=kk or 0, bigtiff=bool(bigtiff), partial=bool(partial),
                damaged_rows=-1 if dr is None else dr, threshold=-1 if th is None else th,
                force=bool(force), page=pg or 0, single=bool(single), fax_width=fw or 0)


def report_row(row: Dict[str, Any]) -> Dict[str, Any]:
    """The report's columns of a row from the layer."""
    return {c: row[c] for c in REPORT_COLUMNS}


def convert_file(src, dst_dir, format: str = "g4", *, k: Optional[int] = None,
                 partial: bool = False, damaged_rows: Optional[int] = None,
                 threshold: Optional[int] = None, force: bool = False,
                 bigtiff: bool = False, page: Optional[int] = None, single: bool = False,
                 fax_width: Optional[int] = None) -> Dict[str, Any]:
    """Converts one file into dst_dir as ``tarvex convert`` does for a file
    given itself: the output is dst_dir/NAME with the format's extension
    (skipped when it is newer than src, unless force), written under a
    temporary name and renamed; a file that fails leaves no output.

    Options as read and write, and as the tool's convert: page (1-based)
    converts that page alone; several pages in a format of one image a file
    are written one to a file, NAME-001.EXT ..., and for PBM too unless
    single.  Returns the file's report row as a dict with
    the columns of ``tarvex convert --report``: input, output, pages, width,
    height, bytes_in, bytes_out, damaged_rows, status ('ok', 'repaired',
    'skipped' or 'failed: why'), milliseconds.  A file that fails gives a row
    (it does not raise); what the tool refuses before any work (an output
    that would be src itself, a dst_dir that is a file) raises TarvexError
    with its message; bad arguments raise TypeError or ValueError.

    >>> tarvex.convert_file("scan.tif", "out", "g4")["status"]
    'ok'
    """
    if not isinstance(src, (str, os.PathLike)) or not isinstance(dst_dir, (str, os.PathLike)):
        raise TypeError("src and dst_dir must be paths")
    opts = _convert_options(format, k, partial, damaged_rows, threshold, force, bigtiff, page,
                            single, fax_width)
    src, dst_dir = os.fspath(src), os.fspath(dst_dir)
    if os.path.isdir(src):
        raise ValueError(f"{src} is a folder: convert_file takes one file (see tarvex.batch)")
    # The tool's checks (an output that would be the input file); dst_dir is
    # made when the output is written.
    try:
        ((inp, out, clash),) = _files.plan_batch([src], dst_dir, opts["format"], "")
    except _files.OSFailure as err:
        raise _failure(err, None) from None
    (row,) = _files.convert([(inp, out, inp, out, clash)], **opts)
    return report_row(row)
