"""The package's one exception type."""

from __future__ import annotations

from typing import Optional

__all__ = ["TarvexError"]


class TarvexError(ValueError):
    """What the library or the file layer refuses.

    ``code`` is the library's (negative) result code for a codec call (one of
    ``tarvex.E_*``), None for a file the file layer cannot read or write;
    ``result`` is the FaxResult of a failed fax decode, if any.  The message
    is the tool's: for a file, ``"NAME: what is wrong"``.
    """

    def __init__(self, code: Optional[int], message: str, result=None):
        super().__init__(message)
        self.code = code
        self.result = result
