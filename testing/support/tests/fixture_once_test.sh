#!/bin/sh
# fixture-once.sh: a fixture is made once, a second set-up leaves it as it
# is, a change of its inputs replaces it whole, and set-ups run at once make
# it once.
set -u
tool=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
check() { # description command...
  what=$1
  shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failed=1; fi
}
input="$work/input"
echo one >"$input"
# The maker counts its runs and writes two files, slowly.
cat >"$work/make" <<'MAKE'
#!/bin/sh
echo run >>"$COUNT"
echo first >"$1/a"
sleep 0.3
cat "$INPUT" >"$1/b"
MAKE
chmod +x "$work/make"
export COUNT="$work/count" INPUT="$input"
fixture="$work/fixture"
runs() { [ -f "$COUNT" ] && wc -l <"$COUNT" || echo 0; }

"$tool" "$fixture" "$input" -- "$work/make"
check "made" test "$(cat "$fixture/b")" = one
check "stamp beside it" test -s "$fixture.stamp"
touch -d '2000-01-01' "$fixture/a"
"$tool" "$fixture" "$input" -- "$work/make"
check "a second set-up leaves it untouched" test "$(runs)" -eq 1
check "its files kept" test "$(find "$fixture/a" -newermt 2001-01-01)" = ""
check "a failing maker is not run for a complete fixture" "$tool" "$fixture" "$input" -- false

echo two >"$input"
"$tool" "$fixture" "$input" -- "$work/make"
check "a changed input remakes it" test "$(cat "$fixture/b")" = two
check "remade whole" test "$(find "$fixture/a" -newermt 2001-01-01)" != ""

echo three >"$input"
before=$(runs)
"$tool" "$fixture" "$input" -- false
check "a failed set-up fails" test $? -ne 0
check "a failed set-up keeps the old fixture" test "$(cat "$fixture/b")" = two
check "no half-made folder left" test "$(ls -d "$fixture".new.* 2>/dev/null)" = ""

before=$(runs)
"$tool" "$fixture" "$input" -- "$work/make" & first=$!
"$tool" "$fixture" "$input" -- "$work/make" & second=$!
wait $first; a=$?
wait $second; b=$?
check "set-ups at once both succeed" test $a -eq 0 -a $b -eq 0
check "set-ups at once make it once" test "$(runs)" -eq $((before + 1))
check "set-ups at once leave it whole" test "$(cat "$fixture/b")" = three

touch -d '30 days ago' "$fixture.stamp"
before=$(runs)
"$tool" "$fixture" --max-days 20 "$input" -- "$work/make"
check "an old fixture with a lifetime is remade" test "$(runs)" -eq $((before + 1))
exit $failed
