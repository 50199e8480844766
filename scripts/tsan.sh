#!/usr/bin/env bash
# The thread checker's run: builds the programs that need no window (networking layer, rooms
# server, online session) with ThreadSanitizer in their own folder and runs their tests. Clean
# means no report from any process, the test programs' children included. Extra arguments go
# to ctest (say, -R online_ to run a part). Run by ./test.sh; can be run alone.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${ZEMBROOK_TSAN_BUILD:-build-tsan}
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEMBROOK_TSAN=ON >/dev/null
cmake --build "$BUILD" -j"$(nproc)"

REPORTS="$PWD/$BUILD/tsan-reports"
rm -rf "$REPORTS"
mkdir -p "$REPORTS"
# Every process writes its reports to a file of its own here, so reports of a child process
# (the session driver, the rooms server) count as well; third-party frames only are suppressed.
export TSAN_OPTIONS="suppressions=$PWD/tests/tsan.supp log_path=$REPORTS/report second_deadlock_stack=1 history_size=4"

CTEST=(ctest --test-dir "$BUILD" --output-on-failure --timeout 600 -j"$(nproc)" "$@")
status=0
# The checker maps its shadow memory at fixed places; without address randomisation it always
# finds them free, whatever the kernel's randomisation settings.
if setarch "$(uname -m)" -R true 2>/dev/null; then
  setarch "$(uname -m)" -R "${CTEST[@]}" || status=$?
else
  "${CTEST[@]}" || status=$?
fi

if compgen -G "$REPORTS/report*" >/dev/null; then
  echo "ThreadSanitizer reported:" >&2
  cat "$REPORTS"/report* >&2
  exit 1
fi
exit $status
