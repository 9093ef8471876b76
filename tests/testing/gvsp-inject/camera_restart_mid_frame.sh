#!/usr/bin/env bash
# A camera that restarts its stream in the middle of a frame is followed: one simulated
# Nivra camera at 30 frames/s, the shipped producer grabbing from it with gentl-grab, and
# after 4 s of frames the camera restarts (camsim's "restart mid-frame": the frame in
# progress is cut after half its packets and block ids begin again at 1). The grab fails
# when no frame arrives for 1 s; the first frame of the new numbering arrives within a
# second of the restart (measured from the last whole frame before it, up to a frame's
# time earlier), and from then on every frame of the new numbering is whole and right, at
# least half those the camera sent while a buffer was free (a frame the producer dropped for
# want of a queued buffer while the checking consumer was behind on a busy machine is none:
# testing/gvsp-inject/forged-grab.sh).
set -euo pipefail

. "$NETNS_DIR/lab.sh"
. "$GVSP_INJECT_DIR/forged-grab.sh"
need_root

readonly restart_block=120 after_s=3 deadline_ms=1000
# 120 old ids against at most 100 new ones: the numbering a frame belongs to shows.
forged_grab_start rs $((1 + restart_block / forged_frame_rate + after_s)) "$deadline_ms"
wait_for_camera_blocks "$restart_block"
control restart mid-frame >/dev/null || fail "camsim refused: restart mid-frame"
forged_grab_wait
[ "$grab_status" -ne 2 ] || fail "the grab could not run (exit 2)"
echo "camera: $(control stream-stats 2>&1)"

# old_last: arrival of the last whole frame of the old numbering before the first frame of
# the new one; new_first: that first frame; then the new numbering's frames as counted.
read -r old_top old_last new_first new_whole new_other old_after < <(awk '
  !restarted && $2 > top { top = $2 }
  !restarted && $2 + 20 < top { restarted = 1; first = $1 }
  !restarted && $3 == "complete" && $4 == "right" { last = $1 }
  restarted && $2 + 20 < top { if ($3 == "complete" && $4 == "right") whole++; else other++ }
  restarted && $2 + 20 >= top { old++ }
  END { printf "%d %d %d %d %d %d\n", top, last, first, whole, other, old }' "$work/frames.log")
[ "$new_first" -ne 0 ] ||
  fail "no frame after the restart, the last at frame $old_top: $(grep '^delivered' "$work/grab.out") ($grab_stopped)"
new_dropped=$(grab_dropped "$new_first")
echo "old numbering up to frame $old_top; first new frame $((new_first - old_last)) ms after the last whole old one;" \
  "new frames: $new_whole whole, $new_other not, $new_dropped dropped while the grab was behind;" \
  "old frames after the restart: $old_after"
[ -z "$grab_stopped" ] || fail "frames stopped: $(grep '^delivered' "$work/grab.out") ($grab_stopped)"
[ "$old_top" -ge $((restart_block - 30)) ] || fail "the grab did not see the old numbering (up to $old_top)"
[ $((new_first - old_last)) -le 1100 ] || fail "the first frame after the restart took $((new_first - old_last)) ms"
[ "$new_other" -eq 0 ] || fail "$new_other frames of the new numbering were not whole and right"
[ "$new_whole" -ge $(((after_s * forged_frame_rate - new_dropped) / 2)) ] ||
  fail "only $new_whole whole frames after the restart, $new_dropped dropped while the grab was behind"
echo "camera_restart_mid_frame: passed"
