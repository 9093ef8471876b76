#!/usr/bin/env bash
# The receiver's CPU per frame as a ratio to aravis' packet-socket ring: Debian's
# arv-fake-gv-camera-0.8 sends 640 x 960 Mono16 frames (1,228,800 bytes) in 1500-byte
# packets over veth, and gx-grab (the socket stream grabber) and arv-camera-test-0.8 with
# its packet socket take turns receiving it, in a rotated order each round, at 30 and 96
# frames/s and flat out. With a BASE_BUILD_DIR the gx-grab of that build takes its turn
# too. Each run's CPU time (user + system from /proc/PID/stat) per frame is divided by
# that of the ring in the same round; the table gives the median and the range of those
# ratios, the failed frames and the socket-buffer drops (RcvbufErrors of the host
# namespace's /proc/net/snmp) summed over the rounds. The sender's CPU per frame during
# each receiver's runs is shown beside it: on a plain veth link the receiving side's
# network processing runs in the sender's system calls, so work a receiver leaves to the
# kernel's receive path (the ring's copy into its frames, say) is charged to the sender.
#
# LINK=napi gives the host's end of the link a receive thread of its own with GRO, as a
# network card's driver has: the receive path then runs in neither process, and UDP
# datagrams of one stream may reach a socket that asks for it coalesced.
#
#   sudo benchmarks/gx_grab_vs_ring.sh [BUILD_DIR [BASE_BUILD_DIR]]
#        ROUNDS=5 BENCH_SECONDS=8 RATES="30 96 flat" LINK=veth|napi
#
# Needs root (network namespaces with link-local addresses only) and aravis-tools; LINK=napi
# also ethtool.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
base=${2:+$(cd "$2" && pwd)}
rounds=${ROUNDS:-5}
seconds=${BENCH_SECONDS:-8}
rates=${RATES:-30 96 flat}
. "$here/testing/netns/lab.sh"
need_root
for tool in "$build/testing/gx-grab" ${base:+"$base/testing/gx-grab"} /usr/bin/arv-camera-test-0.8 \
  /usr/bin/arv-fake-gv-camera-0.8 /usr/bin/arv-tool-0.8; do
  [ -x "$tool" ] || { echo "missing $tool" >&2; exit 2; }
done

link=${LINK:-veth}
case $link in
  veth) ;;
  napi) need_command ethtool "Debian package ethtool" ;;
  *) echo "LINK must be veth or napi" >&2; exit 2 ;;
esac
lab_up gr 1 169.254.45
if [ "$link" = napi ]; then
  # A veth does GRO in a NAPI thread of its own, and only for a sender whose end
  # of the link does not offer to segment TCP.
  ip netns exec "$host" ethtool -K vh1 gro on >/dev/null
  ip netns exec "$host" sh -c 'echo 1 >/sys/class/net/vh1/threaded'
  ip netns exec "${prefix}c1" ethtool -K vc tso off >/dev/null
fi
fake=169.254.45.2
payload=$((640 * 960 * 2))
ip netns exec "${prefix}c1" /usr/bin/arv-fake-gv-camera-0.8 -i "$fake" -s RING >"$work/fake.out" 2>&1 &
pids+=($!)
sender=$!
fake_control() { retry "fake camera" "$work/arv-tool.out" ip netns exec "$host" arv-tool-0.8 -a "$fake" control "$@"; }
fake_control Width=640 Height=960 PixelFormat=Mono16

. "$here/benchmarks/receiver-cpu.sh"
rcvbuf_errors() {
  ip netns exec "$host" awk '$1 == "Udp:" { if (n++) { for (i = 1; i <= NF; i++) if (name[i] == "RcvbufErrors") print $i } else for (i = 1; i <= NF; i++) name[i] = $i }' /proc/net/snmp
}

sender_ticks() {
  local stat
  stat=$(cat "/proc/$sender/stat")
  stat=${stat##*) }
  read -r -a fields <<<"$stat"
  echo $((fields[11] + fields[12]))
}

# RECEIVER: one run; appends "cpu-ms-per-frame failed-frames drops frames/s
# sender-cpu-ms-per-frame" to $work/RECEIVER.
run() {
  local receiver=$1 cpu complete failed before after sent
  before=$(rcvbuf_errors)
  sent=$(sender_ticks)
  case $receiver in
    ring)
      cpu=$(measure "$work/out" arv-camera-test-0.8 -n "$fake" --duration "$seconds" -i 1500)
      complete=$(field n_completed_buffers "$work/out")
      failed=$(field n_failures "$work/out")
      complete=${complete:-0} failed=${failed:-0}
      ;;
    gx-grab | gx-grab-base)
      local tool=$build/testing/gx-grab
      [ "$receiver" = gx-grab-base ] && tool=$base/testing/gx-grab
      cpu=$(measure "$work/out" "$tool" --camera "$fake" --duration "$seconds" --payload-size "$payload" \
        --packet-size 1500 --start 0x124=1 --stop 0x124=0 --read-heartbeat)
      complete=$(field complete "$work/out")
      complete=${complete:-0}
      failed=$(( $(field incomplete "$work/out") + $(field canceled "$work/out") ))
      ;;
  esac
  after=$(rcvbuf_errors)
  sent=$(($(sender_ticks) - sent))
  awk -v t="$cpu" -v hz="$ticks" -v c="$complete" -v f="$failed" -v d=$((after - before)) -v s="$seconds" \
    -v st="$sent" 'BEGIN { n = c + f; printf "%s %d %d %.1f %s\n", (n > 0 ? t * 1000 / hz / n : "nan"), f, d,
      c / s, (n > 0 ? st * 1000 / hz / n : "nan") }' >>"$work/$receiver"
}

receivers=(gx-grab ring)
[ -n "$base" ] && receivers=(gx-grab gx-grab-base ring)
echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg) at the start; link: $link"
printf '%-6s %-13s %8s %16s %14s %7s %8s %s\n' rate receiver frames/s "ms CPU/frame" "ratio to ring" failed drops \
  "sender ms/frame"
for rate in $rates; do
  fake_control "AcquisitionFrameRate=$([ "$rate" = flat ] && echo 1000 || echo "$rate")"
  for receiver in "${receivers[@]}"; do : >"$work/$receiver"; done
  for ((round = 0; round < rounds; round++)); do
    count=${#receivers[@]}
    for ((i = 0; i < count; i++)); do run "${receivers[$(((round + i) % count))]}"; done
  done
  for receiver in "${receivers[@]}"; do
    # Ratios round by round against the ring's run of the same round.
    paste -d' ' "$work/$receiver" "$work/ring" | awk -v rate="$rate" -v who="$receiver" '
      { cpu[NR] = $1; ratio[NR] = $1 / $6; failed += $2; drops += $3; fps += $4; sent[NR] = $5 }
      function median(a, n,   i, j, t, b) {
        for (i = 1; i <= n; i++) b[i] = a[i]
        for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (b[j] < b[i]) { t = b[i]; b[i] = b[j]; b[j] = t }
        return n % 2 ? b[(n + 1) / 2] : (b[n / 2] + b[n / 2 + 1]) / 2
      }
      function least(a, n,   i, m) { m = a[1]; for (i = 2; i <= n; i++) if (a[i] < m) m = a[i]; return m }
      function most(a, n,   i, m) { m = a[1]; for (i = 2; i <= n; i++) if (a[i] > m) m = a[i]; return m }
      END {
        printf "%-6s %-13s %8.1f %5.3f (%.3f-%.3f) %4.2f (%.2f-%.2f) %7d %8d %7.3f\n", rate, who, fps / NR,
          median(cpu, NR), least(cpu, NR), most(cpu, NR), median(ratio, NR), least(ratio, NR), most(ratio, NR),
          failed, drops, median(sent, NR)
      }'
  done
done
echo "machine: load $(cut -d' ' -f1-3 /proc/loadavg) at the end"
