#!/usr/bin/env bash
# The programs a board runs hold none of the tests' seams: no setting that
# only the tests' builds read (a TALVENOR_TEST_ name) and no part of the
# fault plan. The tests' builds, looked at the same way, hold theirs, so
# that the look is seen to find them.
#
# tests/shipped_programs_test.sh SHIPPED... -- FAULTY FIXED-CLOCK
set -euo pipefail
fail() {
  echo "shipped_programs_test: $*" >&2
  exit 1
}
holdsSetting() { grep -qa 'TALVENOR_TEST_' "$1"; }
# Read whole: grep -q would end the pipe before nm has written all.
holdsPlan() { [[ $(nm -C "$1") == *'talvenor::platform::setFaultPlan'* ]]; }

shipped=()
while (($#)) && [[ $1 != -- ]]; do
  shipped+=("$1")
  shift
done
(($# == 3)) || fail "usage: SHIPPED... -- FAULTY FIXED-CLOCK"
faulty=$2
fixedClock=$3
command -v nm >/dev/null || fail "nm is missing (apt-get install binutils)"

holdsPlan "$faulty" || fail "$faulty holds no fault plan: the look finds none"
holdsSetting "$fixedClock" || fail "$fixedClock reads no setting of the tests: the look finds none"
for program in "${shipped[@]}"; do
  if holdsSetting "$program"; then
    fail "$program reads a setting of the tests' builds: $(grep -ao 'TALVENOR_TEST_[A-Z_]*' "$program" | sort -u | tr '\n' ' ')"
  fi
  if holdsPlan "$program"; then fail "$program holds the tests' fault plan"; fi
done
echo "shipped_programs_test: ${#shipped[@]} programs hold no test seam"
