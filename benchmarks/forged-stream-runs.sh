#!/usr/bin/env bash
# Frames of a 30 frames/s grab before, during and after forged stream datagrams: one
# simulated Nivra camera, the shipped producer grabbing from it with gentl-grab (a deadline
# of 2 s per frame, each frame's content checked), and gvsp-inject sending from the
# camera's address and stream port once the grab has run 2 s. Two runs, each in a lab of
# its own:
#   back-to-back  two payload datagrams of one block 2^40 beyond the camera's latest block,
#                 from one socket, back to back right after a trailer of the camera's, in
#                 the pause between its frames (64-bit ids)
#   spray         one payload datagram every 10 ms by the clock for SPRAY seconds (10),
#                 each of the block after the one before, from AHEAD (1000) beyond the
#                 camera's latest block (64-bit ids)
# "During" is counted by time: the frames that arrived from the forgery's first datagram
# to 1 s after its last (on the monotonic clock both tools report); "after" is the 4 s
# that follow, "before" the time from the first frame to the forgery. Per phase: whole
# (complete, content right), incomplete, wrong (complete, wrong content), forged (ids
# beyond every block the camera began) and lost (of the frames the camera sent at its 30
# frames/s in that time, those that never arrived). The grab waits for frames to the end.
#
#   sudo benchmarks/forged-stream-runs.sh [SPRAY [AHEAD]]     BUILD_DIR (./build)
#
# Needs root (network namespaces with link-local addresses only) and a build (scripts/build).
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
spray_s=${1:-10}
ahead=${2:-1000}
export CAMSIM=$build/testing/camsim/camsim CAMSIM_CLIENT=$build/testing/camsim/camsim-client \
  GENTL_GRAB=$build/testing/gentl-grab GVSP_INJECT=$build/testing/gvsp-inject \
  PRODUCER=$build/producer/ProducerKorvelNivraVeldo.cti

# NAME SECONDS-OF-FORGERY GVSP-INJECT-OPTIONS...: one grab in a lab of its own (a subshell,
# so that each lab is torn down before the next).
run() (
  . "$here/testing/netns/lab.sh"
  . "$here/testing/gvsp-inject/forged-grab.sh"
  need_root
  local name=$1 forgery_s=$2
  shift 2
  local seconds=$((1 + 2 + forgery_s + 1 + 4 + 1))
  forged_grab_start fb "$seconds" $((seconds * 1000))
  wait_for_camera_blocks 60
  forge "$@"
  forged_grab_wait
  [ "$grab_status" -ne 2 ] || fail "the grab could not run: $(cat "$work/grab.out")"
  local recovered=$((forgery_ended + 1000))
  echo "$name: $(head -1 "$work/forge.out") (the camera at block $(echo "$forgery_summary" |
    sed -n 's/.*camera-block=\([0-9]*\).*/\1/p'), over $((forgery_ended - forgery_began)) ms)"
  echo "  before: $(frame_counts "$(first_frame_time)" "$forgery_began")"
  echo "  during: $(frame_counts "$forgery_began" "$recovered")"
  echo "  after:  $(frame_counts "$recovered" $((recovered + 4000)))"
  echo "  grab:   $(grep '^delivered' "$work/grab.out")${grab_stopped:+; frames stopped: $grab_stopped}"
  echo "  camera: $(control stream-stats 2>&1)"
)

run back-to-back 0 --ahead 1099511627776 --send payload:1,payload:2 --after-trailer
run spray "$spray_s" --ahead "$ahead" --every 10 --for "$spray_s"
