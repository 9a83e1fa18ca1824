"""python -m tarvex: the tarvex tool itself, run in this process.

It takes exactly the tool's commands, options and defaults and gives the
same messages, outputs and exit statuses (0 done, 1 failed, 2 decoded with
repaired or lost lines, 64 wrong usage), since it runs the tool's own code:

    python -m tarvex encode -f g4 IN.pbm OUT.tif
    python -m tarvex decode [--partial] IN OUT.pbm|OUT.png
    python -m tarvex convert [-f FORMAT] [--jobs N] [--report FILE.csv] IN... OUTDIR
    python -m tarvex formats | stats IN.pbm | help [COMMAND]

'-' stands for standard input or output.
"""

from __future__ import annotations

import sys
from typing import Optional, Sequence

from . import _files


def main(argv: Optional[Sequence[str]] = None) -> int:
    """Runs one tool command line (argv, default sys.argv[1:]), as the tarvex
    program runs it.  Returns the exit status (0, 1, 2 or 64); raises
    TypeError for arguments that are not strings.  The GIL is released
    while the command runs.

    >>> tarvex.__main__.main(["formats"])
    0
    """
    args = list(sys.argv[1:] if argv is None else argv)
    if not all(isinstance(a, str) for a in args):
        raise TypeError("the command line must be strings")
    return _files.tool(args)


if __name__ == "__main__":
    # The process is the tool's: an interrupt removes its half-written files.
    _files.cleanup_on_interrupt()
    sys.exit(main())
