#!/usr/bin/env bash
# camsim sends events to the library's message channel listener, which acknowledges them;
# tshark must dissect both directions as GVCP without marking any packet.
set -euo pipefail

skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*"; [ -f "$work/requests.log" ] && tail -20 "$work/requests.log"; exit 1; }
[ "$(id -u)" -eq 0 ] || skip "network namespaces need root"
command -v tshark >/dev/null || skip "tshark is not installed (Debian package tshark)"

prefix="tm$$"
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  "$NETNS_DIR/netns-down" "$prefix" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

"$NETNS_DIR/netns-up" "$prefix" 1 >/dev/null
host="${prefix}h"
camera="${prefix}c1"
address=169.254.10.2
port=49152   # the listener's port, private to this namespace

wait_for_file() {
  local deadline=$((SECONDS + 10))
  until [ -f "$1" ]; do
    [ $SECONDS -lt $deadline ] || fail "$2 did not start"
    sleep 0.05
  done
}

ip netns exec "$camera" "$CAMSIM" --bind-address "$address" --control-socket "$work/control" \
  --log "$work/requests.log" --ready-file "$work/camsim-ready" >"$work/camsim.out" 2>&1 &
pids+=($!)
ip netns exec "$host" "$PROBE" 169.254.10.1 "$port" "$address" "$work/listener-ready" >"$work/listener.out" 2>&1 &
listener_pid=$!
pids+=($listener_pid)
wait_for_file "$work/camsim-ready" camsim
wait_for_file "$work/listener-ready" "the listener"

# MCDA 169.254.10.1, MCP the listener's port.
ip netns exec "$host" "$CAMSIM_CLIENT" write "$address" 0xB10=0xA9FE0A01 "0xB00=$port" 0xB14=200 0xB18=2 >/dev/null \
  || fail "message channel registers not written"

ip netns exec "$host" tshark -i br0 -c 4 -f "udp port $port" -w "$work/capture.pcapng" >"$work/tshark.out" 2>&1 &
capture_pid=$!
pids+=($capture_pid)
# Keep sending until tshark has its packets: its start is not announced reliably.
# tshark may take long to start on a loaded machine.
deadline=$((SECONDS + 90))
while kill -0 "$capture_pid" 2>/dev/null; do
  [ $SECONDS -lt $deadline ] || fail "tshark captured too little: $(cat "$work/tshark.out")"
  "$CAMSIM_CLIENT" control "$work/control" "event 0x9001" >/dev/null
  "$CAMSIM_CLIENT" control "$work/control" "eventdata 0x9002 00112233" >/dev/null
  sleep 0.2
done
wait "$capture_pid" || true

read_capture() { tshark -r "$work/capture.pcapng" -d "udp.port==$port,gvcp" "$@" 2>/dev/null; }
total=$(read_capture -Y udp | wc -l)
gvcp=$(read_capture -Y gvcp | wc -l)
[ "$total" -ge 4 ] || fail "only $total packets captured"
[ "$gvcp" -eq "$total" ] || fail "$((total - gvcp)) of $total packets not GVCP: $(read_capture -Y 'udp && !gvcp')"
malformed=$(read_capture -Y '_ws.malformed || _ws.expert.severity >= "Warning"')
[ -z "$malformed" ] || fail "packets marked by the dissector: $malformed"
summary=$(read_capture -Y gvcp)
for kind in EVENT_CMD EVENT_ACK EVENTDATA_CMD EVENTDATA_ACK; do
  echo "$summary" | grep -q "$kind" || fail "no $kind in: $summary"
done
grep -q "answer=EVENT_ACK .* accepted" "$work/requests.log" || fail "camsim logged no accepted acknowledge"

kill "$listener_pid"
wait "$listener_pid" || true
grep -Eq "queued [1-9]" "$work/listener.out" || fail "nothing queued: $(cat "$work/listener.out")"
echo "tshark dissects the message channel: ok"
