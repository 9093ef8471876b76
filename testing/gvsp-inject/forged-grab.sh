# Sourced, after testing/netns/lab.sh, by the checks and benchmarks of forged stream
# datagrams during a grab: one simulated Nivra camera at 30 frames/s in a lab of its own,
# the shipped producer grabbing from it with gentl-grab (one line per delivered frame in
# $work/frames.log: monotonic ms, frame id, complete|incomplete, right|wrong|unchecked),
# gvsp-inject run from the camera's namespace with the camera's address and the host's
# stream socket filled in, and the frames counted by when they arrived.
#
#   forged_grab_start NAME SECONDS DEADLINE_MS [CAMSIM-OPTIONS...]
#   wait_for_camera_blocks N          # the camera has begun N blocks
#   forge [GVSP-INJECT-OPTIONS...]    # sets forgery_began, forgery_ended, forgery_summary
#   forged_grab_wait                  # sets grab_status, grab_stopped (frames stopped coming)
#   frame_counts FROM_MS TO_MS        # "whole W incomplete I wrong X forged F lost L"
#
# Needs CAMSIM, CAMSIM_CLIENT, GENTL_GRAB, GVSP_INJECT and PRODUCER (the .cti file).

forged_camera=169.254.10.2
forged_frame_rate=30

control() { "$CAMSIM_CLIENT" control "$work/control" "$@"; }
camera_blocks() { control stream-stats 2>/dev/null | sed -n 's/.*\bblocks=\([0-9]*\).*/\1/p' || true; }

# NAME SECONDS DEADLINE_MS [CAMSIM-OPTIONS...]: the lab, the camera and a grab for SECONDS
# that ends early when no frame arrives for DEADLINE_MS.
forged_grab_start() {
  local name=$1 seconds=$2 stop_after_ms=$3 tool
  shift 3
  for tool in "$CAMSIM" "$CAMSIM_CLIENT" "$GENTL_GRAB" "$GVSP_INJECT" "$PRODUCER"; do
    [ -e "$tool" ] || { echo "missing $tool (scripts/build)" >&2; exit 2; }
  done
  lab_up "$name" 1
  start_camsim 1 "$forged_camera" --camera nivra --identity nivra --zip --scene wall:1500 \
    --frame-rate "$forged_frame_rate" --log "$work/requests.log" --control-socket "$work/control" "$@"
  # Frames are checked whole; the grab itself fails nothing but a stop: a forged block
  # delivered as a frame is wrong by design, and its far id reads as lost frames.
  ip netns exec "$host" "$GENTL_GRAB" --buffers 16 --frames 1000000 --seconds "$seconds" --timeout "$stop_after_ms" --scene wall:1500 \
    --check-every 1 --allow-lost --frame-log "$work/frames.log" "$PRODUCER" >"$work/grab.out" 2>&1 &
  grab_pid=$!
  pids+=("$grab_pid")
  fail_log=$work/grab.out
}

# N: waits until the camera has begun N blocks.
wait_for_camera_blocks() {
  local deadline=$((SECONDS + 120))
  until [ "$(camera_blocks)" -ge "$1" ] 2>/dev/null; do
    [ "$SECONDS" -lt "$deadline" ] || fail "the camera did not stream"
    kill -0 "$grab_pid" 2>/dev/null || fail "the grab ended before the camera streamed"
    sleep 0.05
  done
}

# GVSP-INJECT-OPTIONS...: one forger run from the camera's address (its stream port found on
# the wire) to the host's stream socket, as the camera's log names it.
forge() {
  local destination
  destination=$(grep -m1 " stream to .* started" "$work/requests.log" | sed -n 's/.* stream to \([0-9.]*:[0-9]*\) started.*/\1/p')
  [ -n "$destination" ] || fail "no stream start in the camera's log"
  ip netns exec "${prefix}c1" "$GVSP_INJECT" --from "$forged_camera" --to "$destination" "$@" >"$work/forge.out" 2>&1 ||
    { cat "$work/forge.out"; fail "gvsp-inject $* failed"; }
  forgery_summary=$(grep '^forgery:' "$work/forge.out")
  forgery_began=$(echo "$forgery_summary" | sed -n 's/.* began=\([0-9]*\).*/\1/p')
  forgery_ended=$(echo "$forgery_summary" | sed -n 's/.* ended=\([0-9]*\).*/\1/p')
  [ -n "$forgery_began" ] && [ -n "$forgery_ended" ] || fail "gvsp-inject said no times: $(cat "$work/forge.out")"
}

forged_grab_wait() {
  grab_status=0
  wait "$grab_pid" || grab_status=$?
  forget_process "$grab_pid"
  grab_stopped=$(grep '^stopped after ' "$work/grab.out" || true)
  camera_total=$(camera_blocks)
}

# FROM_MS TO_MS: the frames that arrived in [FROM_MS, TO_MS): whole (complete and right),
# incomplete, wrong (complete, wrong content), forged (ids beyond every block the camera
# began) and lost (of the frames the camera sends at its rate in that time, those that did
# not arrive at all).
frame_counts() {
  awk -v from="$1" -v to="$2" -v camera="${camera_total:-0}" -v rate="$forged_frame_rate" '
    $1 >= from && $1 < to {
      if ($2 > camera) { forged++; next }
      if ($3 == "incomplete") incomplete++; else if ($4 == "right") whole++; else wrong++
    }
    END {
      lost = int((to - from) * rate / 1000 + 0.5) - whole - incomplete - wrong
      printf "whole %d incomplete %d wrong %d forged %d lost %d\n", whole, incomplete, wrong, forged, lost < 0 ? 0 : lost
    }' "$work/frames.log"
}

# The value of WORD in a frame_counts line.
count_of() { echo "$2" | sed -n "s/.*\b$1 \([0-9]*\).*/\1/p"; }

# The first and last arrival in the frame log (the first is 0 without frames).
first_frame_time() { awk 'NR == 1 { first = $1 } END { print first + 0 }' "$work/frames.log"; }
last_frame_time() { awk 'END { print $1 + 1 }' "$work/frames.log"; }
