#!/usr/bin/env bash
# The server says at start which folder answers for slow clients wait in, and
# when the temporary folder it was given is missing or no folder (it then
# takes /tmp). Arguments: the server program, a folder to serve.
set -euo pipefail
server="$1" root="$2"
work="$(mktemp -d)"
pid=""
trap '[ -z "$pid" ] || kill "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir "$work/scratch"
touch "$work/file"

# TMPDIR, what the server's output must say
cases=(
  "$work/scratch|scratch files in $work/scratch ("
  "$work/missing|warning: TMPDIR names the folder \"$work/missing\", which cannot be used (no such file or directory): temporary files go to /tmp instead"
  "$work/file|warning: TMPDIR names the folder \"$work/file\", which cannot be used (not a directory): temporary files go to /tmp instead"
)
for c in "${cases[@]}"; do
  tmpdir="${c%%|*}" says="${c#*|}"
  TMPDIR="$tmpdir" HOTEL_QUERY_SECRET=s "$server" --root "$root" --port 0 --max-scratch-mb 300 >"$work/out" 2>&1 &
  pid=$!
  for _ in $(seq 1 100); do
    grep -q '^Serving' "$work/out" && break
    sleep 0.1
  done
  kill "$pid"
  wait "$pid" || true
  pid=""
  cat "$work/out"
  grep -qF -- "$says" "$work/out" || { echo "not said: $says"; exit 1; }
  grep -qF -- "at most 300 MB in all)" "$work/out" || { echo "the bound on scratch space is not said"; exit 1; }
  [ "$tmpdir" = "$work/scratch" ] || grep -qF -- "scratch files in /tmp (" "$work/out" || { echo "/tmp is not said"; exit 1; }
done
