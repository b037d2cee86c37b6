#!/usr/bin/env bash
# The Windows test runner and the clean-up after test runs, with stand-ins for Wine:
#   wine_runner_test.sh RUNNER WORK_FOLDER
# RUNNER is a copy of the runner made with WORK_FOLDER/template as its prefix template and
# WORK_FOLDER/tests as the folder of its prefixes.
set -u
runner=$1
work=$2
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

rm -rf "$work"
mkdir -p "$work/template/drive_c/windows" "$work/tests" "$work/bin"
touch "$work/template/system.reg" "$work/template/user.reg" "$work/template/drive_c/windows/win.ini"
printf '#!/bin/sh\nexit 0\n' >"$work/bin/wineserver"
# Prints what the script in $FAKE_WINE_SAYS holds, then ends with $FAKE_WINE_CODE or, when that
# is "hang", never.
cat >"$work/bin/wine" <<'WINE'
#!/bin/sh
printf '%b' "$FAKE_WINE_SAYS"
[ "$FAKE_WINE_CODE" = hang ] && exec sleep 600
exit "$FAKE_WINE_CODE"
WINE
chmod +x "$work/bin/wine" "$work/bin/wineserver"
export LK_WINE=$work/bin/wine LK_WINESERVER=$work/bin/wineserver

# Runs the runner with the stand-in; its output goes to $out, its exit code to $code and the
# seconds it took to $took.
run() {
  local start=$SECONDS
  out=$(FAKE_WINE_SAYS=$1 FAKE_WINE_CODE=$2 timeout 60 "$runner" program.exe 2>&1)
  code=$?
  took=$((SECONDS - start))
}

# Wine that loses its server after the program has written something, and never ends.
for line in 'wine client error:98: read: Connection reset by peer' \
  'wine: could not load kernel32.dll, status c0000135' 'wine: failed to initialize: /x'; do
  run "Running main() from gtest_main.cc\n$line\n" hang
  ((code != 0 && code != 124 && took < 20)) || fail "'$line': exit code $code after $took s"
  [[ $out == *"Running main()"* && $out == *"Wine failed while running program.exe"*"$line"* ]] ||
    fail "'$line': output: $out"
done
# A program that ends by itself keeps its exit code; Wine's words inside a line are not a failure.
run "[  PASSED  ] 1 test; the wine: could not matter\n" 0
((code == 0)) && [[ $out == *"PASSED"* && $out != *"wine-test:"* ]] || fail "passing run: $code: $out"
run "[  FAILED  ] 1 test\n" 1
((code == 1)) && [[ $out == *"ended with exit code 1"* ]] || fail "failing run: $code: $out"
[[ -z $(ls -A "$work/tests") ]] || fail "prefixes left behind: $(ls -A "$work/tests")"

# The clean-up after a run removes the prefixes of runners that are gone, and leaves those of
# runners still at work, and their folder, alone.
sleep 600 &
alive=$!
sleep 0 &
gone=$!
wait "$gone"
mkdir -p "$work/tests/p.$alive.aaaaaa" "$work/tests/p.$gone.bbbbbb" "$work/tests/p.cccccc"
(
  source "$source_dir/scripts/lib/common.sh"
  lk_cleanup_tests "$work/tests"
)
kill "$alive"
[[ -d $work/tests/p.$alive.aaaaaa ]] || fail "the prefix of a runner at work was removed"
[[ ! -e $work/tests/p.$gone.bbbbbb && ! -e $work/tests/p.cccccc ]] ||
  fail "prefixes left behind: $(ls -A "$work/tests")"

rm -rf "$work"
((failures == 0)) && echo "wine runner: all checks passed"
exit $((failures != 0))
