#!/usr/bin/env bash
# Instructions per packet of the socket stream grabber's receive thread: gx-grab under
# valgrind's callgrind, counting only CGvspReceiveThread::Run and what it calls (the batch
# receive's datagrams, their arrival times, the reassembly library, the pause), receives
# FRAMES frames of 640 x 960 Mono16 (1464-byte payloads) from the camera simulator at RATE
# frames/s, slow enough for the thread under valgrind to keep up, losing no packets and 1 %
# at random (LOSSES); the builds' gx-grab take turns against one camera, RUNS times per case.
# The count divided by the packets the grabber took is the figure; the fixed costs of a
# grab (the batch's buffers, made once) are in it, alike for every build.
#
#   sudo benchmarks/receive-thread-callgrind.sh [BUILD [BASE_BUILD...]]
#     FRAMES=40  RATE=10  LOSSES="0 1"  RUNS=1
#
# Needs root (network namespaces with link-local addresses only) and valgrind; in BUILD
# camsim, in every build gx-grab (scripts/build).
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/scripts/lib/usage.sh"
usage_on_help "$@" <<'TEXT'
usage: benchmarks/receive-thread-callgrind.sh [BUILD [BASE_BUILD...]]

Instructions per received packet of the socket stream grabber's receive thread, from
callgrind, for gx-grab of BUILD (default ./build) and of each BASE_BUILD side by side,
without loss and with 1 % random loss answered by resends. camsim is BUILD's for all.
  -h, --help        this text; nothing is run

Environment:
  FRAMES=N          frames per grab (default 40)
  RATE=N            the camera's frames per second (default 10)
  LOSSES="0 1"      the camera's random packet loss per case, in percent
  RUNS=N            grabs per build and case (default 1)
TEXT
build=$(cd "${1:-$here/build}" && pwd)
builds=("$build")
shift $(($# > 0 ? 1 : 0))
for base in "$@"; do builds+=("$(cd "$base" && pwd)"); done
frames=${FRAMES:-40}
rate=${RATE:-10}
losses=${LOSSES:-0 1}
runs=${RUNS:-1}
for number in "$frames" "$rate" "$runs"; do
  [[ $number =~ ^[1-9][0-9]*$ ]] || { echo "FRAMES, RATE and RUNS are whole numbers from 1" >&2; exit 2; }
done
for loss in $losses; do
  [[ $loss =~ ^[0-9]+(\.[0-9]+)?$ ]] || { echo "LOSSES are percentages, not $loss" >&2; exit 2; }
done
export CAMSIM=$build/testing/camsim/camsim
. "$here/testing/netns/lab.sh"
need_root
need_command valgrind "Debian package valgrind"
[ -x "$CAMSIM" ] || { echo "missing $CAMSIM (scripts/build)" >&2; exit 2; }
for tree in "${builds[@]}"; do
  [ -x "$tree/testing/gx-grab" ] || { echo "missing $tree/testing/gx-grab (scripts/build)" >&2; exit 2; }
done

lab_up rc 1 169.254.48
camera=169.254.48.2
label() { local letters=ABCDEFGHIJKLMNOPQRSTUVWXYZ; echo "${letters:$1:1}"; }  # build 0, 1, .. as A, B, ..
echo "$frames frames of 640 x 960 Mono16 per grab at $rate frames/s, $runs grab(s) per build and case; gx-grab of:"
for i in "${!builds[@]}"; do echo "  $(label "$i"): ${builds[$i]}"; done
for loss in $losses; do
  if [ -n "$camsim_pid" ]; then stop_process "$camsim_pid"; fi
  # shellcheck disable=SC2046 # the loss option is two words, or none
  start_camsim 1 "$camera" --frame-size 640x960 --frame-rate "$rate" \
    $(awk -v p="$loss" 'BEGIN { if (p > 0) printf "--stream-loss %g", p / 100 }')
  for run in $(seq "$runs"); do
    for i in "${!builds[@]}"; do
      out=$work/grab-$i-$loss-$run
      ip netns exec "$host" valgrind --tool=callgrind --callgrind-out-file="$out.callgrind" \
        --toggle-collect='*CGvspReceiveThread::Run*' "${builds[$i]}/testing/gx-grab" --camera "$camera" \
        --frames "$frames" --payload-size $((640 * 960 * 2)) --packet-size 1500 --allow-incomplete \
        >"$out" 2>"$out.err" || true
      instructions=$(awk '/^(summary|totals):/ { print $2; exit }' "$out.callgrind" 2>/dev/null || true)
      packets=$(sed -n 's/^total-packets: //p' "$out")
      if [ -z "$instructions" ] || [ -z "$packets" ] || [ "$packets" -eq 0 ]; then
        echo "$loss %, $(label "$i"), run $run: failed: $(grep -v '^==' "$out.err" | tail -1)" >&2
        continue
      fi
      echo "$instructions $packets $(sed -n 's/^resend-packets: //p' "$out")" >>"$work/$i-$loss"
      echo "$loss %, $(label "$i"), run $run: $((instructions / packets)) instructions per packet" >&2
    done
  done
done

echo
echo "instructions per packet of the receive thread (all runs pooled)"
printf "%-6s" loss
for i in "${!builds[@]}"; do printf " | %-26s" "$(label "$i"): per packet (packets)"; done
echo
for loss in $losses; do
  printf "%-6s" "$loss %"
  for i in "${!builds[@]}"; do
    printf " | %-26s" "$(awk '{ ir += $1; p += $2 } END { if (p) printf "%.0f (%d)", ir / p, p; else print "-" }' \
      "$work/$i-$loss" 2>/dev/null || echo -)"
  done
  echo
done
