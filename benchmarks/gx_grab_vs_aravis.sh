#!/usr/bin/env bash
# One GigE Vision stream received side by side by gx-grab (the socket stream grabber) and
# by Debian's arv-camera-test-0.8 in both of its modes (standard sockets with
# --no-packet-socket, and its packet-socket receiver), from the same sender: the camera
# simulator and aravis' fake camera, 640 x 960 Mono16 frames (1,228,800 bytes) at
# 1500-byte packets, flat out and at 96 frames/s. Prints frames/s, failed frames, missing
# and resent packets, and the receiving process's CPU time per frame (user + system from
# /proc/PID/stat, sampled until the receiver exits).
#
#   sudo benchmarks/gx_grab_vs_aravis.sh [BUILD_DIR]     BENCH_SECONDS=10 per run
#
# Needs root (network namespaces with link-local addresses only) and aravis-tools.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
seconds=${BENCH_SECONDS:-10}
gx_grab=$build/testing/gx-grab
CAMSIM=$build/testing/camsim/camsim
camsim_client=$build/testing/camsim/camsim-client
. "$here/testing/netns/lab.sh"
need_root
for tool in "$gx_grab" "$CAMSIM" "$camsim_client" /usr/bin/arv-camera-test-0.8 /usr/bin/arv-fake-gv-camera-0.8; do
  [ -x "$tool" ] || { echo "missing $tool" >&2; exit 2; }
done

lab_up gb 2 169.254.44
simulator=169.254.44.2
fake=169.254.44.3
payload=$((640 * 960 * 2))

start_camsim 1 "$simulator" --frame-size 640x960 --frame-rate 96 --control-socket "$work/control"
ip netns exec "${prefix}c2" /usr/bin/arv-fake-gv-camera-0.8 -i "$fake" -s BENCH >"$work/fake.out" 2>&1 &
pids+=($!)

fake_control() { retry "fake camera" "$work/arv-tool.out" ip netns exec "$host" arv-tool-0.8 -a "$fake" control "$@"; }
fake_control Width=640 Height=960 PixelFormat=Mono16

set_rate() {  # SENDER RATE (flat or frames/s)
  if [ "$1" = simulator ]; then
    "$camsim_client" control "$work/control" "frame-rate $([ "$2" = flat ] && echo 0 || echo "$2")" >/dev/null
  else
    fake_control "AcquisitionFrameRate=$([ "$2" = flat ] && echo 1000 || echo "$2")"
  fi
}

. "$here/benchmarks/receiver-cpu.sh"

row() {  # SENDER RATE RECEIVER FPS FAILED PACKETS CPU-TICKS FRAMES
  local cpu_ms
  cpu_ms=$(awk -v t="$7" -v hz="$ticks" -v f="$8" 'BEGIN { printf (f > 0 ? "%.3f" : "-"), t * 1000 / hz / f }')
  printf '%-10s %-5s %-22s %8s %7s %17s %9s\n' "$1" "$2" "$3" "$4" "$5" "$6" "$cpu_ms"
}

printf '%-10s %-5s %-22s %8s %7s %17s %9s\n' sender rate receiver frames/s failed missing/resent "ms CPU/frame"
for sender in simulator fake; do
  address=$([ $sender = simulator ] && echo $simulator || echo $fake)
  start=()
  [ $sender = fake ] && start=(--start 0x124=1 --stop 0x124=0 --read-heartbeat)
  for rate in flat 96; do
    set_rate "$sender" "$rate"
    cpu=$(measure "$work/gx" "$gx_grab" --camera "$address" --duration "$seconds" --payload-size "$payload" \
      --packet-size 1500 "${start[@]}")
    complete=$(field complete "$work/gx")
    failed=$(( $(field incomplete "$work/gx") + $(field canceled "$work/gx") ))
    row "$sender" "$rate" gx-grab "$(field frames-per-second "$work/gx")" "$failed" \
      "$(field failed-packets "$work/gx")/$(field resend-packets "$work/gx")" "$cpu" $((complete + failed))
    for mode in socket packet-socket; do
      option=()
      [ $mode = socket ] && option=(--no-packet-socket)
      cpu=$(measure "$work/arv" arv-camera-test-0.8 -n "$address" --duration "$seconds" -i 1500 "${option[@]}")
      complete=$(field n_completed_buffers "$work/arv")
      failed=$(field n_failures "$work/arv")
      fps=$(awk -v c="${complete:-0}" -v s="$seconds" 'BEGIN { printf "%.1f", c / s }')
      row "$sender" "$rate" "arv-camera-test $mode" "$fps" "${failed:-?}" \
        "$(field n_missing_packets "$work/arv")/$(field n_resent_packets "$work/arv")" "$cpu" \
        $(( ${complete:-0} + ${failed:-0} ))
    done
  done
done
