#!/usr/bin/env bash
# Loss recovery of two builds' stream receivers side by side, with the camera marking its
# resent packets either way: per loss kind (testing/gentl-grab/loss-rig.sh: 1 % and 5 % at
# random, bursts of 30 packets, lost block tails of 16 packets, lost whole blocks), frame
# rate, id width and resend status (packet-resend 0x0100, or success 0x0000 as GigE
# Vision 1.x cameras and many later ones send), one grab of FRAMES frames from a simulated
# Nivra camera through each build's shipped producer. The camera simulator and gentl-grab
# are BUILD's for both builds: only the producer differs.
#
# Per case and build: the camera's frames delivered whole (distinct ids, complete and not
# wrong), deliveries of a frame delivered before, frames never delivered (and of these, in
# parentheses, the frames the producer dropped for want of a queued buffer: the checking
# consumer fell behind on a busy machine), the PACKETRESEND requests the camera got and the
# packets it resent; the packets the camera lost on
# purpose (the same for both builds: the camera's random choices follow its seed) are the
# scale of the last two. A receiver that recovers every loss shows FRAMES
# whole, 0, 0, and requests and resent packets about the packets lost (fewer requests than
# packets where one request covers a run of them).
#
#   sudo benchmarks/loss-resend-kinds.sh [BUILD [BASE_BUILD]]
#     FRAMES=600  LOSSES="loss-1 loss-5 burst-30 tail-16 blocks"  RATES="30 96"  IDS="64 16"
#     RESENDS="packet-resend success"
#
# Without BASE_BUILD only BUILD is measured. Needs root (network namespaces with link-local
# addresses only). About 25 s a case at 30 frames/s and 12 s at 96, per build.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/scripts/lib/usage.sh"
usage_on_help "$@" <<'TEXT'
usage: benchmarks/loss-resend-kinds.sh [BUILD [BASE_BUILD]]

The stream receiver's recovery from each kind of packet loss, with resent packets marked
PACKET_RESEND or SUCCESS, through the shipped producer of BUILD (default ./build) and of
BASE_BUILD side by side; the camera simulator and gentl-grab are BUILD's for both.
  -h, --help        this text; nothing is run

Environment:
  FRAMES=N          frames per case (default 600)
  LOSSES, RATES, IDS, RESENDS   the cases (default "loss-1 loss-5 burst-30 tail-16 blocks",
                    "30 96", "64 16", "packet-resend success")
TEXT
build=$(cd "${1:-$here/build}" && pwd)
base=${2:+$(cd "$2" && pwd)}
frames=${FRAMES:-600}
losses=${LOSSES:-loss-1 loss-5 burst-30 tail-16 blocks}
rates=${RATES:-30 96}
id_widths=${IDS:-64 16}
resends=${RESENDS:-packet-resend success}
export CAMSIM=$build/testing/camsim/camsim CAMSIM_CLIENT=$build/testing/camsim/camsim-client
export GENTL_GRAB=$build/testing/gentl-grab
. "$here/testing/netns/lab.sh"
. "$here/testing/gvsp-inject/forged-grab.sh"
. "$here/testing/gentl-grab/loss-rig.sh"
need_root
builds=("$build")
[ -z "$base" ] || builds+=("$base")
for tree in "${builds[@]}"; do
  [ -e "$tree/producer/ProducerKorvelNivraVeldo.cti" ] || { echo "missing $tree/producer/ProducerKorvelNivraVeldo.cti" >&2; exit 2; }
done

# LOSS RESEND RATE IDS TREE: one grab in a lab of its own; prints "whole repeated never
# underruns requests resent lost", or "failed: WHY".
measure() {
  local out
  out=$(PRODUCER=$5/producer/ProducerKorvelNivraVeldo.cti bash -c '
    set -euo pipefail
    . "$1/testing/netns/lab.sh"; . "$1/testing/gvsp-inject/forged-grab.sh"; . "$1/testing/gentl-grab/loss-rig.sh"
    loss_grab "$2" "$3" "$4" "$5" "$6"
    echo "$loss_whole $loss_repeated $loss_never $loss_underruns $loss_requests $loss_resent $loss_lost"' \
    measure "$here" "$1" "$2" "$3" "$4" "$frames" 2>&1) || true
  if [[ $(tail -n 1 <<<"$out") =~ ^[0-9]+(\ [0-9]+){6}$ ]]; then
    tail -n 1 <<<"$out"
  else
    echo "failed: $(grep -m1 '^FAIL\|missing\|unknown' <<<"$out" || tail -n 1 <<<"$out")"
  fi
}

echo "$frames frames per case; camsim and gentl-grab of $build"
for tree in "${builds[@]}"; do echo "producer: $tree/producer/ProducerKorvelNivraVeldo.cti"; done
columns="%6s %9s %11s %9s %8s"
header=$(printf "$columns" whole repeated "never (u)" requests resent)
printf "%-9s %-13s %4s %4s %8s  | %s" loss resend fps ids lost "$header"
[ -z "$base" ] || printf "  | %s" "$header"
echo
for loss in $losses; do
  for rate in $rates; do
    for ids in $id_widths; do
      for resend in $resends; do
        line=""
        lost=-
        for tree in "${builds[@]}"; do
          result=$(measure "$loss" "$resend" "$rate" "$ids" "$tree")
          if [[ $result =~ ^failed ]]; then
            line+=$(printf "  | %s" "$result")
          else
            read -r whole repeated never underruns requests resent packets_lost <<<"$result"
            [ "$lost" != - ] || lost=$packets_lost
            line+=$(printf "  | $columns" "$whole" "$repeated" "$never ($underruns)" "$requests" "$resent")
          fi
        done
        printf "%-9s %-13s %4s %4s %8s%s\n" "$loss" "$resend" "$rate" "$ids" "$lost" "$line"
      done
    done
  done
done
