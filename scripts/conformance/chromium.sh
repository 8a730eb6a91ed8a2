# The web page in Chromium (sourced by scripts/conformance.sh): the script in
# the page against its own headless run (scripts/conformance-web.sh, which
# says what is compared; its reference is told --cpu 686, the class the
# browser reports). scripts/conformance-web.sh runs all the scripts at once,
# a few browsers at a time: the quicker way for the web page alone.

prepare_chromium() { prepare_page chromium; }
check_chromium() { check_page chromium "$1"; }

prepare_page() {
    [ -f "${QUILVAN_WEB_SITE:-$here/build-web/demo-site}/quilvan.wasm" ] ||
        missing "no web runtime (scripts/build-web.sh builds it)"
}

check_page() {
    local browser=$1 name=$2 out code
    out=$("$here/scripts/conformance-web.sh" -s "$name" "$build" "$browser" 2>&1)
    code=$?
    [ "$code" = 77 ] && missing "$(tail -1 <<<"$out")"
    [ "$code" = 0 ] || fail "$(grep '^FAIL' <<<"$out" | head -1 | sed 's/^FAIL: //')"
}
