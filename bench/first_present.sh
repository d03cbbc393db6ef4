#!/usr/bin/env bash
# Milliseconds from exec to the window's first SDL_RenderPresent, for one or two builds in
# alternating runs (so that the machine's noise falls on both alike):
#   bash bench/first_present.sh build/bench/bin/glowpike [OLD_BUILD/bin/glowpike] [RUNS]
# A 405 x 720 window on a private Xvfb with SDL's software renderer, on a return-visit profile.
# Needs root for perf's uprobe (Debian's linux-perf and xvfb).
set -euo pipefail
new=$(realpath "$1"); old=${2:+$(realpath "$2")}; runs=${3:-12}
sdl=$(ldconfig -p | awk '/libSDL2-2.0.so.0 /{print $NF; exit}')
perf probe -q -x "$sdl" SDL_RenderPresent 2>/dev/null || true
work=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
until [ -s "$work/display" ]; do sleep 0.05; done
export DISPLAY=:$(cat "$work/display") SDL_RENDER_DRIVER=software SDL_AUDIODRIVER=dummy

once() {
  local data; data=$(mktemp -d -p "$work")
  cat > "$data/profile.xml" <<'XML'
<?xml version='1.0' encoding='utf-8' standalone='yes' ?>
<map>
    <string name="name">name</string>
    <int name="indexSword" value="0" />
    <boolean name="soundOn" value="true" />
    <int name="yourSide" value="0" />
</map>
XML
  # The app writes its pid before it becomes the app (the last exec is the one timed), so that
  # only the process started here is ended.
  perf record -q -o "$data/perf.data" -e sched:sched_process_exec -e probe_libSDL2:SDL_RenderPresent -- \
    sh -c 'echo $$ > "$0/pid"; exec "$@"' "$data" "$1" --data-dir "$data" --screen 405x720 >/dev/null 2>&1 &
  local perf=$!
  sleep 2
  [ -s "$data/pid" ] && kill -TERM "$(cat "$data/pid")" 2>/dev/null || true
  wait $perf 2>/dev/null || true
  perf script -i "$data/perf.data" -F time,event 2>/dev/null |
    awk '/exec/{t0=$1+0} /RenderPresent/{if(!d){printf "%.1f\n", ($1-t0)*1000; d=1}}'
}

for ((i = 0; i < runs; i++)); do
  [ -n "$old" ] && echo "old $(once "$old")"
  echo "new $(once "$new")"
done | awk '{v[$1]=v[$1] " " $2; print} END{for (k in v) print k ":" v[k]}'
