"""The end of a Python test program under ctest: its cases run verbosely;
it exits 1 when one failed, 77 (the tests' SKIP_RETURN_CODE) when one was
skipped, so that a run which left cases out (not root, no X server) never
shows as passed, and 0 when every case ran and passed."""
import sys
import unittest

SKIPPED = 77


def main(*names):
    result = unittest.main(argv=[sys.argv[0], '-v', *names], exit=False).result
    if not result.wasSuccessful():
        sys.exit(1)
    if result.skipped:
        for case, reason in result.skipped:
            print('skipped: %s: %s' % (case.id(), reason))
        sys.exit(SKIPPED)
    sys.exit(0)
