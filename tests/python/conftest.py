# Shared pages for the Python package tests: the shipped sample, the halftone
# test page and generated pages (text-like blocks, random runs, odd widths).
import os
from pathlib import Path

import numpy
import pytest
from PIL import Image

ROOT = Path(__file__).resolve().parents[2]
SAMPLES = Path(os.environ.get("TARVEX_SAMPLES", ROOT / "samples"))
DATA = Path(os.environ.get("TARVEX_TEST_DATA", ROOT / "tests" / "data"))


def load_pbm(path):
    """A PBM's first image as uint8, 1 = black (Pillow's reading)."""
    with Image.open(path) as im:
        return (numpy.asarray(im.convert("1")) == 0).astype(numpy.uint8)


def text_page(width, height, seed):
    """Lines of word-sized black blocks with gaps, as a typed page codes."""
    rng = numpy.random.default_rng(seed)
    page = numpy.zeros((height, width), numpy.uint8)
    for top in range(4, height - 12, 14):
        x = int(rng.integers(0, 12))
        while x < width:
            w = int(rng.integers(2, 40))
            h = int(rng.integers(6, 11))
            page[top:top + h, x:x + w] = rng.random((h, min(w, width - x))) < 0.7
            x += w + int(rng.integers(2, 16))
    return page


def random_page(width, height, seed, density=0.5):
    """Pixels black with the given probability: the worst case for run codes."""
    rng = numpy.random.default_rng(seed)
    return (rng.random((height, width)) < density).astype(numpy.uint8)


@pytest.fixture(scope="module")
def letter():
    return load_pbm(SAMPLES / "letter.pbm")


@pytest.fixture(scope="module")
def halftone():
    return load_pbm(DATA / "halftone.pbm")


PAGE_NAMES = ["letter", "halftone", "text", "random", "white", "black"]


@pytest.fixture(scope="module")
def pages(letter, halftone):
    return {
        "letter": letter,
        "halftone": halftone,
        "text": text_page(1728, 300, 1),
        "random": random_page(1728, 40, 2),
        "white": numpy.zeros((20, 1728), numpy.uint8),
        "black": numpy.ones((20, 1728), numpy.uint8),
    }


ODD_WIDTHS = [1, 7, 9, 1727, 4097]


def odd_page(width, seed=3):
    """A page of this width mixing text rows, random rows, white and black."""
    height = 24
    page = numpy.vstack([text_page(width, 16, seed) if width >= 8 else
                         random_page(width, 16, seed),
                         random_page(width, 4, seed + 1, 0.3),
                         numpy.zeros((2, width), numpy.uint8),
                         numpy.ones((2, width), numpy.uint8)])
    assert page.shape == (height, width)
    return page
