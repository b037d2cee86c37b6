# Set-up shared by scripts/test, scripts/run, scripts/fuzz, scripts/bench and .ci/run.
set -euo pipefail
LK_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
source "$LK_ROOT/scripts/lib/wine.sh"
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
LK_JOBS=${LK_JOBS:-$(nproc)}
LK_TEMPLATE=$LK_ROOT/build/wine/template

lk_say() { printf '== %s\n' "$*" >&2; }

# Installs whatever scripts/packages.txt lists that is missing, through sudo when not root.
lk_ensure_packages() {
  local missing=() pkg
  while read -r pkg; do
    [[ -z $pkg || $pkg == \#* ]] && continue
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
  done <"$LK_ROOT/scripts/packages.txt"
  ((${#missing[@]})) || return 0
  local sudo=()
  ((EUID == 0)) || sudo=(sudo)
  lk_say "installing ${missing[*]}"
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# Configures (once) and builds one preset.
lk_build() {
  local preset=$1
  shift
  cd "$LK_ROOT"
  [[ -f build/$preset/build.ninja ]] || cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" "$@"
}

# The Wine prefix that every test clones; made again when Wine, these settings or the way tests
# clone it change (a template that clones once shared files with may hold what tests wrote). Its
# lock keeps two runs in one tree from making it at once, and tests from cloning it meanwhile.
lk_prepare_template() {
  local stamp
  stamp="$("$LK_WINE" --version) $(cat "$LK_ROOT/scripts/lib/prefix.reg" "$LK_ROOT/cmake/wine-test.sh.in" | sha1sum | cut -c1-12)"
  mkdir -p "$(dirname "$LK_TEMPLATE")"
  (
    flock 9
    [[ -f $LK_TEMPLATE/.lk-stamp && $(cat "$LK_TEMPLATE/.lk-stamp") == "$stamp" ]] && exit 0
    lk_say "preparing the Wine prefix"
    rm -rf "$LK_TEMPLATE"
    mkdir -p "$LK_TEMPLATE"
    export WINEPREFIX=$LK_TEMPLATE
    "$LK_WINE" wineboot -i </dev/null >/dev/null 2>&1
    "$LK_WINE" regedit /S "$(winepath_of "$LK_ROOT/scripts/lib/prefix.reg")" </dev/null >/dev/null 2>&1
    "$LK_WINESERVER" -w
    echo "$stamp" >"$LK_TEMPLATE/.lk-stamp"
  ) 9>>"$LK_TEMPLATE.lock"
}

# Starts a private X server and exports DISPLAY; lk_stop_xvfb ends it.
LK_XVFB_PID=
lk_start_xvfb() {
  local fdfile
  fdfile=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fdfile" >/dev/null 2>&1 &
  LK_XVFB_PID=$!
  for _ in $(seq 100); do
    [[ -s $fdfile ]] && break
    sleep 0.05
  done
  [[ -s $fdfile ]] || { echo "Xvfb did not start" >&2; rm -f "$fdfile"; return 1; }
  export DISPLAY=:$(head -n1 "$fdfile")
  rm -f "$fdfile"
}

# Ends the X server that lk_start_xvfb started, if any.
lk_stop_xvfb() {
  if [[ -n $LK_XVFB_PID ]]; then
    kill "$LK_XVFB_PID" 2>/dev/null || true
    wait "$LK_XVFB_PID" 2>/dev/null || true
    LK_XVFB_PID=
  fi
}

# Ends what test runs left behind in a folder of test prefixes (the tree's own by default): the
# Wine and X servers and the prefix of every runner that is gone. A prefix is named after its
# runner's process id; one whose runner is still at work, in this run or in another one in the
# same tree, is left alone, and so is the folder, which the runners make their prefixes in.
lk_cleanup_tests() {
  local root=${1:-$LK_ROOT/build/wine/tests} p runner
  for p in "$root"/p.*; do
    [[ -d $p ]] || continue
    runner=${p##*/p.}
    runner=${runner%%.*}
    [[ $runner =~ ^[0-9]+$ ]] && kill -0 "$runner" 2>/dev/null && continue
    WINEPREFIX=$p "$LK_WINESERVER" -k 2>/dev/null || true
    # The server may have gone already; that must not become the script's result.
    if [[ -f $p/xserver.pid ]]; then kill "$(cat "$p/xserver.pid")" 2>/dev/null || true; fi
    rm -rf "$p"
  done
}
