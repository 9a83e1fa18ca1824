"""Image files in and out for the command line and the batch: bilevel TIFF
through tarvex.tiff, PCX with the library's count-byte codec, PNG and PBM
through Pillow.  Every image is a uint8 array, 1 = black."""

from __future__ import annotations

import os
import stat
import struct
from dataclasses import dataclass, field
from typing import List, Optional, Tuple

import numpy

from . import tiff

# Output format name -> (extension, TIFF compression or None)
FORMATS = {
    "mh": (".tif", "rle"),
    "g3": (".tif", "g3"),
    "g4": (".tif", "g4"),
    "packbits": (".tif", "packbits"),
    "pcx": (".pcx", None),
    "pbm": (".pbm", None),
    "png": (".png", None),
}
DEFAULT_RESOLUTION = (204, 196)


class FormatError(ValueError):
    """A file that is not an image this package reads."""


@dataclass
class Decoded:
    pages: List[numpy.ndarray]
    resolution: Tuple[float, float] = DEFAULT_RESOLUTION
    damaged: int = 0  # rows repaired
    repairs: List[str] = field(default_factory=list)


def detect(head: bytes) -> Optional[str]:
    if head[:4] in (b"II*\0", b"MM\0*"):
        return "tiff"
    if head[:8] == b"\x89PNG\r\n\x1a\n":
        return "png"
    if head[:1] == b"\x0a" and len(head) >= 4 and head[2] == 1:
        return "pcx"
    if head[:2] in (b"P4", b"P1") and len(head) > 2 and head[2:3].isspace():
        return "pbm"
    return None


_PNG_KINDS = {0: "grey", 2: "colour", 3: "palette", 4: "grey with alpha", 6: "colour with alpha"}


def _from_pillow(im, threshold, head=b""):
    from PIL import Image

    if im.mode == "1":
        return (numpy.asarray(im) == 0).astype(numpy.uint8)
    depth, colour = (head[24], head[25]) if len(head) >= 26 else (8, 0)
    if im.mode == "P" and depth == 1 and "transparency" not in im.info:
        # A two-colour palette: the darker colour is black.
        pal = (im.getpalette() or [0, 0, 0, 255, 255, 255])[:6]
        lum = [299 * pal[i] + 587 * pal[i + 1] + 114 * pal[i + 2] for i in (0, 3)]
        index = numpy.asarray(im)
        if lum[0] != lum[1]:
            black = 0 if lum[0] < lum[1] else 1
        else:
            black = 0 if lum[0] < 128 * 1000 else -1
        return (index == black).astype(numpy.uint8)
    if threshold is None:
        kind = f"{depth}-bit {_PNG_KINDS.get(colour, 'colour')}" if im.format == "PNG" \
            else im.mode
        raise FormatError(f"{im.format} image is {kind}, not bilevel (give --threshold 0-255 "
                          "to convert it)")
    if "A" in im.mode or "transparency" in im.info:
        # Transparent pixels are white: composited over a white page.
        rgba = im.convert("RGBA")
        page = Image.new("RGBA", rgba.size, (255, 255, 255, 255))
        page.alpha_composite(rgba)
        im = page
    grey = numpy.asarray(im.convert("L"))
    return (grey < threshold).astype(numpy.uint8)


def read(path: str, partial: bool = False, threshold: Optional[int] = None,
         progress=None) -> Decoded:
    """Reads every page of a TIFF, PNG or PBM file.  partial: damaged rows
    are repaired (painted white) and counted instead of failing."""
    with open(path, "rb") as f:
        head = f.read(16)
    kind = detect(head)
    if kind is None:
        raise FormatError("not a file format tarvex knows")
    if kind == "tiff":
        pages, res, damaged, repairs = tiff._read(path, partial=partial, progress=progress)
        return Decoded(pages, res, damaged, repairs)
    if kind == "pcx":
        with open(path, "rb") as f:
            return read_pcx(f.read(), partial)
    if kind == "pbm":
        with open(path, "rb") as f:
            return Decoded(read_pbm(f.read()))
    from PIL import Image

    with open(path, "rb") as f:
        head = f.read(32)
    with Image.open(path) as im:
        pages = [_from_pillow(im, threshold, head)]
        dpi = im.info.get("dpi")
    res = tuple(float(d) for d in dpi) if dpi else DEFAULT_RESOLUTION
    return Decoded(pages, res)


def encode(fmt: str, d: Decoded) -> bytes:
    """The file content of the pages in an output format."""
    ext, compression = FORMATS[fmt]
    if compression:
        return tiff._encode_file(d.pages, compression, d.resolution)
    if len(d.pages) != 1 and fmt in ("png", "pcx"):
        raise FormatError(f"{fmt} holds one image; the input has {len(d.pages)}")
    if fmt == "pcx":
        return write_pcx(d.pages[0], d.resolution)
    if fmt == "pbm":
        out = bytearray()
        for page in d.pages:
            rows, cols = page.shape
            out += b"P4\n%d %d\n" % (cols, rows)
            out += numpy.packbits(page.astype(bool), axis=1).tobytes()
        return bytes(out)
    from io import BytesIO
    from PIL import Image

    im = Image.fromarray(d.pages[0] == 0)
    buf = BytesIO()
    im.save(buf, "PNG", dpi=tuple(int(round(r)) for r in d.resolution))
    return buf.getvalue()


def read_pbm(data: bytes) -> List[numpy.ndarray]:
    """Every image of a PBM file, binary (P4) or plain (P1), one after
    another as netpbm writes several."""
    pages, at, n = [], 0, len(data)

    def token():
        nonlocal at
        while at < n:
            c = data[at:at + 1]
            if c == b"#":
                while at < n and data[at:at + 1] not in (b"\n", b"\r"):
                    at += 1
            elif c.isspace():
                at += 1
            else:
                break
        start = at
        while at < n and not data[at:at + 1].isspace() and data[at:at + 1] != b"#":
            at += 1
        return data[start:at]

    while True:
        while at < n and data[at:at + 1].isspace():
            at += 1
        if at >= n:
            break
        magic = data[at:at + 2]
        if magic not in (b"P4", b"P1"):
            if pages:
                break  # trailing bytes after the last image
            raise FormatError("not a PBM file")
        at += 2
        try:
            cols, rows = int(token()), int(token())
        except ValueError:
            raise FormatError(f"PBM image {len(pages) + 1}: bad header") from None
        if cols < 1 or rows < 1:
            raise FormatError(f"PBM image {len(pages) + 1}: size {cols} x {rows}")
        if magic == b"P4":
            at += 1  # the one whitespace byte after the height
            rowbytes = (cols + 7) // 8
            if at + rowbytes * rows > n:
                raise FormatError(f"PBM image {len(pages) + 1}: data ends early")
            packed = numpy.frombuffer(data, numpy.uint8, rowbytes * rows, at)
            page = numpy.unpackbits(packed.reshape(rows, rowbytes), axis=1)[:, :cols]
            at += rowbytes * rows
        else:
            digits = numpy.frombuffer(data, numpy.uint8, n - at, at)
            bits = digits[(digits == 48) | (digits == 49)][: rows * cols]
            if bits.size < rows * cols:
                raise FormatError(f"PBM image {len(pages) + 1}: data ends early")
            # where the last pixel's digit is: the next image starts after it
            last = numpy.flatnonzero((digits == 48) | (digits == 49))[rows * cols - 1]
            at += int(last) + 1
            page = (bits - 48).reshape(rows, cols)
        pages.append(numpy.ascontiguousarray(page, dtype=numpy.uint8))
    return pages


# PCX: 1 bit, 1 plane, count-byte runs over rows of BytesPerLine (even)
# bytes.  Written with palette entry 0 black and entry 1 white, so the coded
# bits are the inverted pixels; read with the palette deciding which value is
# black when its two entries differ, else 1 = white.
_PCX_HEADER = 128


def _luminance(rgb):
    return 299 * rgb[0] + 587 * rgb[1] + 114 * rgb[2]


def write_pcx(page: numpy.ndarray, resolution=DEFAULT_RESOLUTION) -> bytes:
    from . import _core, _fail, _pixels

    page = _pixels(page, "page")
    rows, cols = page.shape
    if rows > 65536 or cols > 65536:
        raise FormatError("image is too large for PCX (at most 65536 x 65536)")
    bpl = 2 * ((cols + 15) // 16)
    bits = numpy.zeros((rows, 8 * bpl), numpy.uint8)  # padding: white, a 1 bit
    bits[:, :cols] = page
    numpy.subtract(1, bits, out=bits)
    st, code = _core.bytes_encode("pcx", bits, 8 * bpl, False)
    if st < 0:
        _fail(st, "PCX")
    h = bytearray(_PCX_HEADER)
    h[0:4] = b"\x0a\x05\x01\x01"
    struct.pack_into("<HH", h, 8, cols - 1, rows - 1)
    struct.pack_into("<HH", h, 12, *(int(r + 0.5) for r in resolution))
    h[19:22] = b"\xff\xff\xff"
    h[65] = 1
    struct.pack_into("<HH", h, 66, bpl, 1)
    return bytes(h) + code


def read_pcx(data: bytes, partial: bool = False) -> Decoded:
    from . import _core

    if len(data) < _PCX_HEADER or data[0] != 0x0A:
        raise FormatError("not a PCX file")
    if data[2] != 1:
        raise FormatError(f"PCX encoding {data[2]} is not supported")
    if data[3] != 1 or data[65] != 1:
        raise FormatError(f"PCX image is not bilevel ({data[65]} planes of {data[3]} bits)")
    x0, y0, x1, y1, xdpi, ydpi = struct.unpack_from("<6H", data, 4)
    cols, rows = x1 - x0 + 1, y1 - y0 + 1
    (bpl,) = struct.unpack_from("<H", data, 66)
    if cols < 1 or rows < 1:
        raise FormatError(f"PCX window {cols} x {rows}")
    if bpl < (cols + 7) // 8:
        raise FormatError(f"PCX BytesPerLine {bpl} is less than the width")
    one_is_black = _luminance(data[19:22]) < _luminance(data[16:19])
    bits = numpy.zeros((rows, 8 * bpl), numpy.uint8)
    body = data[_PCX_HEADER:] or b"\0"
    st, _, good = _core.bytes_decode("pcx", body, 8 * bpl, rows, bits, False)
    damaged, repairs = 0, []
    if st < 0 or len(data) == _PCX_HEADER:
        good = 0 if len(data) == _PCX_HEADER else good
        what = "corrupt or truncated coded line" if len(data) > _PCX_HEADER else \
            "coded data ends early"
        if not partial:
            raise FormatError(f"line {good + 1}: {what}")
        damaged = rows - good
        repairs = [f"line {good + 1}: {what} (painted white)"]
        if good + 1 < rows:
            last = f"line {rows}" if good + 2 == rows else f"lines {good + 2} to {rows}"
            repairs.append(f"{last}: lost after a damaged line (painted white)")
    page = bits[:, :cols] if one_is_black else 1 - bits[:, :cols]
    page[good if damaged else rows:] = 0
    res = (float(xdpi or DEFAULT_RESOLUTION[0]), float(ydpi or DEFAULT_RESOLUTION[1]))
    return Decoded([numpy.ascontiguousarray(page)], res, damaged, repairs)


def write_atomic(path: str, data: bytes) -> None:
    """Writes under a temporary name in the same folder, then renames, so
    that an interrupted run leaves no half-written file.  A path that is not
    a regular file (/dev/null, a pipe) is written in place: renaming over it
    would replace the device with a file."""
    try:
        if not stat.S_ISREG(os.stat(path).st_mode):
            with open(path, "wb") as f:
                f.write(data)
            return
    except FileNotFoundError:
        pass
    folder = os.path.dirname(path) or "."
    tmp = os.path.join(folder, f".tarvex-{os.getpid()}-{os.path.basename(path)}")
    try:
        with open(tmp, "wb") as f:
            f.write(data)
        os.replace(tmp, path)
    except BaseException:
        try:
            os.unlink(tmp)
        except FileNotFoundError:
            pass
        raise
