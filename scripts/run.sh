#!/usr/bin/env bash
# Installs what is missing, builds, and runs glowpike: a window where there is a display, the
# built-in demo headless otherwise. Arguments go to glowpike. On an up-to-date build it says
# nothing before the app starts: setup and the build speak only when they do something, and the
# first build says at once that it is building and shows its progress as it goes.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
if [ ! -x build/app/bin/glowpike ]; then
  echo "glowpike: building the app for the first time (later starts rebuild only what changed)"
fi
# The build re-runs the configuration by itself whenever a CMakeLists.txt changes.
if [ ! -f build/app/CMakeCache.txt ]; then
  log=$(mktemp)
  if ! cmake -S . -B build/app -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGLOWPIKE_BENCH=OFF >"$log" 2>&1; then
    cat "$log" >&2
    rm -f "$log"
    exit 1
  fi
  rm -f "$log"
fi

# Each step as it happens, except those of an up-to-date build ("Built target" lines). On a
# terminal the steps share one line that is rewritten; elsewhere each has its own.
show_progress() {
  local tty="" width=80 shown=""
  if [ -t 1 ]; then
    tty=1
    width=$(tput cols 2>/dev/null || echo 80)
  fi
  while IFS= read -r line; do
    case "$line" in
    *"] Built target "* | "Consolidate compiler generated dependencies"*) continue ;;
    esac
    if [ -n "$tty" ] && [[ "$line" =~ ^\[\ *[0-9]+%\] ]]; then
      printf '\r\033[K%s' "${line:0:$((width - 1))}"
      shown=1
    else
      [ -n "$shown" ] && printf '\r\033[K'
      shown=""
      printf '%s\n' "$line"
    fi
  done
  [ -n "$shown" ] && printf '\r\033[K'
  return 0
}

if ! cmake --build build/app -j"$(nproc)" --target glowpike 2>&1 | show_progress; then
  echo "glowpike: the build failed (its messages are above)" >&2
  exit 1
fi
exec build/app/bin/glowpike "$@"
