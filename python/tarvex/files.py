"""Image files in and out for the command line and the batch: bilevel TIFF
through tarvex.tiff, PNG and PBM through Pillow.  Every image is a uint8
array, 1 = black."""

from __future__ import annotations

import os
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
    if head[:2] in (b"P4", b"P1") and len(head) > 2 and head[2:3].isspace():
        return "pbm"
    return None


def _from_pillow(im, threshold):
    from PIL import Image

    if im.mode == "1":
        return (numpy.asarray(im) == 0).astype(numpy.uint8)
    if threshold is None:
        raise FormatError(f"a {im.mode} image, not bilevel; give a threshold (0-255) to "
                          "convert it")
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
    from PIL import Image

    with Image.open(path) as im:
        pages = [_from_pillow(im, threshold)]
        dpi = im.info.get("dpi")
    res = tuple(float(d) for d in dpi) if dpi else DEFAULT_RESOLUTION
    return Decoded(pages, res)


def encode(fmt: str, d: Decoded) -> bytes:
    """The file content of the pages in an output format."""
    ext, compression = FORMATS[fmt]
    if compression:
        return tiff._encode_file(d.pages, compression, d.resolution)
    if len(d.pages) != 1 and fmt == "png":
        raise FormatError(f"{len(d.pages)} pages; PNG holds one")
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


def write_atomic(path: str, data: bytes) -> None:
    """Writes under a temporary name in the same folder, then renames, so
    that an interrupted run leaves no half-written file."""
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
