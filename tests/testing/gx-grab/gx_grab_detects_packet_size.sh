#!/usr/bin/env bash
# Packet-size detection through gx-grab against the camera simulator: the largest size
# whose test packet crosses the link whole is 1500 on an MTU-1500 link and 9000 on an
# MTU-9000 link; a camera that takes at most 8192 gets 8192, and frames of the size
# found arrive complete.
set -euo pipefail

skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*"; exit 1; }
[ "$(id -u)" -eq 0 ] || skip "network namespaces need root"

prefix="gd$$"
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  "$NETNS_DIR/netns-down" "$prefix" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

"$NETNS_DIR/netns-up" "$prefix" 2 169.254.43 >/dev/null
host="${prefix}h"
start_camsim() {  # INDEX ADDRESS [OPTIONS]
  local index=$1 address=$2
  shift 2
  # Streams between acquisition start and stop, as cameras do: not while the packet size
  # is probed.
  ip netns exec "${prefix}c$index" "$CAMSIM" --bind-address "$address" --frame-size 640x480 --frame-rate 100 \
    --stream-start acquisition \
    --ready-file "$work/ready$index" "$@" >"$work/camsim$index.out" 2>&1 &
  pids+=($!)
  local deadline=$((SECONDS + 30))
  until [ -f "$work/ready$index" ]; do
    [ $SECONDS -lt $deadline ] || fail "camsim $index did not start: $(cat "$work/camsim$index.out")"
    sleep 0.05
  done
}
start_camsim 1 169.254.43.2
start_camsim 2 169.254.43.3 --max-packet-size 8192

set_mtu() {
  local mtu=$1
  ip -n "$host" link set vh1 mtu "$mtu"
  ip -n "$host" link set vh2 mtu "$mtu"
  ip -n "$host" link set br0 mtu "$mtu"
  ip -n "${prefix}c1" link set vc mtu "$mtu"
  ip -n "${prefix}c2" link set vc mtu "$mtu"
}
payload=$((640 * 480 * 2))
expect_size() {  # WHAT CAMERA EXPECTED-SIZE
  local report
  report=$(ip netns exec "$host" "$GX_GRAB" --camera "$2" --detect-packet-size 1500,9000 --frames 20 \
      --payload-size "$payload" --expect-payload "$payload" --pattern camsim --start 0x10014=1 --stop 0x10018=1 \
      2>"$work/grab.err") \
    || fail "$1: $report $(grep -v 'Failed to wait' "$work/grab.err" | tail -5)"
  echo "$report" | grep -qx "packet-size: $3" || fail "$1: expected packet size $3: $report"
  echo "$report" | grep -qx "complete: 20" || fail "$1: frames not complete: $report"
  echo "$1: packet size $3, frames complete"
}
set_mtu 1500
expect_size "MTU 1500" 169.254.43.2 1500
set_mtu 9000
expect_size "MTU 9000" 169.254.43.2 9000
expect_size "camera clamping to 8192" 169.254.43.3 8192
