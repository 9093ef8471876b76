#!/usr/bin/env bash
# Packet-size detection through gx-grab against the camera simulator: the largest size
# whose test packet crosses the link whole is 1500 on an MTU-1500 link and 9000 on an
# MTU-9000 link; a camera that takes at most 8192 gets 8192, and frames of the size
# found arrive complete.
set -euo pipefail

. "$NETNS_DIR/lab.sh"
need_root

lab_up gd 2 169.254.43
# Streams between acquisition start and stop, as cameras do: not while the packet size is
# probed.
camera_options=(--frame-size 640x480 --frame-rate 100 --stream-start acquisition)
start_camsim 1 169.254.43.2 "${camera_options[@]}"
start_camsim 2 169.254.43.3 "${camera_options[@]}" --max-packet-size 8192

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
  grep -qx "packet-size: $3" <<<"$report" || fail "$1: expected packet size $3: $report"
  grep -qx "complete: 20" <<<"$report" || fail "$1: frames not complete: $report"
  echo "$1: packet size $3, frames complete"
}
set_mtu 1500
expect_size "MTU 1500" 169.254.43.2 1500
set_mtu 9000
expect_size "MTU 9000" 169.254.43.2 9000
expect_size "camera clamping to 8192" 169.254.43.3 8192
