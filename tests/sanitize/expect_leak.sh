#!/bin/sh
# The leak probe must fail, with a leak report that names its own function:
# proof that nothing in the suite's leak settings hides a leak of quilvan's.
#
#   expect_leak.sh LEAK-PROBE
out=$("$1" 2>&1)
code=$?
fail() {
    echo "FAIL: $*"
    echo "$out"
    exit 1
}
[ "$code" -ne 0 ] || fail "the probe's leak went unreported (exit 0)"
echo "$out" | grep -q "ERROR: LeakSanitizer: detected memory leaks" || fail "no leak report"
echo "$out" | grep -q "LeakOnPurpose" || fail "the report does not name the leaking function"
echo "the leak in quilvan's own code is reported (exit $code)"
