# The web page in Firefox ESR (sourced by scripts/conformance.sh); see chromium.sh.
. "$here/scripts/conformance/chromium.sh"
prepare_firefox() { prepare_page firefox; }
check_firefox() { check_page firefox "$1"; }
