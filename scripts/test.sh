#!/usr/bin/env bash
# Installs what is missing, then builds and runs the whole suite twice: plainly, and under
# AddressSanitizer + UndefinedBehaviorSanitizer (leaks reported); then the web app in three browser engines.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=$(nproc)

run_suite() {
  local dir=$1; shift
  cmake -S . -B "$dir" -DGLOWPIKE_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j"$jobs"
  # Each test has its own TIMEOUT; --timeout bounds one that someone adds without.
  ctest --test-dir "$dir" --output-on-failure -j"$jobs" --timeout 600
}

echo "== plain build"
run_suite build/ci-plain -DCMAKE_BUILD_TYPE=RelWithDebInfo
echo "== sanitizer build"
# Leak checking is on by default with AddressSanitizer; binaries that host the Java VM carry
# their own settings (hosts/desktop/sanitizer/JvmSanitizerDefaults.cpp).
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_suite build/ci-asan -DCMAKE_BUILD_TYPE=Debug -DGLOWPIKE_SANITIZE=ON -DGLOWPIKE_BENCH=OFF
echo "== web build and browser tests"
bash scripts/web-test.sh build/ci-plain
