#!/usr/bin/env bash
# gentl-grab through ProducerGevTest.cti takes 1,000 frames from the plain GigE Vision
# camera simulator while the camera loses 1 % of its packets at random: the camera is
# started through its own GenApi document, every frame must arrive complete and byte for
# byte the simulator's pattern, so resends have to make up every loss.
set -euo pipefail

skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*"; exit 1; }
[ "$(id -u)" -eq 0 ] || skip "network namespaces need root"

frames=1000
prefix="gg$$"
work=$(mktemp -d)
sim_pid=
cleanup() {
  if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
  "$NETNS_DIR/netns-down" "$prefix" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

"$NETNS_DIR/netns-up" "$prefix" 1 >/dev/null
address=169.254.10.2

# The camera streams only between AcquisitionStart and AcquisitionStop, so the grab must
# start it; the fixed seed gives every run the same losses.
ip netns exec "${prefix}c1" "$CAMSIM" --bind-address "$address" --stream-start acquisition \
  --frame-size 320x240 --frame-rate 100 --stream-loss 0.01 --seed 7 --capabilities +packetresend \
  --log "$work/requests.log" --control-socket "$work/camsim.sock" --ready-file "$work/ready" >"$work/camsim.out" 2>&1 &
sim_pid=$!
deadline=$((SECONDS + 60))
until [ -f "$work/ready" ]; do
  kill -0 "$sim_pid" 2>/dev/null || fail "camsim ended: $(cat "$work/camsim.out")"
  [ "$SECONDS" -lt "$deadline" ] || fail "camsim did not start: $(cat "$work/camsim.out")"
  sleep 0.1
done

# The tool checks every frame; on a busy machine it falls behind now and then, and 64
# buffers (0.64 s of frames) keep the camera from finding none queued meanwhile.
began=$SECONDS
status=0
report=$(ip netns exec "${prefix}h" "$GENTL_GRAB" --start-camera --pattern camsim --buffers 64 \
  --frames "$frames" --timeout 5000 "$PRODUCER" 2>&1) || status=$?
took=$((SECONDS - began))
echo "$report"
stats=$("$CAMSIM_CLIENT" control "$work/camsim.sock" stream-stats || true)
requests=$(grep -c "cmd=PACKETRESEND" "$work/requests.log" || true)
echo "camera: $stats; resend requests $requests; grab took ${took} s"

[ "$status" -eq 0 ] || fail "gentl-grab exited with $status"
counts=$(sed -n 's/^delivered \([0-9]*\), incomplete \([0-9]*\), lost \([0-9]*\) .*pattern errors \([0-9]*\)$/\1 \2 \3 \4/p' <<<"$report")
read -r delivered incomplete lost wrong <<<"$counts" || fail "no counts in the report"
[ "$delivered" -eq "$frames" ] || fail "delivered $delivered of $frames frames"
[ "$incomplete" -eq 0 ] || fail "$incomplete frames incomplete"
[ "$lost" -eq 0 ] || fail "$lost frames lost"
[ "$wrong" -eq 0 ] || fail "$wrong frames differ from the pattern"
# The losses happened, and resends made up for them.
camera_lost=$(sed -n 's/.* lost=\([0-9]*\).*/\1/p' <<<"$stats")
camera_resent=$(sed -n 's/.* resent=\([0-9]*\).*/\1/p' <<<"$stats")
[ "${camera_lost:-0}" -gt 0 ] || fail "the camera lost no packets: $stats"
[ "${camera_resent:-0}" -gt 0 ] || fail "the camera resent no packets: $stats"
