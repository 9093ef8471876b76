#!/usr/bin/env bash
# tshark captures discovery and register, memory and PENDING_ACK exchanges with camsim and
# must dissect every packet as GVCP without marking any as malformed.
set -euo pipefail

skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*"; exit 1; }
[ "$(id -u)" -eq 0 ] || skip "network namespaces need root"
command -v tshark >/dev/null || skip "tshark is not installed (Debian package tshark)"

prefix="ct$$"
work=$(mktemp -d)
sim_pid=
capture_pid=
cleanup() {
  for pid in $capture_pid $sim_pid; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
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
deadline=$((SECONDS + 30))
until [ -f "$work/ready" ] && client discover "$address" 100; do
  [ "$SECONDS" -lt "$deadline" ] || fail "camsim does not answer: $(cat "$work/camsim.out")"
  kill -0 "$sim_pid" 2>/dev/null || fail "camsim ended: $(cat "$work/camsim.out")"
  sleep 0.1
done

# tshark says "Capturing on" before it captures anything, so only packets seen in the
# capture tell that it runs. Marker datagrams to the camera's discard port, outside GVCP,
# are sent until the capture shows one: before the exchanges, so that none is missed, and
# after them, so that everything sent before is in the file when capture stops.
ip netns exec "$host" tshark -i br0 -f "udp" -w "$work/capture.pcapng" -P -l -T fields -e udp.dstport \
  >"$work/seen" 2>"$work/tshark.err" &
capture_pid=$!
start_marker=9
end_marker=13
mark_until_captured() {
  local port=$1 deadline=$((SECONDS + 60))
  until grep -qx "$port" "$work/seen"; do
    [ "$SECONDS" -lt "$deadline" ] || fail "no marker to port $port captured: $(cat "$work/tshark.err")"
    kill -0 "$capture_pid" 2>/dev/null || fail "tshark ended: $(cat "$work/tshark.err")"
    ip netns exec "$host" bash -c "echo -n marker >/dev/udp/$address/$port"
    sleep 0.1
  done
}
mark_until_captured $start_marker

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
mark_until_captured $end_marker
kill -INT "$capture_pid"
wait "$capture_pid" || true
capture_pid=

read_capture() { tshark -r "$work/capture.pcapng" "$@" 2>/dev/null; }
total=$(read_capture -Y 'udp.port == 3956' | wc -l)
gvcp=$(read_capture -Y gvcp | wc -l)
# A loaded machine may add retransmissions, so the count is a floor; the kinds below
# show that every exchange was seen.
[ "$total" -ge 21 ] || fail "only $total packets captured, at least 21 expected: $(read_capture -Y 'udp.port == 3956')"
[ "$gvcp" -eq "$total" ] || fail "$((total - gvcp)) of $total packets not dissected as GVCP: $(read_capture -Y 'udp.port == 3956 && !gvcp')"
malformed=$(read_capture -Y 'udp.port == 3956 && (_ws.malformed || _ws.expert.severity >= "Warning")')
[ -z "$malformed" ] || fail "packets marked by the dissector: $malformed"

summary=$(read_capture -Y gvcp)
for kind in DISCOVERY_CMD DISCOVERY_ACK READREG_CMD READREG_ACK WRITEREG_CMD WRITEREG_ACK PENDING_ACK \
    READMEM_CMD READMEM_ACK WRITEMEM_CMD WRITEMEM_ACK; do
  echo "$summary" | grep -q "$kind" || fail "no $kind in the capture: $summary"
done
echo "$summary"
echo "tshark dissects camsim: $gvcp GVCP packets, none malformed"
