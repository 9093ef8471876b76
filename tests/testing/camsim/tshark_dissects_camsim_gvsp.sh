#!/usr/bin/env bash
# camsim's stream captured while a small receiver in the host namespace takes it and asks
# for packets again: tshark must dissect every packet of the stream as GVSP (leaders,
# payload, trailers, resent and unavailable packets, standard and extended ids) and the
# receiver's PACKETRESEND commands as GVCP, without marking any packet.
set -euo pipefail

. "$NETNS_DIR/lab.sh"
need_root
command -v tshark >/dev/null && command -v dumpcap >/dev/null || skip "tshark is not installed (Debian package tshark)"
need_command python3 "Debian package python3"

lab_up cg 1
address=169.254.10.2
stream_port=50010
start_camsim 1 "$address" --frame-size 64x40 --frame-rate 20 --resend-history 3 --stream-lose-trailer 4 \
  --log "$work/requests.log"
client() { ip netns exec "$host" "$CAMSIM_CLIENT" "$@" >/dev/null; }
# The receiver leaves a file for each thing it saw.
saw() { wait_for_file "$1" "$2" "$camsim_pid" "$work/camsim1.out" "$work/receiver.out"; }  # FILE WHAT

start_capture
mark_until_captured nivra-capture-start "$address"

# The receiver: takes the stream and, once enough blocks went by, asks for a block that
# is still kept (resent) and for one that is gone (unavailable), in the form the stream
# uses. It leaves a file for each thing it saw.
ip netns exec "$host" python3 - "$work" "$address" "$stream_port" >"$work/receiver.out" 2>&1 <<'PY' &
import socket, struct, sys, pathlib
work, camera, port = pathlib.Path(sys.argv[1]), sys.argv[2], int(sys.argv[3])
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("169.254.10.1", port))
request_id = 1
asked = set()
first = {}
def resend(extended, block, first, last):
    global request_id
    if extended:
        command = struct.pack(">BBHHHHHIIQ", 0x42, 0x10, 0x40, 20, request_id, 0, 0, first, last, block)
    else:
        command = struct.pack(">BBHHHHHII", 0x42, 0x00, 0x40, 12, request_id, 0, block, first, last)
    request_id += 1
    s.sendto(command, (camera, 3956))
while True:
    data = s.recv(65536)
    status, = struct.unpack(">H", data[:2])
    extended = bool(data[4] & 0x80)
    block = struct.unpack(">Q", data[8:16])[0] if extended else struct.unpack(">H", data[2:4])[0]
    kind = "extended" if extended else "standard"
    if status == 0x0100: (work / ("resent-" + kind)).touch()
    if status == 0x800C: (work / ("unavailable-" + kind)).touch()
    if status != 0: continue
    (work / kind).touch()
    first.setdefault(kind, block)
    # Blocks of this id width only: six back is out of the history of three, one back is kept.
    if block < first[kind] + 7: continue
    if (kind, "gone") not in asked:
        asked.add((kind, "gone"))
        resend(extended, block - 6, 1, 2)
    if (kind, "kept") not in asked:
        asked.add((kind, "kept"))
        resend(extended, block - 1, 0, 3)
PY
pids+=($!)

client write "$address" 0xD04=1500 0xD18=0xA9FE0A01 0xD00=$stream_port
saw "$work/resent-standard" "no resent packet with standard ids"
saw "$work/unavailable-standard" "no unavailable answer with standard ids"
client write "$address" 0x960=0x40000000
saw "$work/resent-extended" "no resent packet with extended ids"
saw "$work/unavailable-extended" "no unavailable answer with extended ids"
client write "$address" 0xD00=0
mark_until_captured nivra-capture-end "$address"
stop_capture

# The stream port is read as GVSP; the receiver's commands, from that same port to the
# GVCP port, are read in a pass of their own without that rule.
read_capture() { tshark -r "$work/capture.pcapng" -d "udp.port==$stream_port,gvsp" "$@" 2>/dev/null; }
read_commands() { tshark -r "$work/capture.pcapng" "$@" 2>/dev/null; }
read_capture -Y "udp.dstport == $stream_port" -T fields -E separator=/t \
  -e frame.protocols -e gvsp.status -e gvsp.format -e gvsp.blockid16 -e gvsp.blockid64 >"$work/packets"
total=$(wc -l <"$work/packets")
gvsp=$(cut -f1 "$work/packets" | grep -c ':gvsp' || true)
[ "$total" -ge 40 ] || fail "only $total stream packets captured: $(cat "$work/packets")"
[ "$gvsp" -eq "$total" ] || fail "$((total - gvsp)) of $total packets not dissected as GVSP: $(grep -v ':gvsp' "$work/packets" | head)"
malformed=$(read_capture -Y "udp.dstport == $stream_port && (_ws.malformed || _ws.expert.severity >= \"Warning\")")
[ -z "$malformed" ] || fail "packets marked by the dissector: $malformed"
malformed=$(read_commands -Y "udp.dstport == 3956 && (_ws.malformed || _ws.expert.severity >= \"Warning\")")
[ -z "$malformed" ] || fail "commands marked by the dissector: $malformed"
resends=$(read_commands -Y 'gvcp.cmd.command == 0x0040' | wc -l)
[ "$resends" -ge 4 ] || fail "only $resends PACKETRESEND commands dissected as GVCP"

# Every kind was seen: the three formats, both id widths, resent (0x0100) and
# unavailable (0x800C) packets.
for expected in "format 1:$(cut -f3 "$work/packets" | grep -cx '0x0*1' || true)" "format 2:$(cut -f3 "$work/packets" | grep -cx '0x0*2' || true)" \
    "format 3:$(cut -f3 "$work/packets" | grep -cx '0x0*3' || true)" "status 0x0100:$(cut -f2 "$work/packets" | grep -ci '0x0*100$' || true)" \
    "status 0x800c:$(cut -f2 "$work/packets" | grep -ci '0x0*800c$' || true)" \
    "extended ids:$(cut -f5 "$work/packets" | grep -c . || true)"; do
  [ "${expected##*:}" -gt 0 ] || fail "no packet with ${expected%%:*} in the capture: $(head -20 "$work/packets")"
done
echo "tshark dissects camsim's stream: $gvsp GVSP packets and $resends PACKETRESEND commands, none marked"
