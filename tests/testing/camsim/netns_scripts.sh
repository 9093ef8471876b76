#!/usr/bin/env bash
# The netns scripts make what they print, can run again, and clean up completely.
set -euo pipefail

if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: network namespaces need root"
  exit 77
fi
prefix="cn$$"
trap '"$NETNS_DIR/netns-down" "$prefix" >/dev/null 2>&1 || true' EXIT

fail() { echo "FAIL: $*"; exit 1; }

out=$("$NETNS_DIR/netns-up" "$prefix" 2)
expected="host ${prefix}h br0 169.254.10.1/24
camera ${prefix}c1 vc 169.254.10.2/24
camera ${prefix}c2 vc 169.254.10.3/24"
[ "$out" = "$expected" ] || fail "netns-up printed: $out"

grep -q "169.254.10.3/24" <<<"$(ip -n "${prefix}c2" -4 addr show dev vc)" || fail "camera 2 has no address"
[ "$(ip -n "${prefix}h" link show master br0 | grep -c '^[0-9]')" -eq 2 ] || fail "bridge does not hold both veths"

"$NETNS_DIR/netns-up" "$prefix" 1 >/dev/null || fail "second netns-up failed"
grep -q "^${prefix}c2" <<<"$(ip netns list)" && fail "second netns-up left camera 2 behind"

"$NETNS_DIR/netns-down" "$prefix" >/dev/null
"$NETNS_DIR/netns-down" "$prefix" >/dev/null || fail "second netns-down failed"
grep -q "^${prefix}" <<<"$(ip netns list)" && fail "namespaces left after netns-down"

status=0
"$NETNS_DIR/netns-up" "$prefix" 1 10.0.0 >/dev/null 2>&1 || status=$?
[ "$status" -eq 2 ] || fail "a subnet outside 169.254.0.0/16 was not refused ($status)"
echo "netns scripts: ok"
