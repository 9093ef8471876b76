#!/usr/bin/env bash
# The shipped producer recovers a lossy stream whichever way the camera marks its resent
# packets: one simulated Nivra camera that loses packets (LOSS, as testing/gentl-grab/
# loss-rig.sh names them), resends them with status RESEND (packet-resend 0x0100, or success
# 0x0000 as GigE Vision 1.x cameras and many later ones do), streams at RATE frames/s with
# IDS-bit block ids and stops after FRAMES frames and one more; gentl-grab grabs them. Each
# of the FRAMES frames the camera sent while a buffer was free is delivered once and whole
# (one resent after a newer frame came may come after it; one the producer dropped for want
# of a queued buffer while the consumer was behind, holding the buffers or not yet taking
# finished ones, is the consumer's; while the producer held them itself, it is the
# producer's), and the requests stay about the packets lost: no more PACKETRESEND
# commands, and no more packets resent, than a tenth above the packets the camera lost (and
# a few requests, or a batch of packets, that the host's socket may have dropped too).
#
#   loss_resend_kinds.sh LOSS RESEND RATE IDS FRAMES
set -euo pipefail

. "$NETNS_DIR/lab.sh"
. "$GVSP_INJECT_DIR/forged-grab.sh"
. "$GENTL_GRAB_DIR/loss-rig.sh"
[ $# -eq 5 ] || { echo "usage: $0 LOSS RESEND RATE IDS FRAMES" >&2; exit 2; }
need_root

frames=$5
loss_grab "$@"
echo "$*: frames $loss_whole whole of $frames, $loss_repeated delivered again, $loss_never never, $loss_late late," \
  "$loss_foreign foreign, $loss_broken incomplete or wrong"
echo "camera: $loss_lost packets lost, $loss_requests requests, $loss_resent packets resent, $loss_unavailable unavailable"
echo "gentl-grab: $loss_ids"
# A frame the producer dropped for want of a queued buffer while the consumer was behind (a
# busy machine) is the consumer's loss, not the receiver's.
[ $((loss_whole + loss_never)) -eq "$frames" ] && [ "$loss_never" -eq "$loss_dropped" ] &&
  [ "$loss_repeated" -eq 0 ] && [ "$loss_foreign" -eq 0 ] && [ "$loss_broken" -eq 0 ] ||
  fail "not every frame the camera sent while a buffer was free delivered once and whole ($loss_never never," \
    "$loss_dropped of them dropped while the consumer was behind; $loss_underruns underruns," \
    "$loss_consumer_underruns the consumer's)"
# gentl-grab's own count agrees, the frame after them included unless it too found no buffer;
# the last frames may all have found none.
[[ $loss_ids =~ ^"frame ids: "([0-9]+)" distinct, 0 repeated, "[0-9]+" out of order, "([0-9]+)" never seen, 0 foreign (ids 1 to "([0-9]+)")"$ ]] &&
  [ $((BASH_REMATCH[1] + BASH_REMATCH[2])) -eq "${BASH_REMATCH[3]}" ] && [ "${BASH_REMATCH[2]}" -le "$loss_dropped" ] &&
  [ "${BASH_REMATCH[3]}" -ge $((frames - loss_dropped)) ] ||
  fail "gentl-grab counted the frames otherwise: $loss_ids"
[ "$loss_lost" -gt 0 ] || fail "the camera lost nothing"
[ "$loss_requests" -le $((loss_lost + loss_lost / 10 + 4)) ] || fail "$loss_requests requests for $loss_lost packets lost"
[ "$loss_resent" -le $((loss_lost + loss_lost / 10 + 64)) ] || fail "$loss_resent packets resent for $loss_lost lost"
echo "$*: passed"
