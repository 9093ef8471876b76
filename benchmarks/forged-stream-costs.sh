#!/usr/bin/env bash
# What forged and replayed stream datagrams cost a grab (96 frames/s, or RATE), per forged mode,
# for producer builds side by side: the forged modes of testing/gvsp-inject/forged-grab.sh
# (a whole old block every millisecond, a block 1,000 ahead every millisecond as one
# payload packet or whole, a replay of a second of the camera's datagrams 3 s later, two
# payloads behind the stream with 64-bit and 16-bit ids, and the further modes that script
# names: near runs ahead, a restart's leaders, datagrams ahead in the camera's pause, and
# answers racing the camera's to resend requests), each a grab in a lab of its own,
# with this tree's tools (camsim, camsim-client, gentl-grab, gvsp-inject) for every build
# and only the producer (.cti) of each BUILD_DIR in turn. Per mode and build:
#   forged     datagrams the forger sent (or replayed)
#   requests   the camera's PACKETRESEND requests from the forgery's start to the grab's
#              end, and the packets they asked for, each also per forged datagram (the
#              camera loses nothing here: each request is the forgery's cost, but for those
#              the lab's sockets and links dropped, "drops", and those of the block the
#              camera was still sending, "head", after a pause of a busy machine's camsim)
#   lost       the camera's frames from the forgery's start to a quarter of a second before
#              the grab's end that did not arrive whole: never delivered though a buffer
#              was free ("missing"; the grab's "underruns" found none free), incomplete or
#              wrong
#   twice      frame ids delivered more than once; "forged" frames delivered with ids
#              beyond every block the camera began
#   camera     the camera's blocks while the forgery lasted
#
#   sudo benchmarks/forged-stream-costs.sh [BUILD_DIR...]    (default ./build)
#        SPRAY=5 (seconds of each spray, at most 8)  MODES="old-block ..."  RATE=96 (the camera's
#        frames/s, 2 to 200)  TOOLS=./build
#
# Needs root (network namespaces with link-local addresses only) and a build of the tools
# (scripts/build). A run takes about 15 s per mode and build.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
tools=$(cd "${TOOLS:-$here/build}" && pwd)
spray_s=${SPRAY:-5}
rate=${RATE:-96}
[ $# -gt 0 ] || set -- "$here/build"
export CAMSIM=$tools/testing/camsim/camsim CAMSIM_CLIENT=$tools/testing/camsim/camsim-client \
  GENTL_GRAB=$tools/testing/gentl-grab GVSP_INJECT=$tools/testing/gvsp-inject
. "$here/testing/netns/lab.sh"
. "$here/testing/gvsp-inject/forged-grab.sh"
need_root
modes=${MODES:-$forged_modes}
# Beyond 8 s the camera's own blocks reach those forged 1,000 ahead at the start, and the
# counts could no longer tell them apart.
[[ $spray_s =~ ^[1-8]$ ]] || { echo "SPRAY must be 1 to 8 seconds" >&2; exit 2; }
[[ $rate =~ ^[0-9]+$ ]] && [ "$rate" -ge 2 ] && [ "$rate" -le 200 ] || { echo "RATE must be 2 to 200 frames/s" >&2; exit 2; }
for build in "$@"; do
  [ -e "$build/producer/ProducerKorvelNivraVeldo.cti" ] || { echo "missing $build/producer/ProducerKorvelNivraVeldo.cti" >&2; exit 2; }
done

# MODE BUILD: one grab through the forgery, one line of the table (a subshell, so that each
# lab is torn down before the next).
run() (
  export PRODUCER=$2/producer/ProducerKorvelNivraVeldo.cti
  forged_mode_grab fc "$1" "$spray_s" "$rate"
  local requests lost forged_frames
  requests=$(resend_requests "$requests_from")
  lost=$(camera_frames "$span_first" $((camera_total - forged_frame_rate / 4)))
  forged_frames=$(awk -v top="$camera_total" '$2 > top' "$work/frames.log" | wc -l)
  awk -v mode="$1" -v build="$2" -v forged="$forgery_datagrams" -v requests="$(count_of requests "$requests")" \
    -v packets="$(count_of packets "$requests")" -v head="$(count_of head "$requests")" -v drops="$drops" -v missing="$(count_of missing "$lost")" \
    -v incomplete="$(count_of incomplete "$lost")" -v wrong="$(count_of wrong "$lost")" \
    -v underruns="$grab_underruns" -v twice="$(repeated_frames)" -v forged_frames="$forged_frames" \
    -v camera=$((span_last - span_first)) -v stopped="${grab_stopped:+ (frames stopped)}$([ "$grab_status" -ne 2 ] || echo " (the grab ended in an error)")" 'BEGIN {
      printf "%-18s %-34s %7d %8d %10.0f %9.4f %9.1f %5d %5d %6d %7d %8d %10d %5d %5d %6d %6d%s\n", mode, build, forged,
        requests, packets, forged ? requests / forged : 0, forged ? packets / forged : 0, head, drops,
        missing + incomplete + wrong, missing, underruns, incomplete, wrong, twice, forged_frames, camera, stopped
    }'
)

printf "%-18s %-34s %7s %8s %10s %9s %9s %5s %5s %6s %7s %8s %10s %5s %5s %6s %6s\n" mode build forged requests packets \
  req/dgram pkt/dgram head drops lost missing underrun incomplete wrong twice forged camera
for mode in $modes; do
  for build in "$@"; do
    run "$mode" "$build" || echo "$mode $build: the run failed"
  done
done
