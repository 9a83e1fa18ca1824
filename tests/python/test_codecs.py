# The codec functions: round trips on real and generated pages, the PDF
# parameter set, the out= and shape rules, bad input and threads.
import threading

import numpy
import pytest

import tarvex
from conftest import ODD_WIDTHS, PAGE_NAMES, odd_page, random_page, text_page

# name -> (encode(image), decode(code, height, width, out=None))
CODECS = {
    "rle": (tarvex.ccittrle_encode, tarvex.ccittrle_decode),
    "fax3": (tarvex.ccittfax3_encode, tarvex.ccittfax3_decode),
    "fax3-fill": (lambda a: tarvex.ccittfax3_encode(a, t4options=4),
                  lambda d, h, w, **kw: tarvex.ccittfax3_decode(d, h, w, t4options=4, **kw)),
    "fax3-2d": (lambda a: tarvex.ccittfax3_encode(a, t4options=1, k=4),
                lambda d, h, w, **kw: tarvex.ccittfax3_decode(d, h, w, t4options=1, **kw)),
    "fax3-2d-k1000": (lambda a: tarvex.ccittfax3_encode(a, t4options=5, k=1000),
                      lambda d, h, w, **kw: tarvex.ccittfax3_decode(d, h, w, t4options=5, **kw)),
    "fax4": (tarvex.ccittfax4_encode, tarvex.ccittfax4_decode),
    "packbits": (tarvex.packbits_encode, tarvex.packbits_decode),
    "pcx": (tarvex.pcx_encode, tarvex.pcx_decode),
}
CHECKS = {
    "rle": tarvex.ccittrle_check, "fax3": tarvex.ccittfax3_check, "fax4": tarvex.ccittfax4_check,
    "packbits": tarvex.packbits_check, "pcx": tarvex.pcx_check,
}


@pytest.mark.parametrize("codec", CODECS)
@pytest.mark.parametrize("name", PAGE_NAMES)
def test_round_trip_pages(pages, codec, name):
    encode, decode = CODECS[codec]
    page = pages[name]
    code = encode(page)
    assert isinstance(code, bytes) and code
    back = decode(code, *page.shape)
    assert back.dtype == numpy.uint8 and back.shape == page.shape
    numpy.testing.assert_array_equal(back, page)
    # height 0: as many rows as the data holds
    numpy.testing.assert_array_equal(decode(code, 0, page.shape[1]), page)


@pytest.mark.parametrize("codec", CODECS)
@pytest.mark.parametrize("width", ODD_WIDTHS)
def test_round_trip_odd_widths(codec, width):
    encode, decode = CODECS[codec]
    page = odd_page(width)
    numpy.testing.assert_array_equal(decode(encode(page), *page.shape), page)
    # bool input, and a view with a row stride wider than the row
    wide = numpy.zeros((page.shape[0], width + 5), bool)
    wide[:, :width] = page
    numpy.testing.assert_array_equal(decode(encode(wide[:, :width]), *page.shape), page)


@pytest.mark.parametrize("codec", CHECKS)
def test_check(pages, codec):
    page = pages["text"]
    code = CODECS[codec][0](page)
    assert CHECKS[codec](code, *page.shape) is True
    assert CHECKS[codec](code[: len(code) // 3], *page.shape) is False


# (k, end_of_line, encoded_byte_align, fill_bits)
PDF_CASES = [
    (-1, False, False, False),
    (-1, False, True, False),
    (0, False, False, False),
    (0, True, False, False),
    (0, True, True, False),
    (0, False, True, False),
    (0, True, False, True),
    (4, True, False, False),
    (2, False, False, False),
    (4, True, True, False),
]


@pytest.mark.parametrize("k,eol,align,fill", PDF_CASES)
@pytest.mark.parametrize("black_is_1", [False, True])
@pytest.mark.parametrize("eob", [True, False])
def test_fax_pdf_round_trip(pages, k, eol, align, fill, black_is_1, eob):
    page = pages["text"]
    pixels = page if black_is_1 else 1 - page
    opts = dict(k=k, end_of_line=eol, encoded_byte_align=align, end_of_block=eob,
                black_is_1=black_is_1)
    code = tarvex.fax_encode(pixels, fill_bits=fill, **opts)
    rows = 0 if eob else page.shape[0]
    arr, res = tarvex.fax_decode(code, columns=page.shape[1], rows=rows, **opts)
    numpy.testing.assert_array_equal(arr, pixels)
    assert (res.rows, res.damaged_rows, res.damaged, res.first_damaged) == (page.shape[0], 0, (), -1)
    assert res.end == ("eob" if eob else "rows")
    assert 0 < res.bits <= 8 * len(code)
    packed, res2 = tarvex.fax_decode(code, columns=page.shape[1], rows=rows, packed=True, **opts)
    numpy.testing.assert_array_equal(packed, numpy.packbits(pixels, axis=1))
    assert res2 == res
    # packed in, the same code out
    assert tarvex.fax_encode(numpy.packbits(pixels, axis=1), columns=page.shape[1], packed=True,
                             fill_bits=fill, **opts) == code


def test_fax_matches_tiff_functions(pages):
    page = pages["letter"]
    assert tarvex.fax_encode(page, k=-1, black_is_1=True) == tarvex.ccittfax4_encode(page)
    arr, _ = tarvex.fax_decode(tarvex.ccittrle_encode(page), k=0, encoded_byte_align=True,
                               black_is_1=True, rows=page.shape[0])
    numpy.testing.assert_array_equal(arr, page)


def test_out_arrays(pages):
    page = pages["text"]
    for codec, (encode, decode) in CODECS.items():
        out = numpy.full(page.shape, 7, numpy.uint8)
        got = decode(encode(page), 0, 0, out=out)
        assert got is out or numpy.shares_memory(got, out), codec
        numpy.testing.assert_array_equal(out, page)
    # a window of a bigger array: only the window is written
    big = numpy.full((page.shape[0] + 2, page.shape[1] + 4), 9, numpy.uint8)
    tarvex.ccittfax4_decode(tarvex.ccittfax4_encode(page), out=big[1:-1, 2:-2])
    numpy.testing.assert_array_equal(big[1:-1, 2:-2], page)
    assert (big[0] == 9).all() and (big[-1] == 9).all() and (big[:, :2] == 9).all()
    # data in any buffer, strided ones too
    strided = numpy.frombuffer(code_of := tarvex.ccittfax4_encode(page), numpy.uint8)
    spaced = numpy.zeros(2 * len(code_of), numpy.uint8)
    spaced[::2] = strided
    numpy.testing.assert_array_equal(tarvex.ccittfax4_decode(memoryview(spaced)[::2], 0, 1728),
                                     page)
    numpy.testing.assert_array_equal(tarvex.ccittfax4_decode(bytearray(code_of)), page)
    # encoders into a buffer
    code = tarvex.ccittfax4_encode(page)
    buf = bytearray(len(code) + 10)
    view = tarvex.ccittfax4_encode(page, out=buf)
    assert bytes(view) == code and bytes(buf[: len(code)]) == code


def test_version_and_error():
    assert tarvex.version() and tarvex.version()[0].isdigit()
    assert issubclass(tarvex.TarvexError, ValueError)
    with pytest.raises(tarvex.TarvexError) as e:
        tarvex.ccittfax4_decode(b"\x00\x00\x00\x00", 10, 1728)
    assert e.value.code == tarvex.E_DATA and str(e.value)
    assert {"E_PARAM", "E_WORK", "E_ROOM", "E_DATA", "read", "write"} <= set(dir(tarvex))
    assert not {"numpy", "dataclass", "Optional", "operator"} & set(dir(tarvex))


def test_errors_that_help(pages):
    """A wrong width says so; rows asked past the data's end come back white,
    and fax_decode tells where the data ended."""
    page = pages["text"]
    code = tarvex.ccittfax4_encode(page)
    with pytest.raises(tarvex.TarvexError, match="no row decodes at 1000 columns .row 4.; is "
                       "the width right. .every row decodes at 1728 columns."):
        tarvex.ccittfax4_decode(code, 10, 1000)
    # Wider: the rows decode for a while, then fail; the page's width fits.
    letter = pages["letter"]
    with pytest.raises(tarvex.TarvexError, match="damaged data at 2000 columns .row 311., but "
                       "every row decodes at 1728 columns: is the width right"):
        tarvex.ccittfax4_decode(tarvex.ccittfax4_encode(letter), letter.shape[0], 2000)
    short = tarvex.ccittrle_encode(page[:300, :1000])
    with pytest.raises(tarvex.TarvexError, match="width 0 means 1728"):
        tarvex.ccittrle_decode(short)
    more = tarvex.ccittfax4_decode(code, page.shape[0] + 5, page.shape[1])
    numpy.testing.assert_array_equal(more[:-5], page)
    assert not more[-5:].any()
    # Rows asked past EOFB: the rows the data holds are told, whether the
    # missing rows are left out or count as damage.
    try:
        _, result = tarvex.fax_decode(tarvex.fax_encode(page == 0), k=-1, columns=page.shape[1],
                                      rows=page.shape[0] + 5)
        assert (result.rows, result.end) == (page.shape[0], "eob")
    except tarvex.TarvexError as e:
        assert f"the data holds {page.shape[0]} rows, not the {page.shape[0] + 5} asked" in str(e)
    g3 = tarvex.ccittfax3_encode(page)  # no RTC: the data just ends
    _, result = tarvex.fax_decode(g3, k=0, columns=page.shape[1], end_of_line=True,
                                  rows=page.shape[0] + 5, damaged_rows_before_error=-1)
    assert (result.end, result.rows) == ("input", page.shape[0]) or \
        result.rows >= page.shape[0]


BAD_ARGS = [
    (lambda: tarvex.ccittfax4_decode("text", 1, 8), TypeError, "bytes-like"),
    (lambda: tarvex.ccittfax4_decode(b"", 1, 8), ValueError, "empty"),
    (lambda: tarvex.ccittfax4_decode(b"\x01", 1, 70000), ValueError, "width"),
    (lambda: tarvex.ccittfax4_decode(b"\x01", -1, 8), ValueError, "height"),
    (lambda: tarvex.ccittfax4_decode(b"\x01", 1.5, 8), TypeError, "height"),
    (lambda: tarvex.ccittfax4_decode(b"\x01", 2, 8, out=numpy.zeros((3, 8), numpy.uint8)),
     ValueError, "shape"),
    (lambda: tarvex.ccittfax4_decode(b"\x01", 2, 8, out=numpy.zeros((2, 8), numpy.int32)),
     TypeError, "uint8"),
    (lambda: tarvex.ccittfax4_decode(b"\x01", 2, 8, out=numpy.zeros((2, 8), numpy.uint8)[:, ::2]),
     ValueError, "shape"),
    (lambda: tarvex.ccittfax4_decode(b"\x01", 2, 4, out=numpy.zeros((2, 8), numpy.uint8)[:, ::2]),
     ValueError, "contiguous"),
    (lambda: tarvex.ccittfax4_encode(numpy.zeros((4, 8), numpy.float32)), TypeError, "bool or uint8"),
    (lambda: tarvex.ccittfax4_encode(numpy.zeros((2, 4, 8), numpy.uint8)), ValueError, "2D"),
    (lambda: tarvex.ccittfax4_encode(numpy.zeros((0, 8), numpy.uint8)), ValueError, "empty"),
    (lambda: tarvex.ccittfax4_encode(numpy.zeros((1, 70000), numpy.uint8)), ValueError, "wide"),
    (lambda: tarvex.ccittfax3_encode(numpy.zeros((1, 8), numpy.uint8), t4options=2), ValueError,
     "uncompressed"),
    (lambda: tarvex.ccittfax4_encode(numpy.zeros((1, 8), numpy.uint8), out=bytearray(1)),
     ValueError, "holds"),
    (lambda: tarvex.fax_decode(b"\x01", columns=0), ValueError, "columns"),
    (lambda: tarvex.fax_decode(b"\x01", on_damage="ignore"), ValueError, "on_damage"),
    (lambda: tarvex.fax_decode(b"\x01", damaged_rows_before_error=-2), ValueError, "damaged"),
    (lambda: tarvex.fax_encode(numpy.zeros((2, 8), numpy.uint8), columns=9), ValueError, "columns"),
    (lambda: tarvex.fax_encode(numpy.zeros((2, 1), numpy.uint8), columns=9, packed=True),
     ValueError, "cannot hold"),
    (lambda: tarvex.packbits_decode(b"\x00\x00", 1), ValueError, "width"),
    (lambda: tarvex.pcx_encode([[0, 1], [1, 0]]), TypeError, "bool or uint8"),
]


@pytest.mark.parametrize("call,error,words", BAD_ARGS)
def test_bad_arguments(call, error, words):
    with pytest.raises(error, match=words):
        call()


@pytest.mark.parametrize("codec", CODECS)
def test_truncated_and_flipped(pages, codec):
    """Damaged data: an error with a message or some pixels, never a crash."""
    encode, decode = CODECS[codec]
    page = pages["text"]
    code = encode(page)
    rng = numpy.random.default_rng(5)
    cases = [code[:n] for n in (1, 2, len(code) // 2, len(code) - 1)]
    for _ in range(40):
        flipped = bytearray(code)
        at = int(rng.integers(0, len(code)))
        flipped[at] ^= 1 << int(rng.integers(0, 8))
        cases.append(bytes(flipped))
    for data in cases:
        try:
            out = decode(data, *page.shape)
        except (tarvex.TarvexError, ValueError) as e:
            assert str(e)
        else:
            assert out.shape == page.shape and out.max() <= 1


def damaged_g3(page, row):
    """T.4 1D code with EOLs in which the code of one row is garbage."""
    rows = [tarvex.fax_encode(page[i:i + 1], k=0, end_of_line=True, encoded_byte_align=True,
                              end_of_block=False, black_is_1=True) for i in range(len(page))]
    rows[row] = b"\x00\x01" + b"\xff" * (len(rows[row]) - 2)  # an EOL, then nonsense
    return b"".join(rows), rows


def test_on_damage_lists_repaired_rows(pages):
    page = pages["text"][:60]
    row = 31
    code, _ = damaged_g3(page, row)
    opts = dict(k=0, columns=page.shape[1], end_of_line=True, encoded_byte_align=True,
                black_is_1=True, rows=len(page))
    with pytest.raises(tarvex.TarvexError) as e:
        tarvex.fax_decode(code, **opts)
    assert e.value.result is not None and e.value.result.first_damaged == row
    assert f"row {row}" in str(e.value)
    for mode, painted in (("white", numpy.zeros(page.shape[1])), ("copy", page[row - 1])):
        arr, res = tarvex.fax_decode(code, damaged_rows_before_error=1, on_damage=mode, **opts)
        assert res.damaged == (row,) and res.damaged_rows == 1 and res.damaged_run == 1
        assert res.first_damaged == row
        numpy.testing.assert_array_equal(arr[row], painted)
        keep = numpy.arange(len(page)) != row
        numpy.testing.assert_array_equal(arr[keep], page[keep])
    arr, res = tarvex.fax_decode(code, damaged_rows_before_error=-1, on_damage="stop", **opts)
    assert res.end == "damage" and res.rows == row
    numpy.testing.assert_array_equal(arr[:row], page[:row])


def test_threads_decode_like_one(pages):
    images = [text_page(1728, 400, s) for s in range(8)] + [pages["letter"]]
    codes = [tarvex.ccittfax4_encode(im) for im in images]
    alone = [tarvex.ccittfax4_decode(c, *im.shape) for c, im in zip(codes, images)]
    results = [None] * len(codes)

    def work(i):
        for _ in range(3):
            results[i] = tarvex.ccittfax4_decode(codes[i], *images[i].shape)

    threads = [threading.Thread(target=work, args=(i,)) for i in range(len(codes))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for a, b, im in zip(alone, results, images):
        numpy.testing.assert_array_equal(a, im)
        numpy.testing.assert_array_equal(b, im)


def test_threads_release_the_gil():
    """While one thread is inside a decode, another one runs Python.  With a
    huge switch interval the interpreter never takes the GIL from a running
    thread, so the other thread can only count while the decode has let the
    GIL go."""
    import sys
    import time

    page = random_page(4000, 2000, 9, 0.3)
    code = tarvex.ccittfax4_encode(page)
    ticks = []
    done = threading.Event()

    def count():
        while not done.is_set():
            ticks.append(1)
            time.sleep(0)  # hands the GIL back, so the main thread goes on

    old = sys.getswitchinterval()
    sys.setswitchinterval(100.0)
    t = threading.Thread(target=count)
    try:
        t.start()
        during = 0
        for _ in range(5):
            before = len(ticks)
            tarvex.ccittfax4_decode(code, *page.shape)
            tarvex.ccittfax4_encode(page)
            during += len(ticks) - before
    finally:
        done.set()
        t.join()
        sys.setswitchinterval(old)
    assert during > 0
