#!/usr/bin/env bash
# The shipped producer follows a camera that skips block ids, as one does for frames it
# dropped inside: one simulated Nivra camera that skips 6 ids after every fourth block
# (skip-6 of testing/gentl-grab/loss-rig.sh), streams at RATE frames/s with resends RESEND
# (off: the camera cannot resend and the host never asks; or packet-resend) and stops after
# FRAMES frames and one more; gentl-grab grabs them. Every frame the camera sent while a
# buffer was free is delivered once and whole (one the producer dropped for want of a queued
# buffer while the consumer was behind was not), and no other frame; without resends the
# host asks for nothing.
#
#   camera_skips_ids.sh RATE RESEND FRAMES
set -euo pipefail

. "$NETNS_DIR/lab.sh"
. "$GVSP_INJECT_DIR/forged-grab.sh"
. "$GENTL_GRAB_DIR/loss-rig.sh"
[ $# -eq 3 ] || { echo "usage: $0 RATE off|packet-resend FRAMES" >&2; exit 2; }
need_root

frames=$3
loss_grab skip-6 "$2" "$1" 64 "$frames"
echo "$*: frames $loss_whole whole of $frames (ids 1 to $loss_last_id), $loss_repeated delivered again," \
  "$loss_never never, $loss_late late, $loss_foreign foreign, $loss_broken incomplete or wrong"
echo "camera: $(control stream-stats 2>&1); $loss_requests requests"
echo "gentl-grab: $(grep '^delivered' "$work/grab.out"); $(grep '^underruns while' "$work/grab.out" || echo "no underruns")"
[ $((loss_whole + loss_never)) -eq "$frames" ] && [ "$loss_never" -eq "$loss_dropped" ] &&
  [ "$loss_repeated" -eq 0 ] && [ "$loss_foreign" -eq 0 ] && [ "$loss_broken" -eq 0 ] ||
  fail "not every frame the camera sent while a buffer was free delivered once and whole ($loss_never never," \
    "$loss_dropped of them dropped while the consumer was behind; $loss_underruns underruns," \
    "$loss_consumer_underruns the consumer's): $(grep '^frame ids' "$work/grab.out")"
[ "$2" != off ] || [ "$loss_requests" -eq 0 ] || fail "$loss_requests requests of a camera that cannot resend"
echo "$*: passed"
