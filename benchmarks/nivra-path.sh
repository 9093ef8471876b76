#!/usr/bin/env bash
# Speed of the shipped producer's whole path against simulated Nivra cameras (640 x 480,
# range and intensity planes, 1500-byte packets) on a test network of its own; prints a
# markdown table. Needs root (network namespaces) and a build (scripts/build).
#
#   benchmarks/nivra-path.sh [FRAMES]     default 1000 frames per run
#
# Runs: one camera flat out without and with 1 % packet loss; one camera at 30 frames/s
# with the wake-up latency; then one to four cameras at 30 frames/s each, all through one
# producer process.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${BUILD_DIR:-$here/build}
frames=${1:-1000}
if [ "$(id -u)" -ne 0 ]; then
  echo "nivra-path.sh: the cameras and the producer run in network namespaces, which need root" >&2
  exit 1
fi
bench=$build_dir/benchmarks/nivra-path-bench
camsim=$build_dir/testing/camsim/camsim
producer=$build_dir/producer/ProducerKorvelNivraVeldo.cti
prefix="nb$$"
work=$(mktemp -d)
pids=()
stop_cameras() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  pids=()
  rm -f "$work"/ready*
}
cleanup() {
  local status=$?
  stop_cameras
  "$here/testing/netns/netns-down" "$prefix" >/dev/null 2>&1 || true
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

"$here/testing/netns/netns-up" "$prefix" 4 >/dev/null

# start_cameras COUNT RATE LOSS
start_cameras() {
  for i in $(seq 1 "$1"); do
    ip netns exec "${prefix}c$i" "$camsim" --bind-address "169.254.10.$((1 + i))" --camera nivra --identity nivra \
      --serial "NIVRA0000$i" --mac "02:4B:56:00:10:0$i" --zip --frame-rate "$2" --stream-loss "$3" \
      --ready-file "$work/ready$i" >"$work/camsim$i.log" 2>&1 &
    pids+=($!)
  done
  for i in $(seq 1 "$1"); do
    for _ in $(seq 100); do [ -e "$work/ready$i" ] && break; sleep 0.1; done
    [ -e "$work/ready$i" ] || { echo "camera $i did not come up" >&2; exit 1; }
  done
}

# run TITLE COUNT RATE LOSS [BENCH OPTIONS]
run() {
  echo
  echo "$1"
  echo
  echo "| cameras | camera | frames/s | lost | incomplete | result |"
  echo "|---|---|---|---|---|---|"
  start_cameras "$2" "$3" "$4"
  ip netns exec "${prefix}h" "$bench" --frames "$frames" --cameras "$2" "${@:5}" "$producer" || true
  stop_cameras
}

run "One camera flat out, no loss" 1 0 0 --latency-from 169.254.10.2
run "One camera flat out, 1 % packet loss" 1 0 0.01
run "One camera at 30 frames/s, wake-up latency" 1 30 0 --latency-from 169.254.10.2
# Without the latency probe, whose packet socket sees every packet in this process: the CPU
# figures of one to four cameras compare.
for count in 1 2 3 4; do
  run "$count camera(s) at 30 frames/s" "$count" 30 0
done
