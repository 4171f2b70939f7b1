#!/usr/bin/env bash
# scripts/check-layers on a small tree of its own: a clean tree passes, and
# every kind of wrong include is named with its file and line, the rest of
# the tree left unnamed.
set -euo pipefail
script=$1
tree=$(mktemp -d "${TMPDIR:-/tmp}/check-layers-test.XXXXXX")
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree"/src/{platform,textio,board,scan,history,run,view} "$tree/tests"
: >"$tree/tests/test_support.h"
cp "$(dirname "$script")/../src/layers.txt" "$tree/src/layers.txt"
printf '#pragma once\n' >"$tree/src/platform/platform.h"
printf '#include "platform/platform.h"\n' >"$tree/src/textio/text_ops.cc"
printf '#include "textio/text_ops.h"\n#include "platform/platform.h"\n' >"$tree/src/board/console.cc"
printf '#include "board/console.h"\n#include "test_support.h"\n' >"$tree/src/scan/log_scanner_test.cc"
printf '#include "scan/log_scanner.h"\n#include "history/history_updater.h"\n#include "version.h"\n' \
  >"$tree/src/run/run_driver.cc"
printf '#include "board/console.h"\n' >"$tree/src/view/view_command.cc"

fail() {
  echo "check_layers_test: $*" >&2
  exit 1
}
# The check fails on TREE and names WHAT exactly as EXPECTED says.
expectFaults() {
  local out
  if out=$("$script" "$1" 2>&1); then
    fail "$2 pass: $out"
  fi
  [[ $out == "$3" ]] || fail "$2 are named as
$out
not as
$3"
}
out=$("$script" "$tree" 2>&1) || fail "a clean tree fails: $out"
[[ $out == "check-layers: 9 includes, every one points down; no test hook in a shipped header; no source file over 600 lines" ]] ||
  fail "a clean tree says: $out"

# Up, sideways, from the viewer into the run, the tests' support outside a
# test, a name with no layer, and a directory that is no layer.
printf '// the scanner\n  #  include "run/run_driver.h"  // up\n' >>"$tree/src/scan/log_scanner.cc"
printf '#include "scan/log_scanner.h"\n' >"$tree/src/history/history_updater.cc"
printf '#include "run/program.h"\n' >>"$tree/src/view/view_command.cc"
printf '#include "test_support.h"\n' >"$tree/src/board/work_files.cc"
printf '#include "text_ops.h"\n' >>"$tree/src/textio/text_ops.cc"
mkdir "$tree/src/extra"
printf '#include "platform/platform.h"\n' >"$tree/src/extra/extra.cc"
expected='src/board/work_files.cc:1: "test_support.h" is the tests'"'"' support, for *_test.cc only
src/extra/extra.cc:1: "platform/platform.h": extra is not a layer (add it to src/layers.txt)
src/history/history_updater.cc:1: "scan/log_scanner.h" points from history to scan; history may include only board textio platform
src/scan/log_scanner.cc:2: "run/run_driver.h" points from scan to run; scan may include only board textio platform
src/textio/text_ops.cc:2: "text_ops.h" names no layer: include it as LAYER/text_ops.h
src/view/view_command.cc:2: "run/program.h" points from view to run; view may include only bulletin scan board textio platform
check-layers: 6 of 15 includes point up or sideways'
expectFaults "$tree" "wrong includes" "$expected"
# Test hooks in a tree whose includes all point down: a hook in a shipped
# header, a seam or an internal header used outside its layer, a seam in a
# header of the face. A seam header holds hooks, and its layer's internal
# headers and sources include it.
hooks=$(mktemp -d "${TMPDIR:-/tmp}/check-layers-test.XXXXXX")
trap 'rm -rf "$tree" "$hooks"' EXIT
mkdir -p "$hooks"/src/{platform,textio,board} "$hooks/tests"
cp "$tree/src/layers.txt" "$hooks/src/layers.txt"
printf '#pragma once\n// Replaces the plan (for the tests).\nvoid setFaultPlan();\n' \
  >"$hooks/src/platform/test_seams.h"
printf '#include "platform/test_seams.h"\n' >"$hooks/src/platform/posix_internal.h"
printf '#include "platform/posix_internal.h"\n#include "platform/test_seams.h"\n' \
  >"$hooks/src/platform/file_posix.cc"
printf '#pragma once\n#include "platform/test_seams.h"\n' >"$hooks/src/platform/file.h"
printf '#pragma once\n// How long it waits (for the tests'"'"' program).\nvoid setWait(int);\n' \
  >"$hooks/src/board/console.h"
printf '#include "platform/test_seams.h"\n#include "platform/posix_internal.h"\n' \
  >"$hooks/src/textio/text_ops.cc"
expected='src/board/console.h:2: a test hook in a shipped header (put it behind a seam: *_seams.h)
src/platform/file.h:2: "platform/test_seams.h" is a seam of the test build, for its own layer'"'"'s sources, internal headers and tests only
src/textio/text_ops.cc:1: "platform/test_seams.h" is for its own layer alone
src/textio/text_ops.cc:2: "platform/posix_internal.h" is for its own layer alone
check-layers: 4 test hooks in the shipped face'
expectFaults "$hooks" "test hooks" "$expected"
# A long file is named with its length, in a tree that passes every other
# rule.
long=$(mktemp -d "${TMPDIR:-/tmp}/check-layers-test.XXXXXX")
trap 'rm -rf "$tree" "$hooks" "$long"' EXIT
mkdir -p "$long"/src/platform "$long/tests"
cp "$tree/src/layers.txt" "$long/src/layers.txt"
seq 601 | sed 's|^|// |' >"$long/tests/long_test.cc"
seq 600 | sed 's|^|// |' >"$long/src/platform/full.cc"
expected='tests/long_test.cc: 601 lines; split it by concern (600 at most)
check-layers: 1 of the source files over 600 lines'
expectFaults "$long" "a long file" "$expected"
echo "check_layers_test: ok"
