"""Bilevel TIFF pages as numpy arrays, through the file layer that the tarvex
tool reads and writes TIFF with: strips or tiles, classic TIFF or BigTIFF,
either FillOrder and photometric interpretation, Compression 1, 2, 3 (1D or
mixed), 4, 32771 and 32773.

Arrays hold one byte per pixel, 1 = black, whatever the file's
PhotometricInterpretation; several pages are a 3D array (pages, rows,
columns).  Compressions are named as tarvex names them ('g4', 'g3',
'g3-2d', 'mh' or 'rle', 'packbits'), by TIFF number (4), by tifffile's name
('CCITT_T6') or as a ``tifffile.COMPRESSION`` member.

>>> page = tarvex.tiff.imread("letter.tif")
"""

from __future__ import annotations

import operator
import os
from typing import Dict, Tuple

import numpy

from . import _files
from ._errors import TarvexError
from ._filelayer import _failure, _source, read, write

__all__ = ["imread", "imwrite", "decode_page", "COMPRESSIONS", "compression_name"]

# tarvex's names -> (file layer format, k, TIFF Compression)
COMPRESSIONS: Dict[str, Tuple[str, int, int]] = {
    "g4": ("g4", 0, 4),
    "g3": ("g3", 0, 3),
    "g3-2d": ("g3", 4, 3),
    "mh": ("mh", 0, 2),
    "rle": ("mh", 0, 2),
    "packbits": ("packbits", 0, 32773),
}
_TIFF = ("mh", "g3", "g4", "packbits")  # the file layer's names of a TIFF read
_NUMBERS = {4: "g4", 3: "g3", 2: "mh", 32773: "packbits"}
# Other libraries' names (tifffile's COMPRESSION members, imagecodecs' codecs,
# Pillow's compression names), lower case.
_ALIASES = {
    "ccitt_t6": "g4", "ccittfax4": "g4", "group4": "g4", "t6": "g4",
    "ccitt_t4": "g3", "ccittfax3": "g3", "group3": "g3", "t4": "g3",
    "ccittrle": "mh", "tiff_ccitt": "mh", "ccitt_rle": "mh",
}


def compression_name(compression) -> str:
    """tarvex's name for a compression given as a name, a TIFF number or a
    ``tifffile.COMPRESSION`` member.  Returns one of COMPRESSIONS' keys.
    Raises ValueError for one that tarvex does not write, TypeError for
    other types.

    >>> tarvex.tiff.compression_name(tifffile.COMPRESSION.CCITT_T6)
    'g4'
    """
    if isinstance(compression, str):
        name = compression.lower()
        if name in COMPRESSIONS:
            return name
        if name in _ALIASES:
            return _ALIASES[name]
        raise ValueError(f"compression {compression!r} is not written by tarvex (one of "
                         f"{', '.join(COMPRESSIONS)}, a TIFF number or tifffile's name)")
    if isinstance(compression, bool):
        raise TypeError("compression must be a name or a number, not bool")
    try:
        number = operator.index(compression)
    except TypeError:
        raise TypeError(f"compression must be a name or a number, not "
                        f"{type(compression).__name__}") from None
    if number not in _NUMBERS:
        raise ValueError(f"TIFF compression {number} is not written by tarvex (2, 3, 4 or 32773)")
    return _NUMBERS[number]


def _select(pages, key):
    if key is None:
        return pages
    if isinstance(key, slice):
        return pages[key]
    if isinstance(key, bool):
        raise TypeError("key must be an index, a slice or a sequence of indices")
    try:
        return [pages[operator.index(key)]]
    except TypeError:
        pass
    try:
        return [pages[operator.index(i)] for i in key]
    except TypeError:
        raise TypeError("key must be an index, a slice or a sequence of indices") from None


def _stack(images, key, name):
    if not images:
        raise ValueError(f"{name}: no pages selected")
    if len(images) == 1 and (key is None or not isinstance(key, (slice, list, tuple, range))):
        return images[0]
    if len({im.shape for im in images}) != 1:
        raise ValueError(f"{name}: pages differ in size; read them one at a time")
    return numpy.stack(images)


def imread(src, key=None) -> numpy.ndarray:
    """Reads the bilevel pages of a TIFF or BigTIFF file.

    src: a path, bytes or a binary file object.  key: a page index, a slice
    or a sequence of indices; None: every page.  Returns (rows, columns)
    uint8, 1 = black, for one page (an index, or a file of one page), else
    (pages, rows, columns).  Raises TarvexError naming the file for what the
    tool refuses (not a TIFF, not bilevel, damaged), IndexError for a page
    that is not there.

    >>> tarvex.tiff.imread("fax.tif", key=0).shape
    (2200, 1728)
    """
    what, name = _source(src)
    if key is None:
        # Every page: decoded straight into one array.
        try:
            fmt, stack = _files.read_stack(what, "")
        except (_files.FormatError, _files.OSFailure) as err:
            raise _failure(err, name) from None
        if fmt not in _TIFF:
            raise TarvexError(None, f"{name}: not a TIFF file" if name else "not a TIFF file")
        if stack is not None:
            return stack[0] if len(stack) == 1 else stack
    pages = read(what)
    if pages[0].info.format != "tiff":
        raise TarvexError(None, f"{name}: not a TIFF file" if name else "not a TIFF file")
    return _stack([p.image for p in _select(pages, key)], key, name or "TIFF")


def imwrite(dst, array, compression="g4", resolution=(204, 196), *,
            bigtiff: bool = False) -> None:
    """Writes a 2D (one page) or 3D (pages) array, nonzero = black, as a
    bilevel TIFF, byte for byte as ``tarvex encode -f FORMAT`` writes it:
    one strip per page, min-is-white.

    dst: a path (written under a temporary name and renamed) or a binary file
    object.  compression: 'g4', 'g3' (1D), 'g3-2d' (mixed, K 4), 'mh' (CCITT
    RLE, also 'rle') or 'packbits'; or a TIFF number, tifffile's name or a
    ``tifffile.COMPRESSION`` member.  resolution: dots per inch, (x, y) or
    one number.  bigtiff: BigTIFF even when classic TIFF would do.

    Returns None.  Raises ValueError for a compression tarvex does not write
    or an array that is not 2D or 3D, TypeError for bad argument types,
    TarvexError with the tool's message for what it refuses.

    >>> tarvex.tiff.imwrite("out.tif", page, compression=4)
    """
    fmt, k, _ = COMPRESSIONS[compression_name(compression)]
    array = numpy.asarray(array)
    if array.ndim not in (2, 3):
        raise ValueError(f"array must be 2D or 3D, not {array.ndim}D")
    if array.ndim == 3 and array.shape[0] == 0:
        raise ValueError("array holds no pages")
    write(dst, array, fmt, k=k or None, resolution=resolution, bigtiff=bigtiff)


def _tag(page, name, default):
    tag = page.tags.get(name)
    return default if tag is None else tag.value


def decode_page(page, *, partial: bool = False, damaged_rows=None) -> numpy.ndarray:
    """Decodes a ``tifffile.TiffPage`` that the caller already holds, from its
    tags and its raw strips or tiles (``dataoffsets``, ``databytecounts``),
    as imread decodes the same page.  Returns (rows, columns) uint8, 1 =
    black.  partial and damaged_rows as for ``tarvex.read``.  Raises
    TypeError for what is not a TiffPage, TarvexError naming the file and
    page for what the tool refuses (not bilevel, damaged data).

    >>> with tifffile.TiffFile("fax.tif") as tif:
    ...     image = tarvex.tiff.decode_page(tif.pages[0])
    """
    for attr in ("tags", "dataoffsets", "databytecounts", "parent"):
        if not hasattr(page, attr):
            raise TypeError(f"page must be a tifffile.TiffPage, not {type(page).__name__}")
    if damaged_rows is not None:
        damaged_rows = operator.index(damaged_rows)
    tags = {
        "width": int(page.imagewidth),
        "height": int(page.imagelength),
        "bitspersample": int(_tag(page, "BitsPerSample", 1)),
        "samplesperpixel": int(_tag(page, "SamplesPerPixel", 1)),
        "compression": int(_tag(page, "Compression", 1)),
        "photometric": int(_tag(page, "PhotometricInterpretation", 0)),
        "fillorder": int(_tag(page, "FillOrder", 1)),
        "t4options": int(_tag(page, "T4Options", 0)),
        "t6options": int(_tag(page, "T6Options", 0)),
        "tiled": bool(page.is_tiled),
        "rowsperstrip": int(_tag(page, "RowsPerStrip", 0)),
        "tilewidth": int(_tag(page, "TileWidth", 0)),
        "tilelength": int(_tag(page, "TileLength", 0)),
    }
    fh = page.parent.filehandle
    blocks = []
    for offset, count in zip(page.dataoffsets, page.databytecounts):
        if offset and count:
            fh.seek(offset)
            blocks.append(fh.read(count))
        else:
            blocks.append(b"")
    name = getattr(fh, "path", None) or getattr(fh, "name", None)
    try:
        _, pages = _files.read_tiff_page(tags, blocks, bool(partial),
                                         -1 if damaged_rows is None else damaged_rows)
    except (_files.FormatError, _files.OSFailure) as err:
        raise _failure(err, f"{name}, page {page.index}" if name else None) from None
    return pages[0][0]
