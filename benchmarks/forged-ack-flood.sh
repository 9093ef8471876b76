#!/usr/bin/env bash
# The control channel under a flood of forged acknowledges while it grabs: one simulated
# Nivra camera at 30 frames/s, the shipped producer grabbing from it (nivra-path-bench), and
# gvcp-ack-flood sending READREG acknowledges with random request ids from the camera's own
# address and GVCP port to the producer's control channel for SECONDS (20). Prints the
# flood's rate, the heartbeats the camera answered meanwhile and the grab's table; fails
# when the grab did not end well (a lost camera ends it).
#
#   sudo benchmarks/forged-ack-flood.sh [SECONDS]        BUILD_DIR (./build)
#
# Needs root (network namespaces with link-local addresses only) and a build (scripts/build).
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
seconds=${1:-20}
CAMSIM=$build/testing/camsim/camsim
bench=$build/benchmarks/nivra-path-bench
flood=$build/testing/gvcp-ack-flood
camsim_client=$build/testing/camsim/camsim-client
producer=$build/producer/ProducerKorvelNivraVeldo.cti
. "$here/testing/netns/lab.sh"
need_root
for tool in "$CAMSIM" "$camsim_client" "$bench" "$flood" "$producer"; do
  [ -e "$tool" ] || { echo "missing $tool (scripts/build)" >&2; exit 2; }
done

lab_up fa 1
camera=169.254.10.2
start_camsim 1 "$camera" --camera nivra --identity nivra --zip --frame-rate 30 --log "$work/requests.log" \
  --control-socket "$work/control"
control() { "$camsim_client" control "$work/control" "$@"; }
heartbeats() { grep -c "cmd=WRITEREG.*0x938=" "$work/requests.log" || true; }

# Grabs for the flood's time and ten seconds more.
ip netns exec "$host" "$bench" --frames "$(((seconds + 10) * 30))" --cameras 1 "$producer" >"$work/bench.out" 2>&1 &
bench_pid=$!
pids+=("$bench_pid")
fail_log=$work/bench.out

# The flood starts once the camera has streamed for two seconds: the producer is grabbing,
# past the reads of its set-up. (A forged READREG acknowledge with the id of a read in
# progress and the right length cannot be told from the camera's; only the heartbeat and the
# grab are measured here.)
deadline=$((SECONDS + 120))
until [ "$(control stream-stats 2>/dev/null | sed -n 's/.*\bblocks=\([0-9]*\).*/\1/p')" -ge 60 ] 2>/dev/null; do
  [ "$SECONDS" -lt "$deadline" ] || fail "the camera did not stream"
  kill -0 "$bench_pid" 2>/dev/null || fail "the grab ended before the camera streamed"
  sleep 0.1
done
# The control channel's port, from the camera's side: the source of its privilege write.
channel=$(grep -m1 "cmd=WRITEREG.*0xA00=0x2" "$work/requests.log" | sed -n 's/.* from=\([0-9.]*:[0-9]*\) .*/\1/p')
[ -n "$channel" ] || fail "no privilege write in the camera's log"

before=$(heartbeats)
ip netns exec "${prefix}c1" "$flood" --from "$camera" --to "$channel" --seconds "$seconds"
after=$(heartbeats)
echo "heartbeats answered by the camera during the flood: $((after - before))"

status=0
wait "$bench_pid" || status=$?
forget_process "$bench_pid"
echo
echo "| cameras | camera | frames/s | lost | incomplete | result |"
echo "|---|---|---|---|---|---|"
cat "$work/bench.out"
[ "$status" -eq 0 ] || fail "the grab did not end well (exit $status)"
