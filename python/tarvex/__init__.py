"""Bilevel images for numpy: files of every format the tarvex tool reads and
writes, and the codecs themselves (CCITT fax G3, G4, RLE; PackBits; PCX).

Files go through the same C++ file layer as the tool:

    pages = tarvex.read("scan.tif")          # [Page(image, info)], 1 = black
    tarvex.write("scan.pcx", pages[0], "pcx")
    tarvex.convert_file("scan.tif", "out", "g4")   # the tool's report row

The codec functions are named and shaped like imagecodecs' codecs:

    ccittfax4_decode(data, height, width) -> uint8 array, 1 = black
    ccittfax4_encode(array) -> bytes

and ``fax_decode``/``fax_encode`` take the PDF CCITTFaxDecode parameters.
Every call releases the GIL while the library works.  ``tarvex.tiff``
reads and writes TIFF pages, ``tarvex.batch`` converts trees on Dask.
"""

from __future__ import annotations

import operator as _operator
from dataclasses import dataclass as _dataclass
from typing import Optional as _Optional, Tuple as _Tuple

import numpy as _numpy

from . import _core
from ._errors import TarvexError
from ._filelayer import FORMATS, REPORT_COLUMNS, Page, PageInfo, convert_file, read, write

__version__ = _core.VERSION

# The library's result codes, by the names of tarvex.h (TARVEX_E_PARAM ...).
E_PARAM = _core.E_PARAM
E_WORK = _core.E_WORK
E_ROOM = _core.E_ROOM
E_DATA = _core.E_DATA

__all__ = [
    "read", "write", "convert_file", "Page", "PageInfo", "FORMATS", "REPORT_COLUMNS",
    "TarvexError", "FaxResult", "version", "__version__",
    "E_PARAM", "E_WORK", "E_ROOM", "E_DATA",
    "ccittrle_decode", "ccittrle_encode", "ccittrle_check",
    "ccittfax3_decode", "ccittfax3_encode", "ccittfax3_check",
    "ccittfax4_decode", "ccittfax4_encode", "ccittfax4_check",
    "packbits_decode", "packbits_encode", "packbits_check",
    "pcx_decode", "pcx_encode", "pcx_check",
    "fax_decode", "fax_encode",
]


def __dir__():
    return sorted(__all__ + ["tiff", "batch"])


FAX_WIDTH = 1728
MAX_WIDTH = 65535
_END = ("rows", "eob", "input", "damage")
_DAMAGE = {"white": _core.DAMAGE_WHITE, "copy": _core.DAMAGE_COPY, "stop": _core.DAMAGE_STOP}


@_dataclass(frozen=True)
class FaxResult:
    """How a fax image decoded.

    rows: rows produced; damaged_rows: rows repaired (TIFF BadFaxLines);
    damaged_run: longest run of consecutive repaired rows; first_damaged: the
    first repaired or failing row, -1 if none; end: why decoding stopped
    ('rows', 'eob', 'input' or 'damage'); bits: bits consumed, the end-of-block
    code included; damaged: the indices of the repaired rows.
    """

    rows: int
    damaged_rows: int
    damaged_run: int
    first_damaged: int
    end: str
    bits: int
    damaged: _Tuple[int, ...] = ()


def version() -> str:
    """Returns the library's version string, the one of the project's
    CMakeLists.txt (also ``tarvex.__version__``).  Takes no arguments and
    raises nothing.

    >>> tarvex.version()
    '0.1.0'
    """
    return _core.VERSION


# ---- argument checks ------------------------------------------------------


def _int(name, value, low, high):
    try:
        value = _operator.index(value)
    except TypeError:
        raise TypeError(f"{name} must be an integer, not {type(value).__name__}") from None
    if not low <= value <= high:
        raise ValueError(f"{name} must be in {low}..{high}, not {value}")
    return value


def _data(data):
    if isinstance(data, str) or not _has_buffer(data):
        raise TypeError(f"data must be bytes-like, not {type(data).__name__}")
    view = memoryview(data)
    if not view.c_contiguous:
        data = view.tobytes()
    if view.nbytes == 0:
        raise ValueError("data is empty")
    return data


def _has_buffer(obj):
    try:
        memoryview(obj)
    except TypeError:
        return False
    return True


def _out(out, height, width):
    """The checked output array (or None) and the image's height and width,
    taken from out where they are 0."""
    height = _int("height", height, 0, 2**31 - 1)
    width = _int("width", width, 0, MAX_WIDTH)
    if out is None:
        return None, height, width
    if not isinstance(out, _numpy.ndarray) or out.ndim != 2:
        return _check_out(out), height, width  # raises
    height = height or out.shape[0]
    width = width or out.shape[1]
    return _check_out(out, (height, width)), height, width


def _check_out(out, shape=None):
    if not isinstance(out, _numpy.ndarray):
        raise TypeError(f"out must be a numpy array, not {type(out).__name__}")
    if out.dtype not in (_numpy.uint8, _numpy.bool_):
        raise TypeError(f"out must be a uint8 array, not {out.dtype}")
    if out.ndim != 2:
        raise ValueError(f"out must be 2D, not {out.ndim}D")
    if shape is not None and out.shape != shape:
        raise ValueError(f"out has shape {out.shape}, expected {shape}")
    if not out.flags.writeable:
        raise ValueError("out is read-only")
    if ((out.shape[1] > 1 and out.strides[1] != 1)
            or (out.shape[0] > 1 and out.strides[0] < out.shape[1])):
        raise ValueError("out must have contiguous rows")
    if 0 in out.shape:
        raise ValueError(f"out is empty: shape {out.shape}")
    return out.view(_numpy.uint8)


def _pixels(data, name="data"):
    """A 2D uint8 view (rows contiguous) of a bool or uint8 image."""
    if not isinstance(data, _numpy.ndarray):
        data = _numpy.asarray(data)
    if data.dtype not in (_numpy.uint8, _numpy.bool_):
        raise TypeError(f"{name} must be a bool or uint8 array, not {data.dtype}")
    if data.ndim != 2:
        raise ValueError(f"{name} must be 2D (rows, columns), not {data.ndim}D")
    rows, cols = data.shape
    if rows == 0 or cols == 0:
        raise ValueError(f"{name} is empty: shape {data.shape}")
    if cols > MAX_WIDTH:
        raise ValueError(f"{name} is {cols} pixels wide; at most {MAX_WIDTH}")
    if data.strides[1] != 1 or data.strides[0] < cols:
        data = _numpy.ascontiguousarray(data)
    return data.view(_numpy.uint8)


def _fail(code, what, result=None):
    message = f"{what}: {_core.strerror(code)}"
    if result is not None and result.first_damaged >= 0:
        message += f" (row {result.first_damaged})"
    elif result is not None and code == _core.E_DATA:
        message += f" (after {result.rows} rows)"
    raise TarvexError(code, message, result)


def _result(t):
    rows, damaged_rows, run, first, end, bits, damaged = t
    return FaxResult(rows, damaged_rows, run, first, _END[end] if 0 <= end < 4 else str(end),
                     bits, tuple(damaged))


def _encoded(data, out):
    if out is None:
        return data
    view = memoryview(out).cast("B")
    if view.readonly:
        raise ValueError("out is read-only")
    if len(view) < len(data):
        raise ValueError(f"out holds {len(view)} bytes; the code takes {len(data)}")
    view[: len(data)] = data
    return view[: len(data)]


# ---- fax with TIFF parameters (imagecodecs names) ------------------------


def _tiff_decode(what, compression, options, data, height, width, out):
    data = _data(data)
    out, height, width = _out(out, height, width)
    given = width
    width = width or FAX_WIDTH
    st, k, flags = _core.params_tiff(compression, options, 1, 0, width, height)
    if st < 0:
        raise ValueError(f"{what}: options {options:#x} are not supported (uncompressed mode?)")
    if out is None and height:
        # A height beyond the rows the data holds: those rows stay white.
        # Decoding asks for no row count, so that they are not damage.
        out = _numpy.zeros((height, width), _numpy.uint8)
    st, arr, res = _core.fax_decode(data, 0, k, width, 0 if out is not None else height, flags,
                                    0, 0, out, False)
    if st < 0:
        result = _result(res)
        fits = _fitting_width(data, k, width, flags) if st == _core.E_DATA else None
        row = max(result.first_damaged, 0)
        if st == _core.E_DATA and _blank_before(data, k, width, flags, result):
            # Nothing but white rows (which code alike at every width) before
            # the failure: the width, not the data, is the likely fault.
            notes = ([] if given else ["width 0 means 1728: give the width"]) + \
                ([f"every row decodes at {fits} columns"] if fits else [])
            hint = f" ({'; '.join(notes)})" if notes else ""
            raise TarvexError(st, f"{what}: no row decodes at {width} columns (row {row}); is "
                              f"the width right?{hint}", result)
        if fits:
            raise TarvexError(st, f"{what}: damaged data at {width} columns (row {row}), but "
                              f"every row decodes at {fits} columns: is the width right?", result)
        _fail(st, what, result)
    return arr


# Page widths tried when data fails at the width given: the fax widths (A4,
# B4 and A3 at 8 and 16 dots a millimetre, and the narrow ones), then A4 and
# letter at 300 dpi.
_USUAL_WIDTHS = (1728, 2048, 2432, 3456, 4096, 4864, 1216, 864, 2480, 2550)


def _fitting_width(data, k, width, flags):
    """A usual page width other than width at which every row of the data
    decodes cleanly, or None."""
    for w in _USUAL_WIDTHS:
        if w != width and _core.fax_count(data, 0, k, w, 0, flags, 0, 0)[0] == 0:
            return w
    return None


def _blank_before(data, k, width, flags, result):
    """Whether every row before the failing one is white."""
    first = result.first_damaged if result.first_damaged >= 0 else result.rows
    if first == 0:
        return True
    st, arr, _ = _core.fax_decode(data, 0, k, width, 0, flags, -1, _core.DAMAGE_STOP, None, False)
    return st >= 0 and arr is not None and not arr[:first].any()


def _tiff_check(compression, options, data, height, width):
    data = _data(data)
    height = _int("height", height, 0, 2**31 - 1)
    width = _int("width", width, 0, MAX_WIDTH) or FAX_WIDTH
    st, k, flags = _core.params_tiff(compression, options, 1, 0, width, height)
    if st < 0:
        return False
    st, _ = _core.fax_count(data, 0, k, width, height, flags, 0, 0)
    return st == 0


_DECODE_DOC = """

    data: the coded bytes (any bytes-like object).  height: the rows to
    decode, 0 for every row in the data; rows asked beyond what the data
    holds come back white (0), as a TIFF reader leaves a short strip.
    width: the columns, 0 for 1728 (a fax page).  out: a writable 2D uint8
    array to fill instead of a new one (its shape gives height and width
    where they are 0).

    Returns a (height, width) uint8 array, 1 = a black run of the code:
    the function knows no PhotometricInterpretation, so for a MinIsBlack
    TIFF invert it (``1 - array``) to get 1 = black on the page.  Raises
    TarvexError for damaged data or a wrong width ("no row decodes at 1728
    columns (row 0); is the width right?", naming a usual page width at
    which every row decodes when there is one), TypeError or ValueError for
    bad arguments before any work.
"""


def ccittrle_decode(data, /, height=0, width=0, *, out=None):
    """Decodes CCITT RLE (TIFF Compression 2): rows of Modified Huffman code,
    each from a byte boundary."""
    return _tiff_decode("ccittrle_decode", 2, 0, data, height, width, out)


def ccittfax3_decode(data, /, height=0, width=0, *, t4options=0, out=None):
    """Decodes CCITT T.4 (TIFF Compression 3) with the TIFF T4Options bits
    (1: two-dimensional, 4: fill bits)."""
    t4options = _int("t4options", t4options, 0, 2**32 - 1)
    return _tiff_decode("ccittfax3_decode", 3, t4options, data, height, width, out)


def ccittfax4_decode(data, /, height=0, width=0, *, out=None):
    """Decodes CCITT T.6 / G4 (TIFF Compression 4)."""
    return _tiff_decode("ccittfax4_decode", 4, 0, data, height, width, out)


ccittrle_decode.__doc__ += _DECODE_DOC + """
    >>> tarvex.ccittrle_decode(tarvex.ccittrle_encode(page), *page.shape)
"""
ccittfax3_decode.__doc__ += _DECODE_DOC + """
    >>> tarvex.ccittfax3_decode(strip, 1100, 1728, t4options=5)
"""
ccittfax4_decode.__doc__ += _DECODE_DOC + """
    >>> tarvex.ccittfax4_decode(tarvex.ccittfax4_encode(page), *page.shape)
"""

_CHECK_DOC = """

    Arguments as for the decoder; nothing is painted.  Returns True when
    every row decodes cleanly (exactly height rows when height is given).
    Raises TypeError or ValueError for bad arguments only.
"""


def ccittrle_check(data, /, height=0, width=0):
    """Whether data decodes as CCITT RLE of this size without damage."""
    return _tiff_check(2, 0, data, height, width)


def ccittfax3_check(data, /, height=0, width=0, *, t4options=0):
    """Whether data decodes as T.4 of this size without damage."""
    return _tiff_check(3, _int("t4options", t4options, 0, 2**32 - 1), data, height, width)


def ccittfax4_check(data, /, height=0, width=0):
    """Whether data decodes as G4 of this size without damage."""
    return _tiff_check(4, 0, data, height, width)


ccittrle_check.__doc__ += _CHECK_DOC + """
    >>> tarvex.ccittrle_check(strip, 1100, 1728)
    True
"""
ccittfax3_check.__doc__ += _CHECK_DOC + """
    >>> tarvex.ccittfax3_check(strip, 1100, 1728, t4options=4)
    True
"""
ccittfax4_check.__doc__ += _CHECK_DOC + """
    >>> tarvex.ccittfax4_check(strip, 1100, 1728)
    True
"""


def _fax_encode(what, image, k, flags, out):
    image = _pixels(image)
    st, code = _core.fax_encode(image, k, image.shape[1], flags, False)
    if st < 0:
        _fail(st, what)
    return _encoded(code, out)


def ccittrle_encode(data, /, *, out=None):
    """Codes a 2D bool or uint8 image (nonzero = black) as CCITT RLE (TIFF
    Compression 2): each row's Modified Huffman code from a byte boundary.

    out: a writable buffer to hold the code instead of new bytes.  Returns
    the bytes (or a memoryview of out).  Raises TypeError or ValueError for
    an image that is not 2D bool/uint8 or is wider than 65,535 pixels, or an
    out too small.

    >>> strip = tarvex.ccittrle_encode(page)
    """
    return _fax_encode("ccittrle_encode", data, 0, _core.FAX_BYTEALIGN, out)


def ccittfax3_encode(data, /, *, t4options=0, k=4, out=None):
    """Codes a 2D image as T.4 with EOLs, as TIFF Compression 3 stores it (no
    RTC): one-dimensional, or with t4options bit 1 mixed with at most k - 1
    two-dimensional rows after each one-dimensional row; bit 4 adds fill bits
    so that every EOL ends on a byte boundary.

    data: a 2D bool or uint8 image, nonzero = black.  out: as for
    ccittrle_encode.  Returns the bytes.  Raises TypeError or ValueError for
    a bad image, t4options with bit 2 (uncompressed mode) or k < 1.

    >>> strip = tarvex.ccittfax3_encode(page, t4options=5, k=4)
    """
    t4options = _int("t4options", t4options, 0, 5)
    if t4options & 2:
        raise ValueError("ccittfax3_encode: uncompressed mode is not supported")
    k = _int("k", k, 1, 2**31 - 1) if t4options & 1 else 0
    flags = _core.FAX_EOL | (_core.FAX_FILLBITS if t4options & 4 else 0)
    return _fax_encode("ccittfax3_encode", data, k, flags, out)


def ccittfax4_encode(data, /, *, out=None):
    """Codes a 2D bool or uint8 image (nonzero = black) as G4 (T.6, TIFF
    Compression 4), ending with EOFB as libtiff ends its strips.

    out: as for ccittrle_encode.  Returns the bytes.  Raises TypeError or
    ValueError for a bad image or an out too small.

    >>> strip = tarvex.ccittfax4_encode(page)
    """
    return _fax_encode("ccittfax4_encode", data, -1, _core.FAX_EOB, out)


# ---- fax with PDF parameters ---------------------------------------------


def _pdf_flags(end_of_line, encoded_byte_align, end_of_block, black_is_1):
    return ((_core.FAX_EOL if end_of_line else 0)
            | (_core.FAX_BYTEALIGN if encoded_byte_align else 0)
            | (_core.FAX_EOB if end_of_block else 0)
            | (0 if black_is_1 else _core.FAX_BLACKIS0))


def fax_decode(data, /, *, k=0, columns=FAX_WIDTH, rows=0, end_of_line=False,
               encoded_byte_align=False, end_of_block=True, black_is_1=False,
               damaged_rows_before_error=0, on_damage="white", packed=False, out=None):
    """Decodes fax data with the PDF CCITTFaxDecode parameters.

    Returns (array, FaxResult).  The array holds one byte per pixel with the
    values BlackIs1 gives (black_is_1 False: 0 = black, 1 = white), or with
    packed=True rows of (columns + 7) // 8 bytes, 8 pixels a byte, most
    significant bit first.  rows 0: every row in the data.
    damaged_rows_before_error: consecutive damaged rows tolerated (-1: no
    limit); a tolerated row is repaired as on_damage says: 'white', 'copy'
    (the previous row if it was good, else white) or 'stop' (keep the rows
    before it).  out: a writable 2D uint8 array to fill.

    The FaxResult tells how decoding ended: rows decoded, repaired rows,
    and end ('rows', 'eob', 'input' when the data ran out, 'damage').  Rows
    asked (rows > 0) beyond what the data holds (it ends, or EOFB/RTC comes
    first) count as damaged rows, as PDF readers count them: within
    damaged_rows_before_error they are repaired as on_damage says, and
    result.end is 'eob' or 'input'; beyond it TarvexError says how many rows
    the data holds.  Raises TarvexError beyond the damage limit (its
    ``result`` says how far decoding got), TypeError or ValueError for bad
    arguments before any work.

    >>> image, result = tarvex.fax_decode(data, k=-1, columns=1728)
    """
    data = _data(data)
    k = _int("k", k, -(2**31), 2**31 - 1)
    columns = _int("columns", columns, 1, MAX_WIDTH)
    rows = _int("rows", rows, 0, 2**31 - 1)
    dbe = _int("damaged_rows_before_error", damaged_rows_before_error, -1, 2**31 - 1)
    if on_damage not in _DAMAGE:
        raise ValueError(f"on_damage must be one of {', '.join(_DAMAGE)}, not {on_damage!r}")
    packed = bool(packed)
    if out is not None:
        out = _check_out(out, (rows or out.shape[0], (columns + 7) // 8 if packed else columns))
    flags = _pdf_flags(end_of_line, encoded_byte_align, end_of_block, black_is_1)
    st, arr, res = _core.fax_decode(data, 0, k, columns, rows, flags, dbe, _DAMAGE[on_damage],
                                    out, packed)
    result = _result(res)
    if st < 0:
        held = _rows_held(data, k, columns, flags) if st == _core.E_DATA and rows else -1
        if 0 <= held == result.first_damaged < rows:
            raise TarvexError(st, f"fax_decode: the data holds {held} rows, not the {rows} "
                              f"asked (rows past its end are damaged rows: allow them with "
                              f"damaged_rows_before_error, or ask for rows=0)", result)
        _fail(st, "fax_decode", result)
    return arr, result


def _rows_held(data, k, columns, flags):
    """The rows that the data holds cleanly to its end (or EOFB/RTC), -1 if
    it does not decode cleanly."""
    st, res = _core.fax_count(data, 0, k, columns, 0, flags, 0, 0)
    return _result(res).rows if st == 0 else -1


def fax_encode(data, /, *, k=-1, columns=0, end_of_line=False, encoded_byte_align=False,
               end_of_block=True, black_is_1=False, fill_bits=False, packed=False, out=None):
    """Codes an image as fax data with the PDF CCITTFaxDecode parameters (k
    < 0: G4; 0: one-dimensional; > 0: mixed).  The pixels take the values
    BlackIs1 gives (black_is_1 False: 0 = black); with packed=True data holds
    rows of packed bytes and columns gives the width.  fill_bits: 0 bits
    before each EOL so that it ends on a byte boundary (TIFF T4Options bit
    2).  out: a writable buffer to hold the code.

    Returns the bytes.  Raises TarvexError for parameters the library
    refuses, TypeError or ValueError for a bad image or columns that differ
    from its width.

    >>> data = tarvex.fax_encode(page == 0, k=-1)   # BlackIs1 false: 0 = black
    """
    k = _int("k", k, -(2**31), 2**31 - 1)
    flags = _pdf_flags(end_of_line, encoded_byte_align, end_of_block, black_is_1)
    flags |= _core.FAX_FILLBITS if fill_bits else 0
    if packed:
        columns = _int("columns", columns, 1, MAX_WIDTH)
        data = _numpy.asarray(data)
        if data.dtype != _numpy.uint8 or data.ndim != 2:
            raise TypeError("packed data must be a 2D uint8 array")
        if data.shape[1] * 8 < columns or data.shape[0] == 0:
            raise ValueError(f"packed rows of {data.shape[1]} bytes cannot hold {columns} columns")
        if data.strides[1] != 1 or data.strides[0] < data.shape[1]:
            data = _numpy.ascontiguousarray(data)
    else:
        data = _pixels(data)
        if columns not in (0, data.shape[1]):
            raise ValueError(f"columns {columns} differs from the array's width {data.shape[1]}")
        columns = data.shape[1]
    st, code = _core.fax_encode(data, k, columns, flags, packed)
    if st < 0:
        _fail(st, "fax_encode")
    return _encoded(code, out)


# ---- byte codecs over rows -------------------------------------------------


def _bytes_decode(name, data, height, width, out):
    what = f"{name}_decode"
    data = _data(data)
    out, height, width = _out(out, height, width)
    if width == 0:
        raise ValueError(f"{what}: the width is needed (rows are not self-delimiting)")
    st, arr, rows = _core.bytes_decode(name, data, width, height, out, False)
    if st < 0:
        raise TarvexError(st, f"{what}: invalid or short data at row {rows}")
    return arr


def _bytes_encode(name, data, out):
    data = _pixels(data)
    st, code = _core.bytes_encode(name, data, data.shape[1], False)
    if st < 0:
        _fail(st, f"{name}_encode")
    return _encoded(code, out)


def _bytes_check(name, data, height, width):
    data = _data(data)
    height = _int("height", height, 0, 2**31 - 1)
    width = _int("width", width, 0, MAX_WIDTH)
    if width == 0:
        return None
    st, _, _ = _core.bytes_decode(name, data, width, height, None, True)
    return st == 0


def packbits_decode(data, /, height=0, width=0, *, out=None):
    """Decodes rows of TIFF PackBits records, (width + 7) // 8 bytes a row,
    into a (height, width) uint8 array, 1 = black; height 0: every row in the
    data, which must end on a row.  The width is required (rows are not
    self-delimiting).  out: a writable 2D uint8 array to fill.

    Returns the (height, width) array (out itself when given).  Raises
    TarvexError naming the first row that does not decode, TypeError or
    ValueError for bad arguments.

    >>> tarvex.packbits_decode(tarvex.packbits_encode(page), *page.shape)
    """
    return _bytes_decode("packbits", data, height, width, out)


def packbits_encode(data, /, *, out=None):
    """Codes a 2D bool or uint8 image (nonzero = black) as PackBits, one row
    after another (TIFF Compression 32773).  out: a writable buffer to hold
    the code.  Returns the bytes; raises TypeError or ValueError for a bad
    image.

    >>> strip = tarvex.packbits_encode(page)
    """
    return _bytes_encode("packbits", data, out)


def packbits_check(data, /, height=0, width=0):
    """Whether data decodes as height rows (0: rows to its end) of PackBits
    of this width.  Returns True or False, None without a width; raises
    TypeError or ValueError for bad arguments only.

    >>> tarvex.packbits_check(strip, 100, 1728)
    True
    """
    return _bytes_check("packbits", data, height, width)


def pcx_decode(data, /, height=0, width=0, *, out=None):
    """Decodes rows of PCX count-byte runs ((width + 7) // 8 bytes a row).
    Arguments as for packbits_decode; returns the (height, width) uint8
    array, 1 = black; raises TarvexError naming the first row that does not
    decode, TypeError or ValueError for bad arguments.

    >>> tarvex.pcx_decode(tarvex.pcx_encode(page), *page.shape)
    """
    return _bytes_decode("pcx", data, height, width, out)


def pcx_encode(data, /, *, out=None):
    """Codes a 2D bool or uint8 image (nonzero = black) as PCX count-byte
    runs, one row after another.  out: a writable buffer to hold the code.
    Returns the bytes; raises TypeError or ValueError for a bad image.

    >>> data = tarvex.pcx_encode(page)
    """
    return _bytes_encode("pcx", data, out)


def pcx_check(data, /, height=0, width=0):
    """Whether data decodes as height rows (0: rows to its end) of PCX runs
    of this width.  Returns True or False, None without a width; raises
    TypeError or ValueError for bad arguments only.

    >>> tarvex.pcx_check(data, 100, 1728)
    True
    """
    return _bytes_check("pcx", data, height, width)
