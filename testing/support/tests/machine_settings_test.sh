#!/bin/sh
# A machine where the product is set up: a machine registry that names the
# card providers' and pennon's PKCS#11 modules (as a deployment's set-up or
# qel-registry-set writes it) and a machine Tarnel.ini, below /var/lib. The
# tests that read settings run there as they run anywhere (none reads the
# machine's) and leave the machine's files byte for byte as they were. The
# machine itself is left alone: its /var/lib is an overlay in a mount
# namespace of this test's own, whose writes go to a temporary folder.
#   machine_settings_test.sh <build folder> <ctest> <qel-registry-set> <tests regex>
set -u
if [ "${1-}" != --inside ]; then
  . "$(dirname "$0")/test_lists.sh"
  needs_root_and unshare "for a mount namespace of its own"
  copy_test_lists "$1"
  mkdir "$work/layer"
  unshare -m --propagation private sh "$0" --inside "$work" "$@" </dev/null
  exit $?
fi
work=$2
ctest=$4
registry_set=$5
tests=$6
mount -t tmpfs tmpfs "$work/layer" || { echo "no tmpfs mount here; skipped"; exit 77; }
mkdir "$work/layer/upper" "$work/layer/work"
chmod 755 "$work/layer/upper"
if ! mount -t overlay overlay -o "lowerdir=/var/lib,upperdir=$work/layer/upper,workdir=$work/layer/work" /var/lib; then
  echo "no overlay over /var/lib here; skipped"
  exit 77
fi
# The machine's settings, as root writes them. The tests run as from a
# shell of the machine's: none of the folders the test itself was given.
machine() { env -u QEL_PROGRAMDATA -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME -u XDG_STATE_HOME \
  -u XDG_RUNTIME_DIR "$@"; }
machine "$registry_set" HKLM 'SOFTWARE\Qel\Key Storage\Microsoft Smart Card Key Storage Provider' Pkcs11Module sz \
  /usr/lib/softhsm/libsofthsm2.so >/dev/null || { echo "FAILED: the machine registry was not written"; exit 1; }
machine "$registry_set" HKLM 'SOFTWARE\Qel\QelPennon' TarnelPkcs11Module sz /usr/lib/softhsm/libsofthsm2.so >/dev/null
mkdir -p "/var/lib/Qel Tarnel"
cat >"/var/lib/Qel Tarnel/Tarnel.ini" <<'INI'
[Global]
LangID=1051
LogFile=/var/lib/Qel Tarnel/Tarnel.log
CustomerCode=14913
[Core]
SpeEnable=0
MinPinLength=6
TransportCode=12345678
[Pkcs11]
LogLevelPkcs11=4
[Minidriver]
KeyboardType=1
LogLevel=4
[Manager]
GetCert4CardUrl=https://lookup.example/
INI
chmod 644 "/var/lib/Qel Tarnel/Tarnel.ini"
state() { (cd /var/lib && find qel-registry "Qel Tarnel" -printf '%p %m %U\n' -type f -exec sha256sum {} \; | LC_ALL=C sort); }
state >"$work/before"
(cd "$work/run" && machine "$ctest" -R "$tests" -j 3 --timeout 120) >"$work/out" 2>&1
status=$?
state >"$work/after"
cat "$work/out"
failed=0
if [ $status -ne 0 ] || grep -E '\((Failed|Not Run|Timeout|SEGFAULT|Child aborted)\)|\*\*\*Not Run' "$work/out" >/dev/null; then
  echo "FAILED: a test failed on a machine where the product is set up"
  failed=1
fi
ran=$(grep -c 'Test *#[0-9]*: .* Passed' "$work/out")
if [ "$ran" -lt 20 ]; then
  echo "FAILED: only $ran tests passed"
  failed=1
fi
if ! cmp -s "$work/before" "$work/after"; then
  diff "$work/before" "$work/after"
  echo "FAILED: the machine's settings changed under the tests"
  failed=1
fi
[ $failed -eq 0 ] && echo "ok: $ran tests passed over the machine's settings, which are as they were"
exit $failed
