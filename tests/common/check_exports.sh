#!/bin/bash
# Checks the dynamic symbol table of the shared library: every exported name
# is one of the version script's, each of those is exported and declared in
# the public header, and no C++ symbol leaks.
set -euo pipefail
lib=$1 map=$2 header=$3
exported=$(nm -D --defined-only "$lib" | awk '{print $3}' | sed 's/@.*//' | sort -u)
listed=$(sed -e 's,/\*.*\*/,,g' "$map" | tr ';' '\n' | sed 's/ //g' \
         | grep -E '^[a-z0-9_]+$' | sort -u)
status=0
if [ "$exported" != "$listed" ]; then
    echo "exports differ from the version script (< exported, > listed):"
    diff <(echo "$exported") <(echo "$listed") || true
    status=1
fi
for name in $listed; do
    grep -Eq "\\b$name\\(" "$header" || { echo "$name is not declared in $header"; status=1; }
done
if nm -D --defined-only "$lib" | grep -q ' _Z'; then
    echo "C++ symbols leak from $lib"
    status=1
fi
[ $status -eq 0 ] && echo "exports: $(echo $exported | wc -w) names, as listed"
exit $status
