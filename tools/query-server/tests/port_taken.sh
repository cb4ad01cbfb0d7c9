#!/usr/bin/env bash
# A second server on a port another one holds: it stops and says the port is
# taken and what to do. Arguments: the server program, a folder to serve.
set -euo pipefail
server="$1" root="$2"
out="$(mktemp)"
trap 'kill "$first" 2>/dev/null || true; rm -f "$out"' EXIT
HOTEL_QUERY_SECRET=first "$server" --root "$root" --port 0 >"$out" 2>&1 &
first=$!
for _ in $(seq 1 100); do
  grep -q '^Serving' "$out" && break
  sleep 0.1
done
port="$(sed -n 's/^Serving .* on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$out")"
[ -n "$port" ] || { echo "the first server did not start: $(cat "$out")"; exit 1; }
status=0
said="$(HOTEL_QUERY_SECRET=second "$server" --root "$root" --port "$port" 2>&1)" || status=$?
echo "$said"
[ "$status" -ne 0 ] || { echo "the second server started on a taken port"; exit 1; }
grep -q "Cannot listen on 127.0.0.1:$port: Address already in use. Another program listens on that port already" <<<"$said"
grep -q "stop it, or start this one with another --port" <<<"$said"
