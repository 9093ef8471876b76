#!/usr/bin/env bash
# camsim sends events to the library's message channel listener, which acknowledges them;
# tshark must dissect both directions as GVCP without marking any packet.
set -euo pipefail

. "$NETNS_DIR/lab.sh"
need_root
need_command tshark "Debian package tshark"

lab_up tm 1
fail_log="$work/requests.log"
address=169.254.10.2
port=49152   # the listener's port, private to this namespace

start_camsim 1 "$address" --control-socket "$work/control" --log "$work/requests.log"
ip netns exec "$host" "$PROBE" 169.254.10.1 "$port" "$address" "$work/listener-ready" >"$work/listener.out" 2>&1 &
listener_pid=$!
pids+=($listener_pid)
wait_for_file "$work/listener-ready" "the listener did not start" "$listener_pid" "$work/listener.out"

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
  grep -q "$kind" <<<"$summary" || fail "no $kind in: $summary"
done
grep -q "answer=EVENT_ACK .* accepted" "$work/requests.log" || fail "camsim logged no accepted acknowledge"

stop_process "$listener_pid"
grep -Eq "queued [1-9]" "$work/listener.out" || fail "nothing queued: $(cat "$work/listener.out")"
echo "tshark dissects the message channel: ok"
