#!/usr/bin/env bash
# CPU per frame of two builds side by side in one run, on one test network: gx-grab (the
# socket stream grabber and its reassembly) receiving 640 x 960 Mono16 frames from the camera
# simulator, and nivra-path-bench (the shipped producer's whole path) grabbing 640 x 480
# range and intensity frames from a simulated Nivra camera, both at RATE frames/s (0: flat
# out). The builds take turns ROUNDS times so that a busy machine weighs on both alike; the
# table gives the median of each and the ratio new / base.
#
#   sudo benchmarks/frame-path-compare.sh BASE_BUILD_DIR [NEW_BUILD_DIR]
#        ROUNDS=5 SECONDS_PER_RUN=4 FRAMES=400 RATE=96
#
# A build dir needs testing/gx-grab, testing/camsim/camsim, benchmarks/nivra-path-bench and
# producer/ProducerKorvelNivraVeldo.cti (with bin/ beside producer/). Only link-local addresses.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
[ $# -ge 1 ] || { echo "usage: frame-path-compare.sh BASE_BUILD_DIR [NEW_BUILD_DIR]" >&2; exit 2; }
base=$(cd "$1" && pwd)
new=$(cd "${2:-$here/build}" && pwd)
rounds=${ROUNDS:-5}
seconds=${SECONDS_PER_RUN:-4}
frames=${FRAMES:-400}
rate=${RATE:-96}
[ "$(id -u)" -eq 0 ] || { echo "needs root" >&2; exit 77; }
for dir in "$base" "$new"; do
  for tool in testing/gx-grab testing/camsim/camsim benchmarks/nivra-path-bench producer/ProducerKorvelNivraVeldo.cti; do
    [ -e "$dir/$tool" ] || { echo "missing $dir/$tool" >&2; exit 2; }
  done
done

prefix="fc$$"
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  "$here/testing/netns/netns-down" "$prefix" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

"$here/testing/netns/netns-up" "$prefix" 2 169.254.46 >/dev/null
# Both cameras come from the new build: the simulator is the sender, not what is measured.
ip netns exec "${prefix}c1" "$new/testing/camsim/camsim" --bind-address 169.254.46.2 --frame-size 640x960 \
  --frame-rate "$rate" --ready-file "$work/ready1" >"$work/camsim1.log" 2>&1 &
pids+=($!)
ip netns exec "${prefix}c2" "$new/testing/camsim/camsim" --bind-address 169.254.46.3 --camera nivra \
  --identity nivra --serial NIVRA00001 --mac 02:4B:56:00:46:03 --zip --frame-rate "$rate" \
  --ready-file "$work/ready2" >"$work/camsim2.log" 2>&1 &
pids+=($!)
for ready in "$work/ready1" "$work/ready2"; do
  for _ in $(seq 300); do [ -e "$ready" ] && break; sleep 0.1; done
  [ -e "$ready" ] || { echo "a camera did not come up" >&2; exit 1; }
done

gx_run() {  # BUILD -> "fps ms-per-frame"
  ip netns exec "${prefix}h" "$1/testing/gx-grab" --camera 169.254.46.2 --duration "$seconds" \
    --payload-size $((640 * 960 * 2)) --packet-size 1500 2>/dev/null |
    awk '/^frames-per-second:/ { f = $2 } /^receive-thread-cpu-ms-per-frame:/ { t = $2 }
         /^process-cpu-ms-per-frame:/ { p = $2 } END { print f, t, p }'
}
nivra_run() {  # BUILD -> "fps ms-per-frame %core"
  ip netns exec "${prefix}h" "$1/benchmarks/nivra-path-bench" --frames "$frames" --cameras 1 \
    "$1/producer/ProducerKorvelNivraVeldo.cti" 2>/dev/null |
    awk -F'|' '/camera 1/ { f = $4 } /CPU/ { split($4, w, " "); c = w[2]; gsub(/\(/, "", w[6]); p = w[6] }
               END { gsub(/ /, "", f); print f, c, p }'
}

for round in $(seq "$rounds"); do
  for which in base new; do
    dir=$([ $which = base ] && echo "$base" || echo "$new")
    echo "$(gx_run "$dir")" >>"$work/gx.$which"
    echo "$(nivra_run "$dir")" >>"$work/nivra.$which"
  done
  echo "round $round of $rounds done" >&2
done

median() {  # FILE COLUMN
  awk -v c="$2" '$c != "" { print $c }' "$1" | sort -g | awk '{ v[NR] = $1 } END {
    if (NR == 0) { print "-"; exit } print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a + 0 > 0 && b != "-") printf "%.2f", b / a; else print "-" }'; }
row() {  # NAME FILE-STEM COLUMN
  local b n
  b=$(median "$work/$2.base" "$3")
  n=$(median "$work/$2.new" "$3")
  printf '| %s | %s | %s | %s |\n' "$1" "$b" "$n" "$(ratio "$b" "$n")"
}

echo "Medians of $rounds rounds at frame rate $rate (base: $base, new: $new)"
echo
echo "| measure | base | new | new/base |"
echo "|---|---|---|---|"
row "gx-grab frames/s" gx 1
row "gx-grab receive thread ms CPU/frame" gx 2
row "gx-grab process ms CPU/frame" gx 3
row "nivra path frames/s" nivra 1
row "nivra path ms CPU/frame" nivra 2
row "nivra path % of one core" nivra 3
