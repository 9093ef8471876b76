#!/usr/bin/env bash
# A capture of discovery and register, memory and PENDING_ACK exchanges with camsim, which
# tshark must dissect as GVCP, every packet, without marking any as malformed.
set -euo pipefail

. "$NETNS_DIR/lab.sh"
need_root
command -v tshark >/dev/null && command -v dumpcap >/dev/null || skip "tshark is not installed (Debian package tshark)"

lab_up ct 1
address=169.254.10.2
start_camsim 1 "$address" --slow 0x10014:200
client() { ip netns exec "$host" "$CAMSIM_CLIENT" "$@" >/dev/null; }
deadline=$((SECONDS + 120))
until client discover "$address" 100; do
  [ "$SECONDS" -lt "$deadline" ] || fail "camsim does not answer: $(cat "$work/camsim1.out")"
  kill -0 "$camsim_pid" 2>/dev/null || fail "camsim ended: $(cat "$work/camsim1.out")"
  sleep 0.1
done

start_capture
mark_until_captured nivra-capture-start "$address"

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
mark_until_captured nivra-capture-end "$address"
stop_capture

dissect_gvcp_capture 'udp.port == 3956'
total=$(wc -l <"$work/packets")
# A loaded machine may add retransmissions, so the count is a floor; the kinds below
# show that every exchange was seen.
[ "$total" -ge 21 ] || fail "only $total packets captured, at least 21 expected: $(cat "$work/packets")"
summary=$(cut -f2 "$work/packets")
for kind in DISCOVERY_CMD DISCOVERY_ACK READREG_CMD READREG_ACK WRITEREG_CMD WRITEREG_ACK PENDING_ACK \
    READMEM_CMD READMEM_ACK WRITEMEM_CMD WRITEMEM_ACK; do
  grep -q "$kind" <<<"$summary" || fail "no $kind in the capture: $summary"
done
echo "$summary"
echo "tshark dissects camsim: $total GVCP packets, none malformed"
