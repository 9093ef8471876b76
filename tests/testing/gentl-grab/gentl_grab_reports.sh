#!/usr/bin/env bash
# What gentl-grab says when there is no camera to grab from, through the shipped producer
# in a test network of its own:
#   no-camera    nothing answers discovery: "No cameras found.", as the other consumers
#                say it, and the setup error's exit status 2
#   camera-gone  the camera (30 frames/s) falls silent mid-grab: the grab ends when no
#                frame comes for 1 s, and its counts are printed all the same with why it
#                stopped and why the camera's stop failed, and its frame rate, that of the
#                frames that came (the final time-out is no part of it); exit status 1, a
#                grab that failed (not 2, a usage or setup error)
#
#   gentl_grab_reports.sh no-camera|camera-gone
set -euo pipefail

. "$NETNS_DIR/lab.sh"
. "$GVSP_INJECT_DIR/forged-grab.sh"
case ${1:-} in no-camera | camera-gone) ;; *) echo "usage: $0 no-camera|camera-gone" >&2; exit 2 ;; esac
need_root
for tool in "$CAMSIM" "$CAMSIM_CLIENT" "$GENTL_GRAB" "$PRODUCER"; do
  [ -e "$tool" ] || { echo "missing $tool (scripts/build)" >&2; exit 2; }
done

lab_up gr 1
status=0
if [ "$1" = no-camera ]; then
  ip netns exec "$host" "$GENTL_GRAB" --frames 10 --scene wall:1500 "$PRODUCER" >"$work/grab.out" 2>&1 || status=$?
  cat "$work/grab.out"
  [ "$status" -eq 2 ] || fail "exit status $status"
  [ "$(grep '^gentl-grab:' "$work/grab.out")" = "gentl-grab: No cameras found." ] || fail "not said so"
  echo "no-camera: passed"
  exit 0
fi

start_camsim 1 "$forged_camera" --camera nivra --identity nivra --zip --scene wall:1500 --frame-rate 30 \
  --log "$work/requests.log" --control-socket "$work/control"
ip netns exec "$host" "$GENTL_GRAB" --buffers 16 --frames 100000 --timeout 1000 --scene wall:1500 "$PRODUCER" \
  >"$work/grab.out" 2>&1 &
grab_pid=$!
pids+=("$grab_pid")
fail_log=$work/grab.out
deadline=$((SECONDS + 120))
until [ "$(camera_blocks)" -ge 30 ] 2>/dev/null; do
  [ "$SECONDS" -lt "$deadline" ] || fail "the camera did not stream"
  kill -0 "$grab_pid" 2>/dev/null || fail "the grab ended before the camera streamed"
  sleep 0.05
done
control silent on >/dev/null
wait "$grab_pid" || status=$?
forget_process "$grab_pid"
grep -v '^[0-9][0-9]\.\|^\[' "$work/grab.out"
[ "$status" -eq 1 ] || fail "exit status $status"
! grep -q '^gentl-grab:' "$work/grab.out" || fail "the grab ended as a setup error"
# The frame the camera was sending when it fell silent may come cut short.
delivered=$(sed -n 's/^delivered \([0-9]*\), incomplete [01], lost 0 (underruns 0), pattern errors 0$/\1/p' "$work/grab.out")
[ -n "$delivered" ] && [ "$delivered" -ge 1 ] || fail "no counts"
grep -qx "frame ids: $delivered distinct, 0 repeated, 0 out of order, 0 never seen, 0 foreign (ids 1 to $delivered)" \
  "$work/grab.out" || fail "no count by id"
grep -qx "stopped after $delivered frames: no frame came within 1000 ms" "$work/grab.out" || fail "no reason"
grep -q '^stopping the camera failed: ' "$work/grab.out" || fail "the failed stop not told"
# About 30; the second the grab waited after the last frame would have halved it.
rate=$(sed -n 's/^\([0-9.]*\) frames\/s over [0-9.]* s$/\1/p' "$work/grab.out")
[ -n "$rate" ] || fail "no frame rate"
awk -v rate="$rate" 'BEGIN { exit !(rate >= 20 && rate <= 45) }' || fail "$rate frames/s from a camera at 30 frames/s"
echo "camera-gone: passed"
