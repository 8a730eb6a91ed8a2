# The web page in both browsers (sourced by scripts/conformance.sh); see chromium.sh.
. "$here/scripts/conformance/chromium.sh"
prepare_web() { prepare_page web; }
check_web() { check_page web "$1"; }
