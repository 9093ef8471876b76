#!/usr/bin/env bash
# A camera at RATE frames/s goes on through stream datagrams from its own address and
# stream port that are not its new stream, and they cost the host at most one frame each
# event and no more than a few requests: one simulated Nivra camera, the shipped producer
# grabbing from it with gentl-grab, and gvsp-inject sending once the camera has sent a
# second of frames. MODE is one of the forged modes of testing/gvsp-inject/forged-grab.sh,
# with sprays of SPRAY seconds (5 unless given). An event is one round of the forger (one
# answered request for answer-resends). Each passes when frames never stop for 2 s, and:
#   - every frame the camera began from the forgery's start to the last one delivered
#     arrived once, complete and, where checked, right, but for as many as the events may
#     cost: one camera frame each event where a forged packet takes a position of a frame
#     the camera sends later (far-pause, next-block, answer-resends: such a frame arrives
#     incomplete, or complete with the forger's bytes where its answer came first), none
#     for the others; otherwise never complete with bytes not the camera's; a frame the
#     producer dropped for want of a queued buffer while the grab was behind on a busy
#     machine is none the camera sent while a buffer was free and is not counted
#     (testing/gvsp-inject/forged-grab.sh); and the frames go on for at least half a second
#     of the camera's after the forgery;
#   - no frame id is delivered twice, and forged frames (ids beyond every block the camera
#     began) at most one each event;
#   - but forged datagrams that meet a pause of the camera's may be taken as its stream, a
#     limit the README names: a real camera at these rates does not pause, a busy machine's
#     camsim does and logs each block it began late. Then a replay's frames and ids are not
#     judged (it is taken as the camera beginning its ids again), and the requests of every
#     mode are held to the one budget of packets asked, not counted;
#   - the camera's PACKETRESEND requests from the forgery's start to the end stay within
#     requests_per_event for each event and requests_per_second for each second, and
#     within the mode's own bound; the packets they ask for within packets_per_event for
#     each event (about a camera block's). The camera loses nothing but for answer-resends, so each
#     request is the forgery's cost, but for one per datagram the lab dropped for want of
#     room (its sockets and links) and for those of the block the camera was still sending
#     (after a pause of a busy machine's camsim longer than the packet time-out). The mode's
#     bound: for datagrams behind the stream (old-block, replay, behind-pair*) no request at
#     all, and none ever for the old block 5; for blocks 1,000 ahead at most 4 requests per
#     forged block (a leap asks once for each of the few blocks a camera still holds); all
#     of them for no more packets than a camera's block holds per request allowed.
#
#   forged_stream.sh MODE RATE [SPRAY]
set -euo pipefail

. "$NETNS_DIR/lab.sh"
. "$GVSP_INJECT_DIR/forged-grab.sh"
need_root

readonly requests_per_event=12 requests_per_second=100 packets_per_event=1000 requests_per_forged_block=4
[ $# -ge 2 ] && [[ $2 =~ ^[1-9][0-9]*$ ]] && forged_mode "$1" "${3:-5}" "$2" ||
  { echo "usage: $0 ${forged_modes//[[:space:]]/|} RATE [SPRAY]" >&2; exit 2; }
mode=$1 rate=$2
forged_mode_grab fs "$mode" "${3:-5}" "$rate"
echo "$mode at $rate frames/s: $(grep -v '^forgery:' "$work/forge.out" | tr '\n' ' ')"
echo "$forgery_summary"

# Forged blocks ahead carry ids beyond every block the camera began.
last_camera_frame=$(awk -v top="$camera_total" '$2 <= top && $2 > last { last = $2 } END { print last + 0 }' "$work/frames.log")
frames=$(camera_frames "$span_first" "$last_camera_frame")
repeated=$(repeated_frames)
requests=$(resend_requests "$requests_from")
# Block 5 was long delivered: whatever the host asks of it, it asks because of the forgery.
forged_requests=0
[ "$mode" != old-block ] || forged_requests=$(count_of requests "$(resend_requests "$requests_from" 5 5)")
forged_delivered=$(awk -v top="$camera_total" '$2 > top' "$work/frames.log" | wc -l)
events=$forgery_rounds
# A replay that meets a pause of the camera's stands where the camera's own stream would go on
# and is taken as the camera beginning its ids again (README). A real camera at this rate does
# not pause; a busy machine's camsim does, and says so.
camera_late=$(awk -v first="$span_first" -v last="$span_last" '
  / ms late: the camera fell behind its frame rate$/ {
    for (i = 1; i < NF; i++) if ($i == "block") block = $(i + 1) + 0
    if (block > first && block <= last + 1) n++
  }
  END { print n + 0 }' "$work/requests.log")
seconds=$(((grab_ended - forgery_began + 999) / 1000))
echo "camera: $(control stream-stats 2>&1); $camera_packets_per_block packets a block"
echo "grab: $(grep '^delivered' "$work/grab.out"); $(grep '^underruns while' "$work/grab.out" || echo "no underruns")"
echo "camera frames $span_first..$last_camera_frame (forgery from $span_first to $span_last): $frames"
echo "frame ids delivered twice: $repeated; forged frames delivered: $forged_delivered; events: $events"
echo "from the forgery on ($seconds s): $requests ($forged_requests for block 5) for $forgery_datagrams forged datagrams;" \
  "datagrams the lab dropped for want of room: $drops"

[ "$grab_status" -ne 2 ] || fail "the grab ended in an error: $(grep -m3 'gentl-grab:\|stopped after' "$work/grab.out")"
[ -z "$grab_stopped" ] || fail "frames stopped: $(grep '^delivered' "$work/grab.out") ($grab_stopped)"
# A forger that a busy machine slowed leaves no room after it for blocks forged ahead: the grab
# ends a second of frames before the camera's ids reach them, and nothing after is judged.
after_forgery=$((span_last + (rate + 1) / 2))
case $mode in
  ahead-*) [ "$after_forgery" -lt $((forgery_first_block - rate)) ] || after_forgery=0 ;;
esac
[ "$after_forgery" -gt 0 ] || echo "the camera's ids neared the forged blocks before the forgery ended: frames after it are not judged"
[ "$last_camera_frame" -ge "$after_forgery" ] ||
  fail "the camera's frames did not go on after the forgery: the last was $last_camera_frame, the forgery ended at $span_last"
# Frames a forged packet may cost: those where it took a position the camera sends later.
frames_per_event=0
case $mode in far-pause | next-block | answer-resends) frames_per_event=1 ;; esac
# A forged answer that reaches the host before the camera's own completes its frame with
# the forger's bytes: nothing in GVSP tells the two apart, and an honest camera's frame is
# not held back to wait for a second copy. Such a frame counts as the event's one frame.
wrong=$(count_of wrong "$frames")
wrong_allowed=0
[ "$mode" != answer-resends ] || wrong_allowed=$wrong
[ "$wrong" -eq "$wrong_allowed" ] ||
  fail "camera frames delivered complete with bytes that are not the camera's: $frames"
not_whole=$(($(count_of incomplete "$frames") + $(count_of missing "$frames") + wrong_allowed))
[ "$camera_late" -eq 0 ] ||
  echo "the camera fell behind its frame rate $camera_late times while the forgery lasted (a busy machine's camsim)"
if [ "$mode" = replay ] && [ "$camera_late" -gt 0 ]; then
  echo "a replay in the camera's pause is taken as its new run, so the frames and their ids are not judged"
else
  [ "$not_whole" -le $((frames_per_event * events)) ] ||
    fail "the camera's frames did not go on whole: $frames ($grab_consumer_underruns underruns the grab caused)," \
      "$((frames_per_event * events)) frames allowed for $events events"
  [ "$repeated" -eq 0 ] || fail "$repeated frame ids delivered twice: $(awk '{ n[$2]++ } n[$2] == 2 { print $2 }' "$work/frames.log" | head -10 | tr '\n' ' ')"
  [ "$forged_delivered" -le "$events" ] || fail "$forged_delivered forged frames delivered for $events events"
fi
[ "$forged_requests" -eq 0 ] || fail "$forged_requests requests for the old block 5"
# Each request allowed may ask for up to a block's packets.
head=$(count_of head "$requests")
case $mode in
  old-block | replay | behind-pair*) mode_requests=0 ;;
  ahead-*)
    [ "$camera_total" -lt "$forgery_first_block" ] ||
      fail "the camera reached the forged blocks (from $forgery_first_block): the counts cannot tell them apart"
    mode_requests=$((requests_per_forged_block * forgery_blocks)) ;;
  *) mode_requests=$((requests_per_event * events)) ;;
esac
rate_requests=$((requests_per_second * seconds))
allowed_requests=$((drops + (mode_requests < rate_requests ? mode_requests : rate_requests)))
allowed_packets=$(((allowed_requests + head) * camera_packets_per_block))
event_packets=$(((drops + head) * camera_packets_per_block + packets_per_event * events))
[ "$event_packets" -ge "$allowed_packets" ] || allowed_packets=$event_packets
# Forged datagrams that meet a pause of the camera's may be taken as its stream, and what that
# stream lacks is asked for as the camera's own losses are: in as many requests as it takes,
# within the one budget of packets asked (80 blocks at once, 32 a second).
if [ "$camera_late" -gt 0 ]; then
  allowed_requests=$(($(count_of requests "$requests") - head))
  budget_packets=$(((drops + head + 80 + 32 * seconds) * camera_packets_per_block))
  [ "$allowed_packets" -ge "$budget_packets" ] || allowed_packets=$budget_packets
fi
[ $(($(count_of requests "$requests") - head)) -le "$allowed_requests" ] &&
  [ "$(count_of packets "$requests")" -le "$allowed_packets" ] ||
  fail "$requests from the forgery on: more than the $allowed_requests requests allowed beside those of the head" \
    "($requests_per_event an event, $requests_per_second a second, the mode's own bound $mode_requests)," \
    "or more than $allowed_packets packets ($packets_per_event an event)"
echo "$mode at $rate frames/s: passed"
