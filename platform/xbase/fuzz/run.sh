#!/usr/bin/env bash
# Builds the xBase fuzz targets with clang and runs each for a fixed time.
#   platform/xbase/fuzz/run.sh [seconds-per-target]   (default 60)
# Seeds: the test data tables and indexes. Any finding (crash, sanitizer report,
# leak, time-out) stops its target and makes the script exit 1; the input goes
# to build-xbase-fuzz/findings/<target>/ and the log beside it.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
build="$root/build-xbase-fuzz"
seconds="${1:-60}"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DBUILD_TESTING=OFF -DBUILD_BENCHMARKS=OFF \
  -DXBASE_FUZZERS=ON "-DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all" >/dev/null
cmake --build "$build" -j4 --target xbase_fuzz_dbf_header xbase_fuzz_expression xbase_fuzz_cdx xbase_fuzz_memo xbase_fuzz_table

data="$root/platform/xbase/tests/data/infused-dbf"
seeds="$build/seeds"
mkdir -p "$seeds"/{dbf,cdx,memo,expression,table} "$build/findings"
cp "$data"/*.dbf "$seeds/dbf/"
cp "$data"/*.CDX "$seeds/cdx/"
for f in "$data"/*.FPT "$data"/*.fpt "$data"/*.dbt; do
  { printf '\x08\x00\x00\x00'; head -c 20000 "$f"; } > "$seeds/memo/$(basename "$f")"
done
for t in calls contacts; do  # length of the .dbf (two bytes, low first), the .dbf, the .FPT
  n=$(stat -c %s "$data/$t.dbf")
  { printf "\\x$(printf %02x $((n & 255)))\\x$(printf %02x $((n >> 8)))"; cat "$data/$t.dbf" "$data/$t.FPT"; } > "$seeds/table/$t"
done
printf '%s' "dtos(book_date) >= '20240101' .and. dtos(book_date) <= '20241231' .and. sales_id = 'ABC'" > "$seeds/expression/filter"
printf '%s' "upper(loccode)+str(rooms,6,1)" > "$seeds/expression/key"
printf '%s' "iif(active, substr(loccode,2,3), left(sales_id,2)) = 'x' .or. book_date - ctod('01/02/24') > 3" > "$seeds/expression/mixed"

# Sanitizers stop at their first report, so a finding ends the run with an error.
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1

status=0
for pair in dbf_header:dbf expression:expression cdx:cdx memo:memo table:table; do
  target="${pair%%:*}" corpus="$seeds/${pair##*:}"
  out="$build/findings/$target"
  rm -rf "$out" && mkdir -p "$out"
  echo "== $target ($seconds s)"
  found=0
  if ! "$build/platform/xbase/xbase_fuzz_$target" "$corpus" -artifact_prefix="$out/" \
       -max_total_time="$seconds" -max_len=70000 -rss_limit_mb=4096 >"$out/log" 2>&1; then
    found=1
  fi
  if grep -q 'runtime error:\|ERROR: AddressSanitizer\|ERROR: libFuzzer\|ERROR: LeakSanitizer' "$out/log" ||
     compgen -G "$out/crash-*" >/dev/null || compgen -G "$out/leak-*" >/dev/null ||
     compgen -G "$out/timeout-*" >/dev/null || compgen -G "$out/oom-*" >/dev/null; then
    found=1
  fi
  if [ "$found" -ne 0 ]; then
    status=1
    echo "   FINDING: see $out/log" && grep -m 5 'runtime error:\|ERROR:\|SUMMARY:' "$out/log" || true
  else
    tail -n 1 "$out/log"
  fi
done
[ "$status" -eq 0 ] && echo "no findings" || echo "fuzzing found faults"
exit $status
