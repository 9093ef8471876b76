#!/usr/bin/env bash
# A camera at 96 frames/s goes on whole through stream datagrams from its own address and
# stream port that are not its new stream, and they cost the host no more than a few
# requests: one simulated Nivra camera, the shipped producer grabbing from it with
# gentl-grab (the content of every 4th frame checked, so that the grab keeps up on a small
# machine), and gvsp-inject sending once the camera has sent a second of frames. CASE picks
# the forgery:
#   old-block          a whole block 5 (leader, 48 payload packets, trailer), long gone,
#                      every 1 ms for 5 s
#   ahead-payload      one payload datagram of the block 1,000 beyond the camera's latest,
#                      every 1 ms for 5 s, following the camera's blocks
#   ahead-block        a whole block (leader, 48 payload packets, trailer) 1,000 beyond the
#                      camera's latest, every 1 ms for 5 s, following the camera's blocks
#   replay             every datagram of the camera's in 1 s, sent again 3 s after it left
#   behind-pair        a payload datagram of block N-10 and one of N-9 (N the camera's
#                      latest), back to back, three times half a second apart (64-bit ids)
#   behind-pair-16bit  the same with 16-bit ids
# Each passes when frames never stop for 2 s, and:
#   - every frame the camera began from the forgery's start to the last one delivered
#     arrived complete and, where checked, right; only as many may be missing as the grab
#     had underruns (frames that found no free buffer on a busy machine); and the frames go
#     on for at least a second of the camera's after the forgery;
#   - no frame id is delivered twice;
#   - the camera's PACKETRESEND requests from the forgery's start to the end stay within
#     the case's bound. The camera loses nothing here, so each request is the forgery's
#     cost, but for one per datagram the host's own sockets dropped for want of room. The
#     bound: for datagrams behind the stream (old-block, replay, behind-pair*) no request
#     at all, and none ever for the old block 5; for blocks ahead at most 4 requests per
#     forged block (a leap asks once for each of the few blocks a camera still holds), for
#     no more packets than 4 of the camera's blocks hold.
#
#   forged_stream_96fps.sh CASE
set -euo pipefail

. "$NETNS_DIR/lab.sh"
. "$GVSP_INJECT_DIR/forged-grab.sh"
need_root

forged_frame_rate=96
forged_check_every=4
readonly before_s=1 after_s=2 deadline_ms=2000 requests_per_forged_block=4
standard=()
case ${1:-} in
  old-block) forgery=(--block 5 --step 0 --whole-block 48 --every 1 --for 5); forgery_s=5 ;;
  ahead-payload) forgery=(--ahead 1000 --follow --every 1 --for 5); forgery_s=5 ;;
  ahead-block) forgery=(--ahead 1000 --follow --whole-block 48 --every 1 --for 5); forgery_s=5 ;;
  replay) forgery=(--record 1 --replay-after 3); forgery_s=4 ;;
  behind-pair) forgery=(--behind 10 --blocks 2 --follow --every 500 --for 1.5); forgery_s=2 ;;
  behind-pair-16bit)
    forgery=(--standard-ids --behind 10 --blocks 2 --follow --every 500 --for 1.5); forgery_s=2
    standard=(--gev-version 1.2) ;;
  *) echo "usage: $0 old-block|ahead-payload|ahead-block|replay|behind-pair|behind-pair-16bit" >&2; exit 2 ;;
esac
# The camera starts streaming about a second into the grab.
forged_grab_start f96 $((1 + before_s + forgery_s + 1 + after_s)) "$deadline_ms" ${standard[@]+"${standard[@]}"}
wait_for_camera_blocks $((before_s * forged_frame_rate))

drops_before=$(host_udp_drops)
span_first=$(camera_blocks)
forge "${forgery[@]}"
requests_from=$forgery_requests_from
echo "$1: $(grep -v '^forgery:' "$work/forge.out" | tr '\n' ' ')"
echo "$forgery_summary"
span_last=$(camera_blocks)
forged_grab_wait
[ "$grab_status" -ne 2 ] || fail "the grab could not run (exit 2)"
drops=$(($(host_udp_drops) - drops_before))

# Forged blocks ahead carry ids beyond every block the camera began.
last_camera_frame=$(awk -v top="$camera_total" '$2 <= top && $2 > last { last = $2 } END { print last + 0 }' "$work/frames.log")
frames=$(camera_frames "$span_first" "$last_camera_frame")
repeated=$(repeated_frames)
requests=$(resend_requests "$requests_from")
# Block 5 was long delivered: whatever the host asks of it, it asks because of the forgery.
forged_requests=0
[ "$1" != old-block ] || forged_requests=$(count_of requests "$(resend_requests "$requests_from" 5 5)")
forged_delivered=$(awk -v top="$camera_total" '$2 > top' "$work/frames.log" | wc -l)
echo "camera: $(control stream-stats 2>&1); $camera_packets_per_block packets a block"
echo "grab: $(grep '^delivered' "$work/grab.out")"
echo "camera frames $span_first..$last_camera_frame (forgery from $span_first to $span_last): $frames"
echo "frame ids delivered twice: $repeated; forged frames delivered: $forged_delivered"
echo "from the forgery on: $requests ($forged_requests for block 5) for $forgery_datagrams forged datagrams;" \
  "host datagrams dropped for want of room: $drops"

[ -z "$grab_stopped" ] || fail "frames stopped: $(grep '^delivered' "$work/grab.out") ($grab_stopped)"
[ "$last_camera_frame" -ge $((span_last + forged_frame_rate)) ] ||
  fail "the camera's frames did not go on after the forgery: the last was $last_camera_frame, the forgery ended at $span_last"
[ "$(count_of incomplete "$frames")" -eq 0 ] && [ "$(count_of wrong "$frames")" -eq 0 ] &&
  [ "$(count_of missing "$frames")" -le "$grab_underruns" ] ||
  fail "the camera's frames did not go on whole: $frames, $grab_underruns underruns"
[ "$repeated" -eq 0 ] || fail "$repeated frame ids delivered twice: $(awk '{ n[$2]++ } n[$2] == 2 { print $2 }' "$work/frames.log" | head -10 | tr '\n' ' ')"
[ "$forged_requests" -eq 0 ] || fail "$forged_requests requests for the old block 5"
allowed_requests=$drops
allowed_packets=$drops
case $1 in
  ahead-*)
    [ "$camera_total" -lt "$forgery_first_block" ] || fail "the camera reached the forged blocks (${forgery_first_block}): the check cannot tell them apart"
    allowed_requests=$((drops + requests_per_forged_block * forgery_blocks))
    allowed_packets=$((drops + requests_per_forged_block * forgery_blocks * camera_packets_per_block)) ;;
esac
[ "$(count_of requests "$requests")" -le "$allowed_requests" ] && [ "$(count_of packets "$requests")" -le "$allowed_packets" ] ||
  fail "$requests from the forgery on, beyond the $allowed_requests requests for $allowed_packets packets allowed"
echo "$1: passed"
