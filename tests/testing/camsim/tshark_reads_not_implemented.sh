#!/usr/bin/env bash
# Commands camsim does not serve, one GigE Vision defines and one it does not, are
# answered with NOT_IMPLEMENTED in acknowledges that tshark dissects as GVCP.
set -euo pipefail

. "$NETNS_DIR/lab.sh"
need_root
need_command tshark "Debian package tshark"

lab_up cn 1
address=169.254.10.2
start_camsim 1 "$address"

# FORCEIP_CMD for another camera's MAC (02:00:00:00:00:99): 169.254.10.9/24.
forceip=0000020000000099000000000000000000000000a9fe0a09000000000000000000000000ffffff00000000000000000000000000a9fe0a01

# The client sees the answers itself first.
answer=$(ip netns exec "$host" "$CAMSIM_CLIENT" command "$address" 0x1234 || true)
grep -q "answer 0x0101" <<<"$answer" || fail "undefined command: $answer"
grep -q "status 0x8001" <<<"$answer" || fail "undefined command: $answer"
answer=$(ip netns exec "$host" "$CAMSIM_CLIENT" command "$address" 0x0004 "$forceip" || true)
grep -q "answer 0x0005" <<<"$answer" || fail "FORCEIP: $answer"

# The capture ends by itself after 8 packets; the exchanges repeat until it has them, so
# no guess about when tshark starts listening is needed.
ip netns exec "$host" tshark -i br0 -f "udp port 3956" -c 8 -w "$work/capture.pcapng" >"$work/tshark.out" 2>&1 &
capture_pid=$!
pids+=("$capture_pid")
deadline=$((SECONDS + 60))
while kill -0 "$capture_pid" 2>/dev/null; do
  [ "$SECONDS" -lt "$deadline" ] || fail "tshark captured too little within 60 s: $(cat "$work/tshark.out")"
  ip netns exec "$host" "$CAMSIM_CLIENT" command "$address" 0x1234 >/dev/null || true
  ip netns exec "$host" "$CAMSIM_CLIENT" command "$address" 0x0004 "$forceip" >/dev/null || true
  sleep 0.05
done
wait "$capture_pid" || fail "tshark: $(cat "$work/tshark.out")"
forget_process "$capture_pid"

read_capture() { tshark -r "$work/capture.pcapng" "$@" 2>/dev/null; }
total=$(read_capture -Y udp | wc -l)
gvcp=$(read_capture -Y gvcp | wc -l)
[ "$total" -eq 8 ] || fail "$total packets captured, 8 expected"
[ "$gvcp" -eq "$total" ] || fail "$((total - gvcp)) of $total packets not dissected as GVCP: $(read_capture -Y 'udp && !gvcp')"
malformed=$(read_capture -Y '_ws.malformed')
[ -z "$malformed" ] || fail "packets marked malformed: $malformed"
summary=$(read_capture -Y gvcp)
grep -q "ACTION_ACK (Not Implemented)" <<<"$summary" || fail "no NOT_IMPLEMENTED ACTION_ACK: $summary"
grep -q "FORCEIP_ACK (Not Implemented)" <<<"$summary" || fail "no NOT_IMPLEMENTED FORCEIP_ACK: $summary"
echo "$summary"
echo "tshark dissects camsim's NOT_IMPLEMENTED answers: $gvcp GVCP packets"
