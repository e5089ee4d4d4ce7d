#!/bin/sh
# check_exports.sh <library> <count>: the library's defined dynamic symbols
# are exactly <count> functions whose names begin with Ovk.
library=$1
expected=$2
symbols=$(nm -D --defined-only "$library" | awk '{print $3}') || exit 1
others=$(printf '%s\n' "$symbols" | grep -v '^Ovk' | grep -v '^$')
if [ -n "$others" ]; then
    echo "exported besides the Ovk functions:"
    printf '%s\n' "$others" | head -20
    exit 1
fi
count=$(printf '%s\n' "$symbols" | grep -c '^Ovk')
if [ "$count" -ne "$expected" ]; then
    echo "exported $count Ovk functions, expected $expected"
    exit 1
fi
echo "$count Ovk functions, nothing else"
