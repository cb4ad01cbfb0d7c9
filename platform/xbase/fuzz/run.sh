#!/usr/bin/env bash
# Builds the xBase fuzz targets with clang and runs each for a while.
#   platform/xbase/fuzz/run.sh [seconds-per-target]   (default 60)
# Seeds: the test data tables and indexes; findings go to build-xbase-fuzz/findings.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
build="$root/build-xbase-fuzz"
seconds="${1:-60}"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DBUILD_TESTING=OFF -DBUILD_BENCHMARKS=OFF \
  -DXBASE_FUZZERS=ON "-DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link,address,undefined" >/dev/null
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

status=0
for pair in dbf_header:dbf expression:expression cdx:cdx memo:memo table:table; do
  target="${pair%%:*}" corpus="$seeds/${pair##*:}"
  echo "== $target ($seconds s)"
  (cd "$build/findings" && "$build/platform/xbase/xbase_fuzz_$target" "$corpus" \
     -max_total_time="$seconds" -max_len=70000 -rss_limit_mb=4096 2>&1 | tail -n 2) || status=1
done
exit $status
