#!/bin/bash
# Remakes the shipped sample pages (needs ghostscript and netpbm):
#   samples/letter.pbm      a business letter at fax fine resolution, 1728 wide
#   tests/data/halftone.pbm a dithered grey ramp, 603 wide (not a multiple of 8)
set -euo pipefail
cd "$(dirname "$0")/.."
gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pbmraw -r204x196 -g1728x2156 \
   -sOutputFile=samples/letter.pbm scripts/page.ps
pgmramp -diag 603 301 | pamditherbw -floyd -randomseed 7 | pamtopnm > tests/data/halftone.pbm
