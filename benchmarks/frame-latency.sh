#!/usr/bin/env bash
# How long the stream receiver of several builds holds a frame it has whole: a simulated
# Nivra camera streams at RATE frames/s (96 by default), losing no packets and 1 % of them
# at random (LOSSES, in percent) and resending what the host asks for with the
# packet-resend status; each build's shipped producer in turn grabs FRAMES frames through
# gentl-grab (testing/gentl-grab/loss-rig.sh), RUNS times per case, the builds taking turns
# so that the machine's load falls on each alike. The camera simulator, gentl-grab and
# block-arrivals are BUILD's for every build: only the producer differs.
#
# block-arrivals, on a packet socket in the host's namespace, notes when the last packet of
# each block came that the host did not have yet (kernel receive time): a first sending or
# an answer to a resend request; gentl-grab's frame log notes when the consumer's wait for
# the frame returned, on the same clock. Per build and loss, over the complete frames the
# camera sent: p50, p90 and p99 of that time in milliseconds and the frames counted, apart for
# frames of which a packet was resent (one came with the packet-resend status, or the
# camera answered a resend request for the block with packets) and for the rest; and from
# the first arrival of the block's trailer, for all frames. A receiver that hands a frame
# over as soon as it is whole shows fractions of a millisecond for both kinds; one that
# waits for a timer shows that timer. The consumer checks only the first frame against the
# scene: a check of a frame would hold up the next, which the producer had handed over.
#
#   sudo benchmarks/frame-latency.sh [BUILD [BASE_BUILD...]]
#     FRAMES=600  LOSSES="0 1"  RATE=96  RUNS=3
#
# Needs root (network namespaces with link-local addresses only) and, in BUILD, camsim,
# camsim-client, gentl-grab and block-arrivals (scripts/build); in every build its
# producer. A grab takes about 12 s at 96 frames/s, FRAMES 600.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/scripts/lib/usage.sh"
usage_on_help "$@" <<'TEXT'
usage: benchmarks/frame-latency.sh [BUILD [BASE_BUILD...]]

Per frame, the time from its last packet (or last answer to a resend request) reaching the
host to its delivery to the consumer, through the shipped producer of BUILD (default
./build) and of each BASE_BUILD side by side: p50, p90 and p99 in ms for frames with
resent packets and for the rest, and from the trailer's first arrival. The camera simulator,
gentl-grab and block-arrivals are BUILD's for all builds.
  -h, --help        this text; nothing is run

Environment:
  FRAMES=N          frames per grab (default 600)
  LOSSES="0 1"      the camera's random packet loss per case, in percent
  RATE=N            the camera's frames per second (default 96)
  RUNS=N            grabs per build and case, pooled (default 3)
TEXT
build=$(cd "${1:-$here/build}" && pwd)
builds=("$build")
shift $(($# > 0 ? 1 : 0))
for base in "$@"; do builds+=("$(cd "$base" && pwd)"); done
frames=${FRAMES:-600}
losses=${LOSSES:-0 1}
rate=${RATE:-96}
runs=${RUNS:-3}
for number in "$frames" "$rate" "$runs"; do
  [[ $number =~ ^[1-9][0-9]*$ ]] || { echo "FRAMES, RATE and RUNS are whole numbers from 1" >&2; exit 2; }
done
export CAMSIM=$build/testing/camsim/camsim CAMSIM_CLIENT=$build/testing/camsim/camsim-client
export GENTL_GRAB=$build/testing/gentl-grab BLOCK_ARRIVALS=$build/benchmarks/block-arrivals
. "$here/testing/netns/lab.sh"
. "$here/testing/gvsp-inject/forged-grab.sh"
. "$here/testing/gentl-grab/loss-rig.sh"
need_root
for loss in $losses; do
  loss_faults "loss-$loss" >/dev/null || { echo "LOSSES are percentages, not $loss" >&2; exit 2; }
done
[ -x "$BLOCK_ARRIVALS" ] || { echo "missing $BLOCK_ARRIVALS (scripts/build)" >&2; exit 2; }
for tree in "${builds[@]}"; do
  [ -e "$tree/producer/ProducerKorvelNivraVeldo.cti" ] || { echo "missing $tree/producer/ProducerKorvelNivraVeldo.cti" >&2; exit 2; }
done
samples=$(mktemp -d)
trap 'rm -rf "$samples"' EXIT

# LOSS TREE SAMPLES: one grab in a lab of its own, block-arrivals beside it; appends a line
# per complete frame to SAMPLES ("resent MS" or "clean MS", and "trailer MS") and prints
# "judged never broken unmatched drops", or "failed: WHY". Unmatched frames are those whose
# packets block-arrivals did not see.
measure() {
  local out logs=$samples/logs
  rm -rf "$logs"
  mkdir "$logs"
  out=$(PRODUCER=$2/producer/ProducerKorvelNivraVeldo.cti bash -c '
    set -euo pipefail
    . "$1/testing/netns/lab.sh"; . "$1/testing/gvsp-inject/forged-grab.sh"; . "$1/testing/gentl-grab/loss-rig.sh"
    before_loss_grab() {
      ip netns exec "$host" "$BLOCK_ARRIVALS" "$forged_camera" --ready-file "$work/arrivals.ready" \
        >"$work/arrivals" 2>"$work/arrivals.err" &
      arrivals_pid=$!
      pids+=("$arrivals_pid")
      wait_for_file "$work/arrivals.ready" "block-arrivals did not start" "$arrivals_pid" "$work/arrivals.err"
    }
    loss_check_every=$(($4 + 1))
    loss_grab "loss-$2" packet-resend "$3" 64 "$4"
    stop_process "$arrivals_pid" TERM
    grep -q "^drops " "$work/arrivals" || fail "block-arrivals said nothing: $(cat "$work/arrivals.err")"
    cp "$work/arrivals" "$work/requests.log" "$work/frames.log" "$5"
    echo "$loss_never $loss_broken"' \
    measure "$here" "$1" "$rate" "$frames" "$logs" 2>&1) || true
  if ! [[ $(tail -n 1 <<<"$out") =~ ^[0-9]+\ [0-9]+$ ]]; then
    echo "failed: $(grep -m1 '^FAIL\|missing\|unknown' <<<"$out" || tail -n 1 <<<"$out")"
    return
  fi
  read -r never broken <<<"$(tail -n 1 <<<"$out")"
  # The camera's frames 1..FRAMES, each at its first complete delivery, beside when its
  # packets came.
  awk -v frames="$frames" -v samples="$3" -v never="$never" -v broken="$broken" '
    FILENAME == ARGV[1] {
      if ($1 == "drops") drops = $2
      else { trailer[$1] = $2; last[$1] = $3; if ($4) resent[$1] = 1 }
      next
    }
    FILENAME == ARGV[2] {
      if ($0 ~ /cmd=PACKETRESEND/ && $0 ~ / resent=[1-9]/ && match($0, / block=[0-9]+/))
        resent[substr($0, RSTART + 7, RLENGTH - 7)] = 1
      next
    }
    $2 < 1 || $2 > frames || ($2 in seen) || $3 != "complete" { next }
    {
      seen[$2] = 1
      judged++
      if (!($2 in last) || last[$2] < 0 || NF < 5) { unmatched++; next }
      printf "%s %.3f\n", ($2 in resent) ? "resent" : "clean", ($5 - last[$2]) / 1e6 >>samples
      if (trailer[$2] >= 0) printf "trailer %.3f\n", ($5 - trailer[$2]) / 1e6 >>samples
    }
    END { printf "%d %d %d %d %d\n", judged, never, broken, unmatched, drops }
  ' "$logs/arrivals" "$logs/requests.log" "$logs/frames.log"
}

# KIND FILE: "n p50 p90 p99" of the samples of KIND in FILE (nearest rank), or "0 - - -".
percentiles() {
  { grep "^$1 " "$2" 2>/dev/null || true; } | cut -d' ' -f2 | sort -g | awk '
    { v[++n] = $1 }
    function rank(p,  k) { k = int(p * n); if (k < p * n) k++; return v[k < 1 ? 1 : k] }
    END { if (n) printf "%d %.2f %.2f %.2f\n", n, rank(0.5), rank(0.9), rank(0.99); else print "0 - - -" }'
}

started=$SECONDS
label() { local letters=ABCDEFGHIJKLMNOPQRSTUVWXYZ; echo "${letters:$1:1}"; }  # build 0, 1, .. as A, B, ..
echo "$frames frames per grab at $rate frames/s, resends on, $runs grabs per build and case"
echo "camsim, gentl-grab and block-arrivals of $build; load average $(cut -d' ' -f1-3 /proc/loadavg) at the start; producers:"
for i in "${!builds[@]}"; do echo "  $(label "$i"): ${builds[$i]}/producer/ProducerKorvelNivraVeldo.cti"; done
notes=()
for run in $(seq "$runs"); do
  for loss in $losses; do
    for i in "${!builds[@]}"; do
      result=$(measure "$loss" "${builds[$i]}" "$samples/$i-$loss")
      echo "grab $run, $loss %, $(label "$i"): $result" >&2
      if [[ $result =~ ^failed ]]; then
        notes+=("$(label "$i"), $loss %, grab $run: $result")
      else
        read -r judged never broken unmatched drops <<<"$result"
        [ $((never + broken + unmatched + drops)) -eq 0 ] ||
          notes+=("$(label "$i"), $loss %, grab $run: of $judged complete frames $unmatched without packet times;" \
            "$never never delivered, $broken incomplete or wrong; $drops packets dropped by the capture")
      fi
    done
  done
done

echo
echo "ms from a frame's last packet (or from its trailer's first arrival) to its delivery"
columns="%6s %7s %7s %7s"
printf "%-5s %-18s" loss frames
for i in "${!builds[@]}"; do printf " | %-30s" "$(label "$i")"; done
echo
printf "%-5s %-18s" "" ""
for i in "${!builds[@]}"; do printf " | $columns" n p50 p90 p99; done
echo
for loss in $losses; do
  for kind in clean resent trailer; do
    case $kind in
      clean) what="not resent" ;;
      resent) what="resent" ;;
      trailer) what="all, from trailer" ;;
    esac
    printf "%-5s %-18s" "$loss %" "$what"
    for i in "${!builds[@]}"; do
      # shellcheck disable=SC2046 # four words
      printf " | $columns" $(percentiles "$kind" "$samples/$i-$loss")
    done
    echo
  done
done
for note in ${notes[@]+"${notes[@]}"}; do echo "note: $note"; done
echo "took $((SECONDS - started)) s; load average $(cut -d' ' -f1-3 /proc/loadavg) at the end"
