#!/usr/bin/env bash
# What gentl-grab says when there is no camera to grab from, through the shipped producer
# in a test network of its own:
#   no-camera    nothing answers discovery: "No cameras found.", as the other consumers
#                say it, and the setup error's exit status 2
#   camera-gone  the camera (30 frames/s) falls silent mid-grab: the grab ends when no
#                frame comes for 1 s, and its counts are printed all the same with why it
#                stopped and why the camera's stop failed, and its frame rate, the camera's
#                (the final time-out is no part of it); exit status 1, a grab that failed
#                (not 2, a usage or setup error)
#   short-grab RATE FRAMES
#                a grab of FRAMES frames from a camera at RATE frames/s: its frame rate is
#                the camera's, from the frames it sent by the camera's time stamps, however
#                long the first took to come; for a single frame it says it cannot tell
#   restart-early  the camera (30 frames/s) begins its ids again after about 20 frames, so
#                that its new ids lie among those it sent: every frame came once, and the
#                grab says so (0 repeated, the ids began again once) with exit status 0
#                (the frame cut short by the restart allowed), and the camera's frame rate
#   consumer-behind  the consumer (4 buffers) is held up for 45 of the camera's frames
#                (30 frames/s) mid-grab, its thread given no time, so that the producer drops
#                frames for want of a queued buffer: the frame rate is still the camera's,
#                not that of the frames that came
# Frames the producer dropped for want of a queued buffer while the consumer was behind (a
# busy machine) are no frames the camera sent while a buffer was free: they are not counted
# as lost (testing/gvsp-inject/forged-grab.sh).
#
#   gentl_grab_reports.sh no-camera|camera-gone|short-grab RATE FRAMES|restart-early|consumer-behind
set -euo pipefail

. "$NETNS_DIR/lab.sh"
. "$GVSP_INJECT_DIR/forged-grab.sh"
case ${1:-} in
  no-camera | camera-gone | restart-early | consumer-behind) ;;
  short-grab) [[ ${2:-} =~ ^[1-9][0-9]*$ && ${3:-} =~ ^[1-9][0-9]*$ ]] || set -- usage ;;
  *) set -- usage ;;
esac
[ "$1" != usage ] ||
  { echo "usage: $0 no-camera|camera-gone|short-grab RATE FRAMES|restart-early|consumer-behind" >&2; exit 2; }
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

if [ "$1" = short-grab ]; then
  rate=$2 frames=$3
  start_camsim 1 "$forged_camera" --camera nivra --identity nivra --zip --scene wall:1500 --frame-rate "$rate" \
    --log "$work/requests.log" --control-socket "$work/control"
  ip netns exec "$host" "$GENTL_GRAB" --buffers 16 --frames "$frames" --scene wall:1500 "$PRODUCER" \
    >"$work/grab.out" 2>&1 || status=$?
  fail_log=$work/grab.out
  grep -v '^[0-9][0-9]\.\|^\[' "$work/grab.out"
  [ "$status" -eq 0 ] || fail "exit status $status"
  if [ "$frames" -eq 1 ]; then
    grep -qx "frame rate not measured: it takes 2 frames with the camera's time stamps, 1 came" "$work/grab.out" || fail "no word on the frame rate"
  else
    measured=$(sed -n 's/^\([0-9.]*\) frames\/s over [0-9.]* s$/\1/p' "$work/grab.out")
    [ -n "$measured" ] || fail "no frame rate"
    # By the camera's stamps the rate is its own, but for a simulator that a busy machine
    # held up for a frame (two frames at 30 frames/s have come 18 frames/s apart); one
    # interval too many doubles it, the camera's start or a frame taken late takes it
    # anywhere.
    awk -v measured="$measured" -v rate="$rate" 'BEGIN { exit !(measured >= rate * 0.5 && measured <= rate * 1.5) }' ||
      fail "$measured frames/s from $frames frames of a camera at $rate frames/s"
  fi
  echo "short-grab $rate $frames: passed"
  exit 0
fi

if [ "$1" = restart-early ]; then
  start_camsim 1 "$forged_camera" --camera nivra --identity nivra --zip --scene wall:1500 --frame-rate 30 \
    --log "$work/requests.log" --control-socket "$work/control"
  # The frame the camera was sending when it restarted may come cut short: --allow-lost
  # leaves the exit status to the count by id.
  ip netns exec "$host" "$GENTL_GRAB" --buffers 16 --frames 60 --allow-lost --scene wall:1500 \
    --frame-log "$work/frames.log" "$PRODUCER" >"$work/grab.out" 2>&1 &
  grab_pid=$!
  pids+=("$grab_pid")
  fail_log=$work/grab.out
  wait_for_camera_blocks 20
  control restart >/dev/null || fail "camsim refused: restart"
  wait "$grab_pid" || status=$?
  forget_process "$grab_pid"
  grep -v '^[0-9][0-9]\.\|^\[' "$work/grab.out"
  ids=$(grep '^frame ids: ' "$work/grab.out") || fail "no count by id"
  [[ $ids =~ ^"frame ids: 60 distinct, 0 repeated, 0 out of order, "([0-9]+)" never seen, 0 foreign (ids 1 to "([0-9]+)", then 1 to "([0-9]+)": the ids began again 1 time)"$ ]] ||
    fail "not counted as a camera that began again: $ids"
  # Only frames dropped while the consumer was behind went unseen.
  [ "${BASH_REMATCH[1]}" -le "$(grab_dropped)" ] ||
    fail "${BASH_REMATCH[1]} frames never seen, $(grab_dropped) dropped while the consumer was behind"
  # The old run reached past the new run's first ids: their ids met.
  [ "${BASH_REMATCH[2]}" -ge 20 ] && [ "${BASH_REMATCH[2]}" -le 64 ] || fail "the camera restarted after ${BASH_REMATCH[2]} frames"
  rate=$(sed -n 's/^\([0-9.]*\) frames\/s over [0-9.]* s$/\1/p' "$work/grab.out")
  [ -n "$rate" ] || fail "no frame rate"
  awk -v rate="$rate" 'BEGIN { exit !(rate >= 20 && rate <= 45) }' || fail "$rate frames/s from a camera at 30 frames/s"
  [ "$status" -eq 0 ] || fail "exit status $status"
  echo "restart-early: passed"
  exit 0
fi

if [ "$1" = consumer-behind ]; then
  start_camsim 1 "$forged_camera" --camera nivra --identity nivra --zip --scene wall:1500 --frame-rate 30 \
    --log "$work/requests.log" --control-socket "$work/control"
  ip netns exec "$host" "$GENTL_GRAB" --buffers 4 --frames 90 --allow-lost --scene wall:1500 \
    --frame-log "$work/frames.log" "$PRODUCER" >"$work/grab.out" 2>&1 &
  grab_pid=$!
  pids+=("$grab_pid")
  fail_log=$work/grab.out
  wait_for_camera_blocks 20
  # The consumer's thread, the process's first (ip netns exec runs gentl-grab in its own
  # process), gets no time beside a busy loop on its processor while the camera sends 45
  # frames; the producer's threads run on.
  affinity=$(taskset -p "$grab_pid" | sed 's/.*: //')
  processor=$(taskset -c -p "$grab_pid" | sed 's/.*: //; s/[^0-9].*//')
  taskset -p -c "$processor" "$grab_pid" >/dev/null
  chrt -i -p 0 "$grab_pid"
  taskset -c "$processor" sh -c 'while :; do :; done' &
  busy_pid=$!
  pids+=("$busy_pid")
  wait_for_camera_blocks 65
  stop_process "$busy_pid"
  chrt -o -p 0 "$grab_pid"
  taskset -p "$affinity" "$grab_pid" >/dev/null
  wait "$grab_pid" || status=$?
  forget_process "$grab_pid"
  grep -v '^[0-9][0-9]\.\|^\[' "$work/grab.out"
  [ "$status" -eq 0 ] || fail "exit status $status"
  behind=$(sed -n 's/^underruns while the consumer was behind: \([0-9]*\) of .*/\1/p' "$work/grab.out")
  [ "${behind:-0}" -ge 20 ] || fail "the consumer held up caused ${behind:-no} underruns"
  # About 30; by the frames that came it would read two thirds of it.
  rate=$(sed -n 's/^\([0-9.]*\) frames\/s over [0-9.]* s$/\1/p' "$work/grab.out")
  [ -n "$rate" ] || fail "no frame rate"
  awk -v rate="$rate" 'BEGIN { exit !(rate >= 25 && rate <= 36) }' || fail "$rate frames/s from a camera at 30 frames/s"
  echo "consumer-behind: passed ($rate frames/s, $behind frames dropped while the consumer was behind)"
  exit 0
fi

start_camsim 1 "$forged_camera" --camera nivra --identity nivra --zip --scene wall:1500 --frame-rate 30 \
  --log "$work/requests.log" --control-socket "$work/control"
ip netns exec "$host" "$GENTL_GRAB" --buffers 16 --frames 100000 --timeout 1000 --scene wall:1500 \
  --frame-log "$work/frames.log" "$PRODUCER" >"$work/grab.out" 2>&1 &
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
counts=$(sed -n 's/^delivered \([0-9]*\), incomplete [01], lost \([0-9]*\) (underruns [0-9]*), pattern errors 0$/\1 \2/p' \
  "$work/grab.out")
read -r delivered lost <<<"$counts"
[ -n "$delivered" ] && [ "$delivered" -ge 1 ] || fail "no counts"
grep -qx "frame ids: $delivered distinct, 0 repeated, 0 out of order, $lost never seen, 0 foreign (ids 1 to $((delivered + lost)))" \
  "$work/grab.out" || fail "no count by id"
frames=$(camera_frames 1 $((delivered + lost)))
echo "camera frames 1..$((delivered + lost)): $frames"
[ "$(count_of missing "$frames")" -eq 0 ] ||
  fail "frames the camera sent while a buffer was free never came: $frames"
grep -qx "stopped after $delivered frames: no frame came within 1000 ms" "$work/grab.out" || fail "no reason"
grep -q '^stopping the camera failed: ' "$work/grab.out" || fail "the failed stop not told"
# About 30; the second the grab waited after the last frame would have halved it.
rate=$(sed -n 's/^\([0-9.]*\) frames\/s over [0-9.]* s$/\1/p' "$work/grab.out")
[ -n "$rate" ] || fail "no frame rate"
awk -v rate="$rate" 'BEGIN { exit !(rate >= 20 && rate <= 45) }' || fail "$rate frames/s from a camera at 30 frames/s"
echo "camera-gone: passed"
