#!/usr/bin/env bash
# A camera at 96 frames/s goes on whole through stream datagrams from its own address and
# stream port that are not its new stream, and they cost the host no more than a few
# requests: one simulated Nivra camera, the shipped producer grabbing from it with
# gentl-grab, and gvsp-inject sending once the camera has sent a second of frames. CASE
# is one of the forged modes of testing/gvsp-inject/forged-grab.sh, with sprays of 5 s:
# old-block, ahead-payload, ahead-block (a block 1,000 ahead every millisecond, one payload
# packet or whole), replay (of 1 s of the camera's datagrams, 3 s later), behind-pair and
# behind-pair-16bit (payloads of blocks N-10 and N-9). Each passes when frames never stop
# for 2 s, and:
#   - every frame the camera began from the forgery's start to the last one delivered
#     arrived complete and, where checked, right; only as many may be missing as the grab
#     had underruns (frames that found no free buffer on a busy machine); and the frames go
#     on for at least half a second of the camera's after the forgery;
#   - no frame id is delivered twice;
#   - the camera's PACKETRESEND requests from the forgery's start to the end stay within
#     the case's bound. The camera loses nothing here, so each request is the forgery's
#     cost, but for one per datagram the lab dropped for want of room (its sockets and
#     links) and for those of the block the camera was still sending (after a pause of a
#     busy machine's camsim longer than the packet time-out). The bound: for datagrams
#     behind the stream (old-block, replay, behind-pair*) no request at all, and none
#     ever for the old block 5; for blocks ahead at most 4 requests per forged block (a
#     leap asks once for each of the few blocks a camera still holds); all of them for
#     no more packets than a camera's block holds per request allowed.
#
#   forged_stream_96fps.sh CASE
set -euo pipefail

. "$NETNS_DIR/lab.sh"
. "$GVSP_INJECT_DIR/forged-grab.sh"
need_root

readonly spray_s=5 requests_per_forged_block=4
forged_mode "${1:-}" "$spray_s" || { echo "usage: $0 ${forged_modes// /|}" >&2; exit 2; }
forged_mode_grab f96 "$1" "$spray_s"
echo "$1: $(grep -v '^forgery:' "$work/forge.out" | tr '\n' ' ')"
echo "$forgery_summary"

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
  "datagrams the lab dropped for want of room: $drops"

[ "$grab_status" -ne 2 ] || fail "the grab ended in an error: $(grep -m3 'gentl-grab:\|stopped after' "$work/grab.out")"
[ -z "$grab_stopped" ] || fail "frames stopped: $(grep '^delivered' "$work/grab.out") ($grab_stopped)"
[ "$last_camera_frame" -ge $((span_last + forged_frame_rate / 2)) ] ||
  fail "the camera's frames did not go on after the forgery: the last was $last_camera_frame, the forgery ended at $span_last"
[ "$(count_of incomplete "$frames")" -eq 0 ] && [ "$(count_of wrong "$frames")" -eq 0 ] &&
  [ "$(count_of missing "$frames")" -le "$grab_underruns" ] ||
  fail "the camera's frames did not go on whole: $frames, $grab_underruns underruns"
[ "$repeated" -eq 0 ] || fail "$repeated frame ids delivered twice: $(awk '{ n[$2]++ } n[$2] == 2 { print $2 }' "$work/frames.log" | head -10 | tr '\n' ' ')"
[ "$forged_requests" -eq 0 ] || fail "$forged_requests requests for the old block 5"
# Each request allowed may ask for up to a block's packets.
head=$(count_of head "$requests")
allowed_requests=$drops
case $1 in
  ahead-*)
    [ "$camera_total" -lt "$forgery_first_block" ] ||
      fail "the camera reached the forged blocks (from $forgery_first_block): the counts cannot tell them apart"
    allowed_requests=$((drops + requests_per_forged_block * forgery_blocks)) ;;
esac
[ $(($(count_of requests "$requests") - head)) -le "$allowed_requests" ] &&
  [ "$(count_of packets "$requests")" -le $(((allowed_requests + head) * camera_packets_per_block)) ] ||
  fail "$requests from the forgery on: more than the $allowed_requests requests allowed beside those of the head"
echo "$1: passed"
