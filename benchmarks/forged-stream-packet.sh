#!/usr/bin/env bash
# A grab under one forged stream datagram: one simulated Nivra camera at 30 frames/s, the
# shipped producer grabbing FRAMES (600) from it with gentl-grab, and after a third of them
# gvsp-inject sends one GVSP payload datagram from the camera's own address and stream port
# to the producer's stream socket, its block AHEAD (2^40) beyond the camera's latest block.
# Prints the camera's block at the injection and the grab's counts; fails when the grab did
# not deliver every frame whole (a stream that stops delivering ends the grab after 5 s).
#
#   sudo benchmarks/forged-stream-packet.sh [FRAMES [AHEAD]]     BUILD_DIR (./build)
#
# Needs root (network namespaces with link-local addresses only) and a build (scripts/build).
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
frames=${1:-600}
ahead=${2:-1099511627776}
CAMSIM=$build/testing/camsim/camsim
camsim_client=$build/testing/camsim/camsim-client
grab=$build/testing/gentl-grab
inject=$build/testing/gvsp-inject
producer=$build/producer/ProducerKorvelNivraVeldo.cti
. "$here/testing/netns/lab.sh"
need_root
for tool in "$CAMSIM" "$camsim_client" "$grab" "$inject" "$producer"; do
  [ -e "$tool" ] || { echo "missing $tool (scripts/build)" >&2; exit 2; }
done

lab_up fs 1
camera=169.254.10.2
start_camsim 1 "$camera" --camera nivra --identity nivra --zip --scene wall:1500 --frame-rate 30 --log "$work/requests.log" \
  --control-socket "$work/control"
blocks() { "$camsim_client" control "$work/control" stream-stats 2>/dev/null | sed -n 's/.*\bblocks=\([0-9]*\).*/\1/p' || true; }

ip netns exec "$host" "$grab" --buffers 16 --frames "$frames" --timeout 5000 --scene wall:1500 --check-every 1 \
  "$producer" >"$work/grab.out" 2>&1 &
grab_pid=$!
pids+=("$grab_pid")
fail_log=$work/grab.out

deadline=$((SECONDS + 120))
until [ "$(blocks)" -ge "$((frames / 3))" ] 2>/dev/null; do
  [ "$SECONDS" -lt "$deadline" ] || fail "the camera did not stream"
  kill -0 "$grab_pid" 2>/dev/null || fail "the grab ended before the camera streamed"
  sleep 0.05
done
# Where the stream goes and where it leaves from, as the camera's log has them.
destination=$(grep -m1 " stream to .* started" "$work/requests.log" | sed -n 's/.* stream to \([0-9.]*:[0-9]*\) started.*/\1/p')
source_port=$(ip netns exec "${prefix}c1" ss -uanpH | awk -v pid="pid=$camsim_pid," -v camera="$camera" '
  index($0, pid) && $4 ~ "^" camera ":" { split($4, local, ":"); if (local[2] != 3956) print local[2] }' | sort -n)
[ -n "$destination" ] || fail "no stream start in the camera's log"
latest=$(blocks)
injected=0
for port in $source_port; do
  # Only the stream socket's datagrams reach the producer's stream socket: a datagram from
  # the camera's other ports is left out as a stranger's, so each is sent once.
  ip netns exec "${prefix}c1" "$inject" --from "$camera:$port" --to "$destination" --block "$((latest + ahead))" \
    --packet 2 >/dev/null
  injected=$((injected + 1))
done
[ "$injected" -gt 0 ] || fail "no stream port of the camera found"
echo "one forged payload datagram of block $((latest + ahead)) ($ahead beyond the camera's block $latest) sent" \
  "from $camera to $destination"

status=0
wait "$grab_pid" || status=$?
forget_process "$grab_pid"
cat "$work/grab.out"
echo "camera: $("$camsim_client" control "$work/control" stream-stats 2>&1)"
counts=$(sed -n 's/^delivered \([0-9]*\), incomplete \([0-9]*\), lost \([0-9]*\) .*/\1 \2 \3/p' "$work/grab.out")
[ "$status" -eq 0 ] || fail "the grab did not end well (exit $status)"
read -r delivered incomplete lost <<<"$counts"
[ "$delivered" -eq "$frames" ] && [ "$incomplete" -eq 0 ] && [ "$lost" -eq 0 ] ||
  fail "$delivered of $frames frames delivered, $incomplete incomplete, $lost lost"
echo "forged-stream-packet: passed: $frames of $frames frames whole, $((frames - latest)) of them after the forged datagram."
