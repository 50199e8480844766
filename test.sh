#!/usr/bin/env bash
# Sets up (once), builds with AddressSanitizer and runs every test through CTest,
# under a virtual X server when there is no display; then the thread checker's run of the
# windowless programs (scripts/tsan.sh). Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh
BUILD=${ZEMBROOK_TEST_BUILD:-build-test}
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEMBROOK_SANITIZE=ON >/dev/null
cmake --build "$BUILD" -j"$(nproc)"

# Silent audio, no accessibility bus, no leak reports from the GL and GTK libraries.
export ALSOFT_DRIVERS=null NO_AT_BRIDGE=1 LIBGL_ALWAYS_SOFTWARE=1
# PLIB frees some of its own buffers with the wrong form of delete; that is not ours to report.
export ASAN_OPTIONS=detect_leaks=0:alloc_dealloc_mismatch=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# A hung test (say, a modal dialog nobody answers) fails after five minutes instead of stalling CI.
CTEST=(ctest --test-dir "$BUILD" --output-on-failure --timeout 300 -j"$(nproc)" "$@")
if [ -n "${DISPLAY:-}" ]; then
  "${CTEST[@]}"
else
  # -noreset: the server would otherwise reset whenever the last test disconnects, and a test
  # connecting during that reset fails to open the display.
  xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "${CTEST[@]}"
fi

# The same tests of the networking layer and the online session under ThreadSanitizer, in a
# build of their own (build-tsan).
./scripts/tsan.sh "$@"
