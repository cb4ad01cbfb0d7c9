#!/usr/bin/env bash
# A secret file that is a folder, a pipe or readable by every user: the server
# refuses to start at once, saying why and what to do; a private one starts it.
# Arguments: the server program, a folder to serve.
set -euo pipefail
server="$1" root="$2"
work="$(mktemp -d)"
pid=""
trap '[ -z "$pid" ] || kill "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir "$work/folder"
mkfifo "$work/pipe"
printf 'open horse\n' >"$work/open" && chmod 644 "$work/open"
printf 'own horse\n' >"$work/own" && chmod 600 "$work/own"

# secret file, what the server must say
cases=(
  "$work/folder|cannot read the secret file: Cannot read $work/folder: it is a folder"
  "$work/pipe|cannot read the secret file: Cannot read $work/pipe: it is no plain file"
  "$work/open|the secret file $work/open can be read by every user of this machine (its mode is 0644), so the secret is no secret: make it readable by its owner alone (chmod 600 $work/open)"
)
for c in "${cases[@]}"; do
  file="${c%%|*}" says="${c#*|}"
  status=0
  said="$(env -u HOTEL_QUERY_SECRET timeout 20 "$server" --root "$root" --port 0 --secret-file "$file" 2>&1)" || status=$?
  echo "$said"
  [ "$status" -ne 0 ] && [ "$status" -ne 124 ] || { echo "not refused at start (status $status): $file"; exit 1; }
  grep -qF -- "$says" <<<"$said" || { echo "not said: $says"; exit 1; }
done

env -u HOTEL_QUERY_SECRET "$server" --root "$root" --port 0 --secret-file "$work/own" >"$work/out" 2>&1 &
pid=$!
for _ in $(seq 1 100); do
  grep -q '^Serving' "$work/out" && break
  sleep 0.1
done
grep -q '(shared secret required)' "$work/out" || { cat "$work/out"; echo "a private secret file did not start it"; exit 1; }
