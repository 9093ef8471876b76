#!/usr/bin/env bash
# The camera's frames go on through forged stream datagrams: one simulated Nivra camera at
# 30 frames/s, the shipped producer grabbing from it with gentl-grab, and gvsp-inject
# sending from the camera's address and stream port once the camera has sent 2 s of
# frames (single datagrams and runs right after a trailer of the camera's, in the pause
# between its frames, so that none of its packets comes between them). CASE picks the
# forgery:
#   single           one payload datagram 2^40 blocks ahead (64-bit ids)
#   payloads-far     two payload datagrams of one block 2^40 ahead, back to back (64-bit ids)
#   payloads-16bit   two payload datagrams of one block 30000 ahead, back to back (16-bit ids)
#   leader-trailer   a leader and a trailer of one block 1000 ahead, back to back (16-bit ids)
#   spray            one payload datagram every 10 ms for 10 s, each of the block after the
#                    one before, from 1000 ahead (64-bit ids)
#   whole-blocks     a whole block (leader, 4 payload packets, trailer) 40 beyond the
#                    camera's latest block every 100 ms for 3 s (64-bit ids)
# The grab fails when no frame arrives for 2 s. Frames are judged by when they arrived, and
# the camera's by their ids from the first that arrived then: before the forgery none is
# wrong; from its start to 1 s after its end (for whole blocks, 1 s after the camera's own
# blocks passed the last forged id, as no receiver can tell a forged block from the
# camera's of the same id) at least half the frames the camera sent while a buffer was
# free arrive whole; after that none is wrong or forged, every frame the camera sent while
# a buffer was free arrives, and at most one in ten of them incomplete. A frame the
# producer dropped for want of a queued buffer while the checking consumer was behind (a
# busy machine) is no frame sent while a buffer was free (testing/gvsp-inject/forged-grab.sh).
#
#   forged_stream_keeps_camera.sh CASE
set -euo pipefail

. "$NETNS_DIR/lab.sh"
. "$GVSP_INJECT_DIR/forged-grab.sh"
need_root

readonly far=1099511627776  # 2^40
readonly before_s=2 after_s=3 deadline_ms=2000
grace_ms=1000
standard=()
case ${1:-} in
  single) forgery=(--ahead "$far" --packet 2 --after-trailer); forgery_s=0 ;;
  payloads-far) forgery=(--ahead "$far" --send payload:1,payload:2 --after-trailer); forgery_s=0 ;;
  payloads-16bit)
    forgery=(--standard-ids --ahead 30000 --send payload:1,payload:2 --after-trailer); forgery_s=0
    standard=(--gev-version 1.2) ;;
  leader-trailer)
    forgery=(--standard-ids --ahead 1000 --send leader,trailer --after-trailer); forgery_s=0
    standard=(--gev-version 1.2) ;;
  spray) forgery=(--ahead 1000 --every 10 --for 10); forgery_s=10 ;;
  whole-blocks)
    forgery=(--ahead 40 --whole-block 4 --every 100 --for 3 --follow); forgery_s=3
    grace_ms=$((1000 + 40 * 1000 / forged_frame_rate)) ;;
  *) echo "usage: $0 single|payloads-far|payloads-16bit|leader-trailer|spray|whole-blocks" >&2; exit 2 ;;
esac
# The camera starts streaming about a second into the grab; the grab's time is a bound
# only: it ends once the camera has sent the frames of the grace and a second beyond those
# judged after it, however late a busy machine started the camera or the forger.
seconds=$((1 + before_s + forgery_s + (grace_ms + 999) / 1000 + after_s + 60))

forged_grab_start fs "$seconds" "$deadline_ms" ${standard[@]+"${standard[@]}"}
wait_for_camera_blocks $((before_s * forged_frame_rate))
forge "${forgery[@]}"
echo "$1: $(head -1 "$work/forge.out"); $forgery_summary"
stop_grab_at_camera_block $(($(camera_blocks) + (grace_ms + (after_s + 1) * 1000) * forged_frame_rate / 1000))
forged_grab_wait
[ "$grab_status" -ne 2 ] || fail "the grab could not run (exit 2)"

recovered=$((forgery_ended + grace_ms))
before=$(frame_counts "$(first_frame_time)" "$forgery_began")
during=$(frame_counts "$forgery_began" "$recovered")
after=$(frame_counts "$recovered" "$(last_frame_time)")
echo "frames before: $before"
echo "frames during (to $grace_ms ms after the forgery): $during"
echo "frames after: $after"
echo "camera: $(control stream-stats 2>&1)"
echo "grab: $(grep '^delivered' "$work/grab.out"); $(grep '^underruns while' "$work/grab.out" || echo "no underruns")"
if [ -n "$grab_stopped" ]; then
  last=$(awk 'END { print $1 }' "$work/frames.log")
  fail "frames stopped: $(grep '^delivered' "$work/grab.out"), the last $((last - forgery_ended)) ms after the forgery ended ($grab_stopped)"
fi
[ "$(count_of whole "$before")" -gt 0 ] && [ "$(count_of wrong "$before")" -eq 0 ] && [ "$(count_of forged "$before")" -eq 0 ] ||
  fail "the grab was not sound before the forgery: $before"
# The camera's frames by id: those from the first taken in the forgery's time, and those from
# the first taken after it, to the last that arrived.
first_during=$(first_camera_frame_from "$forgery_began")
first_after=$(first_camera_frame_from "$recovered")
last_id=$(awk -v camera="$camera_total" '$2 <= camera && $2 > last { last = $2 } END { print last + 0 }' "$work/frames.log")
[ -n "$first_during" ] && [ -n "$first_after" ] || fail "no frame of the camera's arrived during or after the forgery"
# Forged blocks the camera reached later took its ids: those stay in the forgery's part,
# however late the consumer took the camera's frames after them.
[ "$forgery_last_block" -gt "$camera_total" ] || [ "$first_after" -gt "$forgery_last_block" ] ||
  first_after=$((forgery_last_block + 1))
during_ids=$(camera_frames "$first_during" $((first_after - 1)))
after_ids=$(camera_frames "$first_after" "$last_id")
echo "camera frames $first_during..$((first_after - 1)) during: $during_ids"
echo "camera frames $first_after..$last_id after: $after_ids"
during_sent=$((first_after - first_during - $(count_of dropped "$during_ids")))
[ "$(count_of whole "$during_ids")" -ge $((during_sent / 2)) ] ||
  fail "fewer than half of the $during_sent frames the camera sent while a buffer was free whole during the forgery: $during_ids"
after_sent=$((last_id - first_after + 1 - $(count_of dropped "$after_ids")))
after_expected=$((($(last_frame_time) - recovered) * forged_frame_rate / 1000))
[ "$after_expected" -ge $((forged_frame_rate * 2)) ] || fail "the grab ended less than 2 s after the forgery"
[ "$(count_of wrong "$after_ids")" -eq 0 ] && [ "$(count_of wrong "$after")" -eq 0 ] && [ "$(count_of forged "$after")" -eq 0 ] ||
  fail "forged or wrong frames after the forgery: $after; $after_ids"
[ "$(count_of missing "$after_ids")" -eq 0 ] && [ "$(count_of incomplete "$after_ids")" -le $((after_sent / 10)) ] ||
  fail "the $after_sent frames the camera sent while a buffer was free did not come back whole after the forgery: $after_ids"
echo "$1: passed"
