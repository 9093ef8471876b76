#!/usr/bin/env bash
# Packet-loss recovery of our receiver against aravis' on one simulated camera: the camera
# simulator plays the Nivra camera (640 x 960 16-bit frames, 1,228,800 bytes, at 1500-byte
# packets on this link), the host's firewall drops that share of the camera's datagrams at
# random (stream, resent and test packets; GVCP answers aside), and each receiver grabs
# for BENCH_SECONDS (10):
#   ours    gentl-grab through the shipped ProducerKorvelNivraVeldo.cti with its default
#           resend settings, 16 buffers, one frame in 30 checked against the scene;
#   aravis  arv-camera-test-0.8 with its socket receiver, its receive thread real-time as
#           ours is, and a socket buffer sized for the frame.
# Prints, per loss and frame rate, the frames the camera sent, the frames each receiver
# got complete, and the camera's resent packets and PACKETRESEND requests per frame sent.
#
#   sudo benchmarks/loss-vs-aravis.sh [BUILD_DIR]      LOSSES="1 2 5 10" RATES="10 30 96"
#
# Needs root (network namespaces with link-local addresses only), iptables and aravis-tools.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
seconds=${BENCH_SECONDS:-10}
losses=${LOSSES:-1 2 5 10}
rates=${RATES:-10 30 96}
CAMSIM=$build/testing/camsim/camsim
camsim_client=$build/testing/camsim/camsim-client
grab=$build/testing/gentl-grab
producer=$build/producer/ProducerKorvelNivraVeldo.cti
. "$here/testing/netns/lab.sh"
need_root
need_command iptables "Debian package iptables"
need_command arv-camera-test-0.8 "Debian package aravis-tools"
for tool in "$CAMSIM" "$camsim_client" "$grab" "$producer"; do
  [ -e "$tool" ] || { echo "missing $tool (scripts/build)" >&2; exit 2; }
done

lab_up lv 1 169.254.49
camera=169.254.49.2
start_camsim 1 "$camera" --camera nivra --identity nivra --zip --scene wall:1500 --frame-rate 10 \
  --control-socket "$work/control" --log "$work/requests.log"
control() { "$camsim_client" control "$work/control" "$@"; }
statistic() { sed -n "s/.*\\b$1=\\([0-9]*\\).*/\\1/p" <<<"$2"; }
requests() { grep -c "cmd=PACKETRESEND" "$work/requests.log" || true; }
ip netns exec "$host" iptables -A INPUT -p udp -s "$camera" ! --sport 3956 -m statistic --mode random \
  --probability 0 -j DROP
set_loss() {  # PERCENT
  ip netns exec "$host" iptables -R INPUT 1 -p udp -s "$camera" ! --sport 3956 -m statistic --mode random \
    --probability "$(awk -v p="$1" 'BEGIN { print p / 100 }')" -j DROP
}

# RECEIVER: runs it; prints "sent complete resent-per-frame requests-per-frame".
measure() {
  local before after sent complete requests_before
  before=$(control stream-stats)
  requests_before=$(requests)
  if [ "$1" = ours ]; then
    ip netns exec "$host" "$grab" --scene wall:1500 --check-every 30 --buffers 16 --allow-lost \
      --frames "$((rate * seconds))" --timeout 3000 "$producer" >"$work/out" 2>"$work/err" || true
    complete=$(sed -n 's/^delivered \([0-9]*\), incomplete \([0-9]*\),.*/\1 \2/p' "$work/out" |
      awk '{ print $1 - $2 }')
  else
    # aravis starts the camera through its GenApi document, as ours does.
    ip netns exec "$host" arv-camera-test-0.8 -n "$camera" --duration "$seconds" --realtime -a --no-packet-socket \
      -i 1500 >"$work/out" 2>"$work/err" || true
    complete=$(sed -n 's/^n_completed_buffers *= *//p' "$work/out")
  fi
  after=$(control stream-stats)
  sent=$(( $(statistic blocks "$after") - $(statistic blocks "$before") ))
  awk -v s="$sent" -v c="${complete:-0}" -v r="$(( $(statistic resent "$after") - $(statistic resent "$before") ))" \
    -v q="$(( $(requests) - requests_before ))" \
    'BEGIN { printf "%6d %8d %9.1f %9.1f", s, c, (s > 0 ? r / s : 0), (s > 0 ? q / s : 0) }'
}

echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-5s %-5s | %-39s | %-39s\n' loss fps "ours: sent complete resent/f requests/f" \
  "aravis: sent complete resent/f requests/f"
for loss in $losses; do
  set_loss "$loss"
  for rate in $rates; do
    control "frame-rate $rate" >/dev/null
    printf '%-5s %-5s | %s | %s\n' "$loss%" "$rate" "$(measure ours)" "$(measure aravis)"
    [ -z "${KEEP_OUTPUT:-}" ] || cat "$work/out" "$work/err" >&2
  done
done
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
