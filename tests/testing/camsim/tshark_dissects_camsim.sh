#!/usr/bin/env bash
# A capture of discovery and register, memory and PENDING_ACK exchanges with camsim, which
# tshark must dissect as GVCP, every packet, without marking any as malformed.
set -euo pipefail

skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*"; exit 1; }
[ "$(id -u)" -eq 0 ] || skip "network namespaces need root"
command -v tshark >/dev/null && command -v dumpcap >/dev/null || skip "tshark is not installed (Debian package tshark)"

prefix="ct$$"
work=$(mktemp -d)
sim_pid=
capture_pid=
marker_pid=
cleanup() {
  for pid in $marker_pid $capture_pid $sim_pid; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  "$NETNS_DIR/netns-down" "$prefix" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

"$NETNS_DIR/netns-up" "$prefix" 1 >/dev/null
host="${prefix}h"
camera="${prefix}c1"
address=169.254.10.2

ip netns exec "$camera" "$CAMSIM" --bind-address "$address" --slow 0x10014:200 --ready-file "$work/ready" \
  >"$work/camsim.out" 2>&1 &
sim_pid=$!
client() { ip netns exec "$host" "$CAMSIM_CLIENT" "$@" >/dev/null; }
deadline=$((SECONDS + 120))
until [ -f "$work/ready" ] && client discover "$address" 100; do
  [ "$SECONDS" -lt "$deadline" ] || fail "camsim does not answer: $(cat "$work/camsim.out")"
  kill -0 "$sim_pid" 2>/dev/null || fail "camsim ended: $(cat "$work/camsim.out")"
  sleep 0.1
done

# The capture announces itself before it captures anything, so only packets in the file
# tell that it runs. Marker datagrams to the camera's discard port, outside GVCP, are sent
# until the file holds one: before the exchanges, so that none is missed, and after them,
# so that everything sent before is in the file when the capture stops. dumpcap is the
# capture engine tshark runs, started alone in a fraction of tshark's time.
ip netns exec "$host" dumpcap -q -i br0 -f udp -w "$work/capture.pcapng" 2>"$work/dumpcap.err" &
capture_pid=$!
mark_until_captured() {
  local marker=$1 deadline=$((SECONDS + 240))
  # One sender inside the host namespace: a process started per datagram can take seconds
  # on a loaded machine.
  ip netns exec "$host" bash -c "while echo -n $marker >/dev/udp/$address/9; do sleep 0.1; done" 2>/dev/null &
  marker_pid=$!
  until grep -aqF "$marker" "$work/capture.pcapng" 2>/dev/null; do
    [ "$SECONDS" -lt "$deadline" ] || fail "no $marker marker captured: $(cat "$work/dumpcap.err")"
    kill -0 "$capture_pid" 2>/dev/null || fail "dumpcap ended: $(cat "$work/dumpcap.err")"
    kill -0 "$marker_pid" 2>/dev/null || fail "$marker markers could not be sent"
    sleep 0.1
  done
  kill "$marker_pid"
  wait "$marker_pid" || true
  marker_pid=
}
mark_until_captured nivra-capture-start

client discover 169.254.10.255 300
client discover 255.255.255.255 300
client read "$address" 0x0 0x934 0x93C 0x940
client write "$address" 0x954=0x2
client write "$address" 0x10014=1                 # slow: PENDING_ACK, then WRITEREG_ACK
client readmem "$address" 0x200 64
client writemem "$address" 0xE8 6e6976726100000000000000
client read "$address" 0xF00000 || true           # answered with INVALID_ADDRESS
# Every client run has a port of its own, so the second one is refused with ACCESS_DENIED.
client write "$address" 0xA00=0x2
client write "$address" 0x10000=800 || true
mark_until_captured nivra-capture-end
kill -INT "$capture_pid"
wait "$capture_pid" || true
capture_pid=

# Two reads of the capture (every tshark start costs seconds on a loaded machine): each
# packet to or from the GVCP port with its protocol stack and summary, and the packets the
# dissector marked.
read_capture() { tshark -r "$work/capture.pcapng" "$@" 2>/dev/null; }
read_capture -Y 'udp.port == 3956' -T fields -E separator=/t -e frame.protocols -e _ws.col.Info >"$work/packets"
total=$(wc -l <"$work/packets")
gvcp=$(cut -f1 "$work/packets" | grep -c ':gvcp' || true)
# A loaded machine may add retransmissions, so the count is a floor; the kinds below
# show that every exchange was seen.
[ "$total" -ge 21 ] || fail "only $total packets captured, at least 21 expected: $(cat "$work/packets")"
[ "$gvcp" -eq "$total" ] || fail "$((total - gvcp)) of $total packets not dissected as GVCP: $(grep -v ':gvcp' "$work/packets")"
malformed=$(read_capture -Y 'udp.port == 3956 && (_ws.malformed || _ws.expert.severity >= "Warning")')
[ -z "$malformed" ] || fail "packets marked by the dissector: $malformed"

summary=$(cut -f2 "$work/packets")
for kind in DISCOVERY_CMD DISCOVERY_ACK READREG_CMD READREG_ACK WRITEREG_CMD WRITEREG_ACK PENDING_ACK \
    READMEM_CMD READMEM_ACK WRITEMEM_CMD WRITEMEM_ACK; do
  grep -q "$kind" <<<"$summary" || fail "no $kind in the capture: $summary"
done
echo "$summary"
echo "tshark dissects camsim: $gvcp GVCP packets, none malformed"
