#!/usr/bin/env bash
# scripts/run.sh against a stand-in cmake and app: the first build says at once that it is
# building and shows each step as it happens; an up-to-date start says nothing; a failed build
# says so and runs nothing.
set -euo pipefail
run_sh=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/repo/scripts" "$work/bin"
cp "$run_sh" "$work/repo/scripts/run.sh"
printf '#!/usr/bin/env bash\nexit 0\n' >"$work/repo/scripts/setup.sh"
# The stand-in build prints its first step, then waits for the test's word before it goes on.
cat >"$work/bin/cmake" <<'STUB'
#!/usr/bin/env bash
if [ "$1" = "-S" ]; then mkdir -p build/app && touch build/app/CMakeCache.txt; exit 0; fi
if [ -n "${STUB_FAIL:-}" ]; then echo "[ 10%] Building CXX object broken.o"; echo "broken.cpp:1: error: no"; exit 2; fi
if [ ! -x build/app/bin/glowpike ]; then
  echo "[  5%] Building CXX object engine/a.o"
  for _ in $(seq 200); do [ -e "$STUB_GO" ] && break; sleep 0.1; done
  echo "[ 50%] Building CXX object engine/b.o"
  mkdir -p build/app/bin
  printf '#!/usr/bin/env bash\necho "app ran $*"\n' >build/app/bin/glowpike
  chmod +x build/app/bin/glowpike
fi
echo "[ 90%] Built target glowpike_engine"
echo "[100%] Built target glowpike"
STUB
chmod +x "$work/bin/cmake"
export PATH="$work/bin:$PATH" STUB_GO="$work/go"
fail() { echo "FAIL: $*"; exit 1; }

# First start: the notice and the first step come while the build is still going.
out="$work/first.out"
timeout 60 bash "$work/repo/scripts/run.sh" --x >"$out" 2>&1 &
pid=$!
for _ in $(seq 300); do grep -q '5%\] Building' "$out" && break; sleep 0.1; done
grep -q '^glowpike: building the app for the first time' "$out" || fail "no word that it is building: $(cat "$out")"
grep -q '5%\] Building CXX object engine/a.o' "$out" || fail "the first step is not shown while the build goes on: $(cat "$out")"
grep -q '50%' "$out" && fail "the stand-in build did not wait"
touch "$work/go"
wait "$pid" || fail "run.sh failed: $(cat "$out")"
expected='glowpike: building the app for the first time (later starts rebuild only what changed)
[  5%] Building CXX object engine/a.o
[ 50%] Building CXX object engine/b.o
app ran --x'
[ "$(cat "$out")" = "$expected" ] || fail "first start printed: $(cat "$out")"

# Up to date: nothing but the app.
second=$(timeout 60 bash "$work/repo/scripts/run.sh" --y 2>&1) || fail "second start failed: $second"
[ "$second" = "app ran --y" ] || fail "an up-to-date start printed: $second"

# A failed build: its messages, one line saying so, status 1, no app.
status=0
third=$(STUB_FAIL=1 timeout 60 bash "$work/repo/scripts/run.sh" 2>&1) || status=$?
[ "$status" -eq 1 ] || fail "a failed build gave status $status"
echo "$third" | grep -q 'broken.cpp:1: error: no' || fail "the error is not shown: $third"
echo "$third" | grep -q 'glowpike: the build failed' || fail "no word that it failed: $third"
echo "$third" | grep -q 'app ran' && fail "the app ran after a failed build"
echo "run.sh: ok"
