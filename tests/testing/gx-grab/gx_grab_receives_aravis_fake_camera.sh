#!/usr/bin/env bash
# gx-grab against an independent camera, Debian's aravis fake GigE Vision camera, in
# network namespaces of its own: its stream arrives complete by unicast and by multicast to
# 239.0.0.1 on the test link; with packets lost at the camera, the grabber's PACKETRESEND
# commands are dissected by tshark as valid GVCP. The fake camera fills frames with a
# pattern of its own, so complete frames of the right payload size are the check.
set -euo pipefail

. "$NETNS_DIR/lab.sh"
need_root
fake=/usr/bin/arv-fake-gv-camera-0.8
[ -x "$fake" ] || skip "arv-fake-gv-camera-0.8 is not installed (Debian package aravis-tools)"
need_command tshark "Debian package tshark"

lab_up gg 2 169.254.41
clean=169.254.41.2   # sends every packet
lossy=169.254.41.3   # loses 2 % of its packets
ip netns exec "${prefix}c1" "$fake" -i "$clean" -s GX0001 >"$work/clean.out" 2>&1 &
pids+=($!)
ip netns exec "${prefix}c2" "$fake" -i "$lossy" -s GX0002 -r 20 >"$work/lossy.out" 2>&1 &
pids+=($!)
# The multicast group is routed out of the camera's test link.
ip -n "${prefix}c1" route add 239.0.0.0/8 dev vc

# 640 x 480 Mono8 at 50 frames/s, set once the camera answers.
configure() {
  retry "fake camera $1 did not answer" "$work/arv-tool.out" ip netns exec "$host" arv-tool-0.8 -a "$1" control \
    Width=640 Height=480 PixelFormat=Mono8 AcquisitionFrameRate=50
}
configure "$clean"
configure "$lossy"

payload=$((640 * 480))
grab() {
  ip netns exec "$host" "$GX_GRAB" --payload-size "$payload" --packet-size 1500 \
    --start 0x124=1 --stop 0x124=0 --read-heartbeat "$@" 2>"$work/grab.err"
}
expect_complete() {
  local what=$1 frames=$2
  shift 2
  local report
  report=$(grab --frames "$frames" --expect-payload "$payload" "$@") \
    || fail "$what: gx-grab failed: $report $(tail -5 "$work/grab.err")"
  grep -qx "complete: $frames" <<<"$report" || fail "$what: not every frame complete: $report"
  echo "$what: $frames complete frames"
}
expect_complete unicast 100 --camera "$clean"
expect_complete "multicast 239.0.0.1" 50 --camera "$clean" --multicast 239.0.0.1

# PACKETRESEND commands: GVCP command 0x0040 at UDP payload offset 2.
ip netns exec "$host" tshark -i br0 -c 5 -f "udp dst port 3956 and udp[10:2] = 0x0040" \
  -w "$work/resend.pcapng" >"$work/tshark.out" 2>&1 &
capture_pid=$!
pids+=($capture_pid)
# Keep grabbing until tshark has its packets: its start is not announced reliably.
deadline=$((SECONDS + 90))
while kill -0 "$capture_pid" 2>/dev/null; do
  [ $SECONDS -lt $deadline ] || fail "tshark captured too little: $(cat "$work/tshark.out")"
  grab --camera "$lossy" --frames 10 --allow-incomplete --frame-timeout 1000 >/dev/null || true
done
wait "$capture_pid" || true

read_capture() { tshark -r "$work/resend.pcapng" "$@" 2>/dev/null; }
total=$(read_capture -Y udp | wc -l)
resends=$(read_capture -Y 'gvcp.cmd.command == 0x0040 && gvcp.cmd.req_id != 0' | wc -l)
[ "$total" -ge 5 ] || fail "only $total packets captured"
[ "$resends" -eq "$total" ] || fail "$((total - resends)) of $total not dissected as PACKETRESEND with a request id: $(read_capture)"
marked=$(read_capture -Y '_ws.malformed || _ws.expert.severity >= "Warning"')
[ -z "$marked" ] || fail "packets marked by the dissector: $marked"
echo "tshark dissects the grabber's PACKETRESEND: ok ($(read_capture | head -1 | sed 's/.*> //'))"
