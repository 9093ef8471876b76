#!/usr/bin/env bash
# gx-grab against the camera simulator in network namespaces of its own: frames lost in
# part at the camera (1 % at random, bursts of 64 packets, lost trailers) come out
# complete and byte-exact through packet resend, with standard and with extended ids.
# The simulator serves resends between its stream batches, slowly on a loaded machine: the
# frame rate is modest, the grabber waits long for resent packets and the control channel
# long for answers.
set -euo pipefail

. "$NETNS_DIR/lab.sh"
need_root

lab_up gr 1 169.254.42
camera=169.254.42.2
start_camsim 1 "$camera" --frame-size 640x480 --frame-rate 25 --resend-history 64 --seed 17 \
  --control-socket "$work/control" --log "$work/requests.log"

control() { "$CAMSIM_CLIENT" control "$work/control" "$1" >/dev/null || fail "camsim refused: $1"; }
value() { echo "$2" | sed -n "s/^$1: //p"; }
payload=$((640 * 480 * 2))
# FRAMES, then gx-grab options: every frame complete, the pattern intact, resends asked.
expect_recovered() {
  local what=$1 frames=$2
  shift 2
  local report
  report=$(ip netns exec "${prefix}h" "$GX_GRAB" --camera "$camera" --frames "$frames" --payload-size "$payload" \
      --expect-payload "$payload" --packet-size 1500 --buffers 48 --packet-timeout 200 --frame-retention 1500 --gvcp-timeout 1000 \
      --pattern camsim "$@" 2>"$work/grab.err") \
    || fail "$what: $report $(grep -v 'Failed to wait' "$work/grab.err" | tail -5)"
  [ "$(value complete "$report")" = "$frames" ] || fail "$what: not every frame complete: $report"
  [ "$(value resend-requests "$report")" -gt 0 ] || fail "$what: nothing was asked for again: $report"
  echo "$what: $frames frames complete, $(value resend-requests "$report") resend requests," \
    "$(value resend-packets "$report") packets resent"
}

control "stream-loss 0.01"
expect_recovered "1 % random loss" ${LOSS_FRAMES:-1000}
expect_recovered "1 % random loss, extended ids" 300 --extended-ids
control "stream-clear"
control "stream-burst 64 3"
control "stream-lose-trailer 5"
expect_recovered "bursts of 64 and lost trailers" 300
expect_recovered "bursts of 64 and lost trailers, extended ids" 300 --extended-ids
