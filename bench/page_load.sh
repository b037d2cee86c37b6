# The browser's page-loading check, sourced by scripts/bench.
#
# A loopback server (bench/prose_page_server.py) serves 1 MB and 4 MB of marked-up prose with
# links that ends in an IMG tag. The time from the page's request to that image's request is
# how long a browser takes to read and lay out the page up to its end. web.exe runs under Wine
# and Debian's dillo natively, one after the other in the same run and on the same private X
# server, so that both see the same machine. web.exe's peak memory (the high-water mark of its
# process) is taken too, against a page of a few kilobytes.
#
# web.exe must take no longer than dillo at 4 MB, at most 5 times its own 1 MB time at 4 MB, and
# grow by at most 10 times the page's size. The medians of LK_BENCH_RUNS runs (default 3) count.

# The Linux process that runs web.exe in the bench prefix, or nothing.
lk_page_web_pid() {
  local p
  for p in $(pgrep -f 'web\.exe'); do
    { tr '\0' '\n' <"/proc/$p/cmdline" | head -n1 | grep -qi 'web\.exe$'; } 2>/dev/null || continue
    { tr '\0' '\n' <"/proc/$p/environ" | grep -qx "WINEPREFIX=$WINEPREFIX"; } 2>/dev/null || continue
    echo "$p"
    return 0
  done
}

lk_page_peak_kb() {
  awk '/^VmHWM:/{print $2; found=1} END{if(!found) print 0}' "/proc/$1/status" 2>/dev/null || echo 0
}

# One load: program (web or dillo), page size in bytes, a tag that makes its URLs new, so that
# no cache answers. Adds "program size seconds peak-kB" to runs.txt.
lk_page_run() {
  local program=$1 size=$2 tag=$3 url pid t0 t1 peak=0 target
  url="http://127.0.0.1:$(cat "$LK_PAGE_WORK/port")/page-$size-$tag.html"
  if [[ $program == web ]]; then
    "$LK_WINE" "$LK_ROOT/build/win64/bin/web.exe" "$url" </dev/null >/dev/null 2>&1 &
  else
    HOME=$LK_PAGE_WORK/home dillo "$url" </dev/null >/dev/null 2>&1 &
  fi
  pid=$!
  for _ in $(seq 1200); do
    grep -q " /end-$tag.gif\$" "$LK_PAGE_WORK/requests.log" && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  # The rest of the page is laid out once the image is asked for; its memory is counted too.
  sleep 1
  if [[ $program == web ]]; then
    target=$(lk_page_web_pid)
  else
    target=$pid
  fi
  [[ -n $target ]] && peak=$(lk_page_peak_kb "$target")
  if [[ $program == web ]]; then
    "$LK_WINESERVER" -k 2>/dev/null || true
    "$LK_WINESERVER" -p </dev/null >/dev/null 2>&1
  else
    kill "$pid" 2>/dev/null || true
  fi
  wait "$pid" 2>/dev/null || true
  t0=$(awk -v p="/page-$size-$tag.html" '$2 == p {print $1; exit}' "$LK_PAGE_WORK/requests.log")
  t1=$(awk -v p="/end-$tag.gif" '$2 == p {print $1; exit}' "$LK_PAGE_WORK/requests.log")
  if [[ -n $t0 && -n $t1 ]]; then
    echo "$program $size $(awk -v a="$t0" -v b="$t1" 'BEGIN{printf "%.3f", b-a}') $peak" >>"$LK_PAGE_WORK/runs.txt"
  else
    echo "$program $size - $peak" >>"$LK_PAGE_WORK/runs.txt"
  fi
}

lk_page_load_check() {
  command -v dillo >/dev/null || { echo "page-loading check: dillo is not installed" >&2; return 1; }
  lk_build win64 --target web RESPACK >/dev/null || return 1
  lk_prepare_template || return 1
  LK_PAGE_WORK=$LK_ROOT/build/bench-pages
  rm -rf "$LK_PAGE_WORK"
  mkdir -p "$LK_PAGE_WORK/home"
  # A prefix of its own, new for each check, so that no cache or history of an earlier check
  # takes part.
  export WINEPREFIX=$LK_ROOT/build/wine/bench-pages
  rm -rf "$WINEPREFIX"
  mkdir -p "$WINEPREFIX"
  cp -al "$LK_TEMPLATE/." "$WINEPREFIX/"
  cp --remove-destination "$LK_TEMPLATE"/*.reg "$WINEPREFIX/"
  export WINEPATH
  WINEPATH=$(winepath_of "$LK_ROOT/build/win64/bin")
  "$LK_WINESERVER" -p </dev/null >/dev/null 2>&1
  local own_x=0 server runs=${LK_BENCH_RUNS:-3} n size program rc=0
  if [[ -z $LK_XVFB_PID ]]; then
    lk_start_xvfb || return 1
    own_x=1
  fi
  python3 "$LK_ROOT/bench/prose_page_server.py" "$LK_PAGE_WORK/port" "$LK_PAGE_WORK/requests.log" &
  server=$!
  for _ in $(seq 100); do
    [[ -s $LK_PAGE_WORK/port ]] && break
    sleep 0.05
  done
  # A first load of each program warms the disk caches and Wine's first start; it is not counted.
  lk_page_run web 4096 warm
  lk_page_run dillo 4096 warmd
  : >"$LK_PAGE_WORK/runs.txt"
  for n in $(seq "$runs"); do
    for size in 4096 1048576 4194304; do
      for program in web dillo; do
        lk_page_run "$program" "$size" "r${n}s${size}${program}"
      done
    done
  done
  kill "$server" 2>/dev/null || true
  wait "$server" 2>/dev/null || true
  "$LK_WINESERVER" -k 2>/dev/null || true
  ((own_x)) && lk_stop_xvfb
  python3 - "$LK_PAGE_WORK/runs.txt" <<'PY' || rc=1
import statistics
import sys

times, peaks = {}, {}
for line in open(sys.argv[1]):
    program, size, seconds, peak = line.split()
    key = (program, int(size))
    times.setdefault(key, []).append(None if seconds == "-" else float(seconds))
    peaks.setdefault(key, []).append(int(peak))


def median_time(program, size):
    got = times.get((program, size), [])
    if not got or any(t is None for t in got):
        return None
    return statistics.median(got)


def median_peak(program, size):
    got = peaks.get((program, size), [])
    return statistics.median(got) * 1024 if got else 0


def shown(seconds):
    return "none" if seconds is None else f"{seconds:.3f}"


mb, mb4, base = 1 << 20, 4 << 20, 4096
print(f"{'page loading (request to the last image request)':<52}{'web.exe':>12}{'dillo':>12}")
for size, label in ((base, "4 KB"), (mb, "1 MB"), (mb4, "4 MB")):
    print(f"{'  seconds, median, ' + label:<52}{shown(median_time('web', size)):>12}"
          f"{shown(median_time('dillo', size)):>12}")
for size, label in ((base, "4 KB"), (mb, "1 MB"), (mb4, "4 MB")):
    print(f"{'  peak memory, MB, median, ' + label:<52}{median_peak('web', size) / mb:>12.1f}"
          f"{median_peak('dillo', size) / mb:>12.1f}")
for size, label in ((mb, "1 MB"), (mb4, "4 MB")):
    growth = (median_peak('web', size) - median_peak('web', base)) / size
    print(f"{'  web.exe memory growth / page size, ' + label:<52}{growth:>12.2f}")
print(f"{'  runs of each':<52}{len(times.get(('web', mb4), [])):>12}")

web4, web1, dillo4 = median_time("web", mb4), median_time("web", mb), median_time("dillo", mb4)
checks = [
    ("4 MB: web.exe no slower than dillo",
     web4 is not None and dillo4 is not None and web4 <= dillo4),
    ("4 MB: web.exe at most 5 times its 1 MB time",
     web4 is not None and web1 is not None and web4 <= 5 * max(web1, 0.001)),
]
for size, label in ((mb, "1 MB"), (mb4, "4 MB")):
    growth = median_peak("web", size) - median_peak("web", base)
    checks.append((f"{label}: web.exe grows by at most 10 times the page", growth <= 10 * size))
for name, ok in checks:
    print(f"{name + ':':<52}{'yes' if ok else 'NO':>12}")
sys.exit(0 if all(ok for _, ok in checks) else 1)
PY
  return $rc
}
