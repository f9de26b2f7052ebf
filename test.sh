#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test through CTest.
#   ./test.sh [ctest arguments]             the release build (build/)
#   ./test.sh --sanitize [ctest arguments]  a second build with AddressSanitizer and
#       UndefinedBehaviorSanitizer (build-sanitize/), every test but those that run
#       other programs on our preloaded drive (realclients), the multi-gigabyte images,
#       the package, and the hot-plug and Wayland tests (umockdev's preloaded library,
#       Qt's Wayland plugin), which belong to the release build
set -euo pipefail
cd "$(dirname "$0")"
sanitize=0
if [ "${1:-}" = --sanitize ]; then
  sanitize=1
  shift
fi
scripts/install-deps.sh test
if [ "$sanitize" = 1 ]; then
  dir=build-sanitize
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_SANITIZE=address,undefined >/dev/null
  # Slow unwinding: Qt is built without frame pointers, and the suppressions name frames
  # deep inside it.
  export ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:fast_unwind_on_malloc=0
  export LSAN_OPTIONS=suppressions=$PWD/tests/sanitizers/lsan.supp:print_suppressions=0
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  set -- -LE 'realclients|large' -E '^package$' "$@"
else
  dir=build
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$dir" -j"$(nproc)"
export QT_QPA_PLATFORM=offscreen
# The tests make files with Chinese names; a UTF-8 locale keeps their bytes intact.
case "${LC_ALL:-${LC_CTYPE:-${LANG:-}}}" in
  *UTF-8*|*utf8*) ;;
  *) export LC_ALL=C.UTF-8 ;;
esac
cd "$dir"
ctest --output-on-failure "$@"
