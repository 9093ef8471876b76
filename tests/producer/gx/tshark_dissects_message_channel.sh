#!/usr/bin/env bash
# camsim sends events to the library's message channel listener, which acknowledges them;
# tshark must dissect both directions as GVCP without marking any packet.
set -euo pipefail

. "$NETNS_DIR/lab.sh"
need_root
command -v tshark >/dev/null && command -v dumpcap >/dev/null || skip "tshark is not installed (Debian package tshark)"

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

start_capture
mark_until_captured nivra-capture-start "$address"

# One event of each kind until the listener has acknowledged one of each: camsim gives an
# event up after its retries, and on a loaded machine the listener may answer that late.
acknowledged() { grep -q "answer=$1 .* accepted" "$work/requests.log"; }
deadline=$((SECONDS + 120))
until acknowledged EVENT_ACK && acknowledged EVENTDATA_ACK; do
  [ "$SECONDS" -lt "$deadline" ] || fail "the listener did not acknowledge both events"
  acknowledged EVENT_ACK || "$CAMSIM_CLIENT" control "$work/control" "event 0x9001" >/dev/null
  acknowledged EVENTDATA_ACK || "$CAMSIM_CLIENT" control "$work/control" "eventdata 0x9002 00112233" >/dev/null
  # Long enough for camsim's retries (two, 200 ms apart) to be answered.
  for _ in $(seq 10); do
    acknowledged EVENT_ACK && acknowledged EVENTDATA_ACK && break
    sleep 0.1
  done
done
mark_until_captured nivra-capture-end "$address"
stop_capture

dissect_gvcp_capture "udp.port == $port" -d "udp.port==$port,gvcp"
total=$(wc -l <"$work/packets")
[ "$total" -ge 4 ] || fail "only $total packets captured: $(cat "$work/packets")"
summary=$(cut -f2 "$work/packets")
for kind in EVENT_CMD EVENT_ACK EVENTDATA_CMD EVENTDATA_ACK; do
  grep -q "$kind" <<<"$summary" || fail "no $kind in: $summary"
done

stop_process "$listener_pid"
grep -Eq "queued [1-9]" "$work/listener.out" || fail "nothing queued: $(cat "$work/listener.out")"
echo "tshark dissects the message channel: ok"
