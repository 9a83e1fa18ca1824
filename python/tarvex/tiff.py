"""Bilevel TIFF pages as numpy arrays: tifffile reads the container (page
tags, strip offsets and byte counts) and the library decodes the strips;
writing lays out a baseline TIFF around strips the library codes.

Arrays hold one byte per pixel, 1 = black, whatever the file's
PhotometricInterpretation; several pages are a 3D array (pages, rows,
columns).
"""

from __future__ import annotations

import os
import struct
from typing import Iterable, Optional, Sequence, Union

import numpy

from . import _core, _pixels, _fail, _result, TarvexError, MAX_WIDTH

__all__ = ["imread", "imwrite", "COMPRESSIONS"]

# Compression name -> (TIFF Compression, T4Options or None, k, library flags)
COMPRESSIONS = {
    "rle": (2, None, 0, _core.FAX_BYTEALIGN),
    "g3": (3, 0, 0, _core.FAX_EOL),
    "g3-2d": (3, 1, 4, _core.FAX_EOL),
    "g4": (4, None, -1, _core.FAX_EOB),
    "packbits": (32773, None, None, 0),
}
_FAX = (2, 3, 4, 32771)
_BYTES = {32773: "packbits", 1: None}


def _tag(page, name, default):
    tag = page.tags.get(name)
    return default if tag is None else tag.value


def _pages(tif, key):
    pages = list(tif.pages)
    if key is None:
        return pages
    if isinstance(key, int):
        return [pages[key]]
    if isinstance(key, slice):
        return pages[key]
    return [pages[i] for i in key]


class _Lost(Exception):
    """Rows of a strip that could not be decoded (without partial)."""

    def __init__(self, row, what):
        super().__init__(what)
        self.row = row
        self.what = what


def _record(lost, first, last, what, repaired):
    """Adds rows first..last to the list, merged with the run just before
    when it is the same damage."""
    if lost and lost[-1][1] + 1 == first and lost[-1][2:] == (what, repaired):
        lost[-1] = (lost[-1][0], last, what, repaired)
    else:
        lost.append((first, last, what, repaired))


def _decode_strip(page, data, width, rows, out, where, partial):
    """Decodes one strip into out.  Returns the damage, as (first, last,
    what, repaired) rows of the strip: with partial, fax rows repaired by the
    copy rule and the rows lost after the decoder stopped (painted white);
    without, the first damaged row raises _Lost."""
    compression = int(_tag(page, "Compression", 1))
    fillorder = int(_tag(page, "FillOrder", 1))
    photometric = int(_tag(page, "PhotometricInterpretation", 0))
    lost = []
    if compression in _FAX:
        tag = "T6Options" if compression == 4 else "T4Options"
        options = int(_tag(page, tag, 0))
        # Code runs are bit values, as libtiff has it: in a min-is-black
        # file the "white" runs are the black pixels, so the decoder paints
        # them as 1 (BlackIs0) and the array keeps 1 = black.
        st, k, flags = _core.params_tiff(compression, options, fillorder, photometric, width,
                                         rows)
        if st < 0:
            raise TarvexError(st, f"{where}: Compression {compression} with options "
                              f"{options:#x} cannot be decoded")
        st, _, res = _core.fax_decode(data, 0, k, width, rows, flags, -1 if partial else 0,
                                      _core.DAMAGE_COPY, out, False)
        if st == _core.E_PARAM or st == -3:
            _fail(st, where, _result(res))
        result = _result(res)
        done = max(0, min(result.rows, rows)) if st >= 0 else 0
        if st < 0 and result.end == "damage" and not partial:
            raise _Lost(max(result.first_damaged, 0), "damaged coded line")
        damaged = set(result.damaged) if st >= 0 else set()
        for first, last in _runs(sorted(r for r in damaged if r < done)):
            _record(lost, first, last, "damaged coded line", True)
        if done < rows:
            what = "lost after a damaged line" if result.end == "damage" else \
                "coded data ends early"
            if st < 0 and result.end == "damage":
                what = "damaged coded line"
            if not partial:
                raise _Lost(done, what)
            _record(lost, done, rows - 1, what, False)
        if photometric == 1:
            # Painted white means white in the picture, whichever bit that is.
            for r in damaged:
                if r == 0 or r - 1 in damaged:
                    out[r] = 0
            out[done:] = 0
        return lost
    if compression not in _BYTES:
        raise TarvexError(_core.E_PARAM, f"{where}: Compression {compression} is not bilevel "
                          "fax, PackBits or none")
    if fillorder == 2:
        data = _core.reverse_bits(data)
    good = rows
    if compression == 1:
        rowbytes = (width + 7) // 8
        good = min(rows, len(data) // rowbytes)
        packed = numpy.frombuffer(data, numpy.uint8, rowbytes * good).reshape(good, rowbytes)
        out[:good] = _core.unpack(packed, width)
        if good < rows:
            if not partial:
                raise _Lost(good, "strip ends early")
            _record(lost, good, rows - 1, "strip ends early", False)
    else:
        st, _, got = _core.bytes_decode("packbits", data, width, rows, out, False)
        if st < 0:
            good = got
            if not partial:
                raise _Lost(got, "corrupt coded line")
            _record(lost, got, got, "corrupt coded line", False)
            if got + 1 < rows:
                _record(lost, got + 1, rows - 1, "lost after a damaged line", False)
            out[got:] = 0
    if photometric == 1:
        numpy.subtract(1, out[:good], out=out[:good])
    return lost


def _wherelines(page, npages, first, last):
    at = f"page {page + 1}, " if npages > 1 else ""
    return f"{at}line {first + 1}" if first == last else f"{at}lines {first + 1} to {last + 1}"


def _runs(rows):
    """[3, 4, 5, 9] -> [(3, 5), (9, 9)]"""
    out = []
    for r in rows:
        if out and out[-1][1] == r - 1:
            out[-1][1] = r
        else:
            out.append([r, r])
    return [tuple(x) for x in out]


def _read(path, key=None, partial=False, progress=None):
    """Every selected page: (pages, resolution, damaged rows, repairs)."""
    import tifffile

    pages_out, repairs, damaged = [], [], 0
    path = os.fspath(path)
    resolution = (204.0, 196.0)
    with tifffile.TiffFile(path) as tif:
        pages = _pages(tif, key)
        if not pages:
            raise ValueError(f"{os.fspath(path)}: no page found (a truncated file?)" if key is None
                             else f"{os.fspath(path)}: no pages selected")
        fh = tif.filehandle
        for index, page in enumerate(pages):
            where = f"{os.fspath(path)}: page {index}" if len(pages) > 1 else os.fspath(path)
            if int(_tag(page, "BitsPerSample", 1)) != 1 or int(_tag(page, "SamplesPerPixel", 1)) != 1:
                raise ValueError(f"{where}: not a bilevel page")
            if page.is_tiled:
                raise ValueError(f"{where}: tiled pages are not read")
            width = int(page.imagewidth)
            height = int(page.imagelength)
            if not 1 <= width <= MAX_WIDTH:
                raise ValueError(f"{where}: width {width} outside 1..{MAX_WIDTH}")
            if index == 0:
                xr, yr = _tag(page, "XResolution", None), _tag(page, "YResolution", None)
                if xr and yr and xr[1] and yr[1]:
                    resolution = (xr[0] / xr[1], yr[0] / yr[1])
            rps = int(_tag(page, "RowsPerStrip", height)) or height
            rps = min(rps, height)
            image = numpy.zeros((height, width), numpy.uint8)
            lost = []
            for s, (off, count) in enumerate(zip(page.dataoffsets, page.databytecounts)):
                top = s * rps
                if top >= height:
                    break
                rows = min(rps, height - top)
                fh.seek(off)
                data = fh.read(count) if count else b""
                try:
                    if not data:
                        raise _Lost(0, "coded data ends early")
                    got = _decode_strip(page, data, width, rows, image[top:top + rows],
                                        f"{where}, strip {s}", partial)
                except _Lost as e:
                    if not partial:
                        line = _wherelines(index, len(pages), top + e.row, top + e.row)
                        raise TarvexError(_core.E_DATA, f"{path}: {line}: {e.what}") from None
                    got = [(0, rows - 1, e.what, False)]
                for first, last, what, repaired in got:
                    _record(lost, top + first, top + last, what, repaired)
            for first, last, what, repaired in lost:
                damaged += last - first + 1
                repairs.append(f"{_wherelines(index, len(pages), first, last)}: {what} "
                               f"({'repaired' if repaired else 'painted white'})")
            pages_out.append(image)
            if progress is not None:
                progress(index + 1, len(pages))
    return pages_out, resolution, damaged, repairs


def imread(path: Union[str, os.PathLike], key=None) -> numpy.ndarray:
    """Reads bilevel TIFF pages (strips of CCITT RLE, G3 1D/2D, G4,
    Compression 32771, PackBits or none; either FillOrder and photometric).
    key: a page index, a slice or a sequence of indices; None: every page.
    Returns (rows, columns) for one page, else (pages, rows, columns)."""
    images = _read(path, key)[0]
    if len(images) == 1 and (key is None or isinstance(key, int)):
        return images[0]
    if len({im.shape for im in images}) != 1:
        raise ValueError(f"{os.fspath(path)}: pages differ in size; read them one at a time")
    return numpy.stack(images)


def _encode(image, compression):
    ctag, options, k, flags = COMPRESSIONS[compression]
    if ctag == 32773:
        st, code = _core.bytes_encode("packbits", image, image.shape[1], False)
    else:
        st, code = _core.fax_encode(image, k, image.shape[1], flags, False)
    if st < 0:
        _fail(st, f"imwrite ({compression})")
    return code


def _rational(value):
    value = float(value)
    if value <= 0:
        raise ValueError(f"resolution must be positive, not {value}")
    den = 1 if value == int(value) else 1000
    return int(round(value * den)), den


def imwrite(path: Union[str, os.PathLike], array, compression: str = "g4",
            resolution: Sequence[float] = (204, 196)) -> None:
    """Writes a 2D (one page) or 3D (pages) array, nonzero = black, as a
    bilevel TIFF with one strip per page: compression 'g4', 'g3' (1D),
    'g3-2d', 'rle' (CCITT RLE) or 'packbits'; resolution in dots per inch
    (x, y).  The file is written under a temporary name and renamed."""
    if compression not in COMPRESSIONS:
        raise ValueError(f"compression must be one of {', '.join(COMPRESSIONS)}, "
                         f"not {compression!r}")
    array = numpy.asarray(array)
    if array.ndim == 2:
        pages = [array]
    elif array.ndim == 3:
        pages = list(array)
    else:
        raise ValueError(f"array must be 2D or 3D, not {array.ndim}D")
    if not pages:
        raise ValueError("array holds no pages")
    from .files import write_atomic

    write_atomic(os.fspath(path), _encode_file(pages, compression, resolution))


def _encode_file(pages, compression, resolution=(204, 196)):
    """The bytes of a TIFF file holding the pages."""
    pages = [_pixels(p, "array") for p in pages]
    xres, yres = (_rational(r) for r in resolution)
    strips = [_encode(p, compression) for p in pages]
    ctag, options, _, _ = COMPRESSIONS[compression]
    return _layout(pages, strips, ctag, options, xres, yres)


def _layout(pages, strips, ctag, options, xres, yres):
    """A little-endian classic TIFF: for each page its strip, then its IFD
    and the resolution rationals the IFD points at."""
    out = bytearray(b"II*\0\0\0\0\0")
    link = 4  # where the offset of the next IFD goes
    count = len(pages)
    for index, (image, strip) in enumerate(zip(pages, strips)):
        rows, cols = image.shape
        stripoff = len(out)
        out += strip
        if len(out) % 2:
            out += b"\0"
        tags = [
            (254, 4, 2 if count > 1 else 0),
            (256, 4, cols),
            (257, 4, rows),
            (258, 3, 1),
            (259, 3, ctag),
            (262, 3, 0),
            (266, 3, 1),
            (273, 4, stripoff),
            (277, 3, 1),
            (278, 4, rows),
            (279, 4, len(strip)),
            (282, 5, None),
            (283, 5, None),
            (296, 3, 2),
        ]
        if options is not None:
            tags.append((292, 4, options))
        elif ctag == 4:
            tags.append((293, 4, 0))
        if count > 1:
            tags.append((297, 3, (index, count)))
        tags.sort()
        ifd = len(out)
        rats = ifd + 2 + 12 * len(tags) + 4
        struct.pack_into("<I", out, link, ifd)
        body = bytearray(struct.pack("<H", len(tags)))
        for tag, kind, value in tags:
            if kind == 5:
                off = rats + (0 if tag == 282 else 8)
                body += struct.pack("<HHII", tag, kind, 1, off)
            elif tag == 297:
                body += struct.pack("<HHIHH", tag, kind, 2, *value)
            elif kind == 3:
                body += struct.pack("<HHIHH", tag, kind, 1, value, 0)
            else:
                body += struct.pack("<HHII", tag, kind, 1, value)
        link = ifd + len(body)
        body += b"\0\0\0\0"
        body += struct.pack("<IIII", *xres, *yres)
        out += body
    if len(out) >= 2**32:
        raise ValueError("the pages take more than 4 GiB; write them to several files")
    return bytes(out)
