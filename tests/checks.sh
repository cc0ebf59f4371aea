# Shared by the test scripts (sourced): each check says "ok:" or "FAIL:", the failures are
# counted, and summary ends the script with the count's verdict.
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }
# check 'SHELL CONDITION' "WHAT"
check() { if eval "$1"; then pass "$2"; else fail "$2"; fi; }
# summary WHAT: says how the WHAT checks went and exits 0 only if none failed.
summary() {
  [ $failures -eq 0 ] && echo "all $1 checks passed" || echo "$failures $1 checks failed"
  exit $((failures > 0))
}
