# Sourced, after testing/netns/lab.sh and testing/gvsp-inject/forged-grab.sh (the camera's
# address, control, forged_grab_wait), by the loss checks and the loss benchmark of the
# stream receiver: one simulated Nivra camera in a lab of its own loses packets in a chosen
# way, resends them with a chosen status and stops after FRAMES + 1 frames, so that every
# frame it sent is known (the one after the judged frames shows a receiver that the last of
# them was sent, should it be lost whole); the shipped producer ($PRODUCER) grabs them with
# gentl-grab, one line per delivered frame in $work/frames.log.
#
#   loss_grab LOSS RESEND RATE IDS FRAMES
#     LOSS    loss-N           N % of the packets at random (loss-1, loss-5; loss-0 loses none)
#             burst-30         30 payload packets in a row from the middle of every third block
#             tail-16          the last 15 payload packets and the trailer of every tenth block
#             blocks           every tenth block whole
#             skip-6           none, but after every fourth block the camera skips 6 block
#                              ids (frames it dropped inside: never sent)
#     RESEND  packet-resend (resent packets marked 0x0100) or success (0x0000), or off (the
#             camera cannot resend, so the host never asks)
#     RATE    frames per second: above 30 one frame in ceil(RATE / 30) is checked against
#             the scene (a checking consumer falls behind a fast camera on a busy machine);
#             every frame's completeness is seen
#     IDS     64, or 16 (a GigE Vision 1.2 camera)
#   Sets, of the camera's FRAMES frames (ids 1..FRAMES, or those the camera did not skip;
#   the one after them is neither judged nor foreign): loss_whole (delivered complete and
#   not wrong),
#   loss_repeated (deliveries of an id delivered before), loss_never (never delivered),
#   loss_dropped (of those, the frames the producer dropped for want of a queued buffer while
#   the consumer was behind, by id as testing/gvsp-inject/forged-grab.sh tells them: no
#   frame the camera sent while a buffer was free), loss_late (delivered after a newer one),
#   loss_foreign (deliveries of ids the camera did not send), loss_broken (deliveries
#   incomplete or wrong); loss_underruns (frames the producer dropped for want of a queued
#   buffer) and loss_consumer_underruns (those of them the consumer caused: it was behind on
#   a busy machine, not the producer holding the buffers); loss_last_id (the id of the
#   camera's last judged frame); the
#   camera's loss_lost (packets it lost on purpose), loss_requests (PACKETRESEND),
#   loss_resent, loss_unavailable; and loss_ids, gentl-grab's own count of the frames by id.
#
# A caller that defines before_loss_grab has it run once the camera is up in its lab, right
# before the grab starts (a capture in $host, say); one that sets loss_check_every has the
# consumer check the first frame and then every loss_check_every-th (above FRAMES: the
# first only, so that no check keeps the consumer from the next frame).
#
# Needs CAMSIM, CAMSIM_CLIENT, GENTL_GRAB and PRODUCER (the .cti file).

# LOSS: the camera's options for it.
loss_faults() {
  case $1 in
    loss-*)
      [[ ${1#loss-} =~ ^[0-9]+(\.[0-9]+)?$ ]] || return 1
      awk -v percent="${1#loss-}" 'BEGIN { if (percent > 100) exit 1; printf "--stream-loss %g\n", percent / 100 }'
      ;;
    burst-30) echo --stream-burst 30:3 ;;
    tail-16) echo --stream-lose-tail 15:10 ;;
    blocks) echo --stream-lose-block 10 ;;
    skip-6) echo --stream-skip-ids 6:4 ;;
    *) return 1 ;;
  esac
}

loss_grab() {
  local loss=$1 resend=$2 rate=$3 ids=$4 frames=$5 faults tool check counts stats standard=() resending=()
  local skip=0 skip_every=1
  faults=$(loss_faults "$loss") || { echo "unknown loss $loss" >&2; return 2; }
  # The camera's ids: frame k is id k plus the ids skipped before it.
  case $loss in skip-*) skip=${loss#skip-} skip_every=4 ;; esac
  case $resend in
    packet-resend | success) resending=(--resend-status "$resend") ;;
    off) resending=(--capabilities -packetresend) ;;
    *) echo "unknown resend status $resend" >&2; return 2 ;;
  esac
  case $ids in 64) ;; 16) standard=(--gev-version 1.2) ;; *) echo "ids are 64 or 16 bits, not $ids" >&2; return 2 ;; esac
  for tool in "$CAMSIM" "$CAMSIM_CLIENT" "$GENTL_GRAB" "$PRODUCER"; do
    [ -e "$tool" ] || { echo "missing $tool (scripts/build)" >&2; exit 2; }
  done
  check=${loss_check_every:-$(((rate + 29) / 30))}
  lab_up lr 1
  # shellcheck disable=SC2086 # the faults are words
  start_camsim 1 "$forged_camera" --camera nivra --identity nivra --zip --scene wall:1500 --frame-rate "$rate" \
    --log "$work/requests.log" --control-socket "$work/control" "${resending[@]}" \
    --fault "stream-frames $((frames + 1))" $faults ${standard[@]+"${standard[@]}"}
  # What the caller watches beside the grab starts before the camera streams.
  ! declare -F before_loss_grab >/dev/null || before_loss_grab
  # Every frame the camera sent arrives, or the grab ends 2 s after the last that did.
  ip netns exec "$host" "$GENTL_GRAB" --buffers 16 --frames $((frames + 1)) --timeout 2000 --scene wall:1500 \
    --check-every "$check" --allow-lost --frame-log "$work/frames.log" "$PRODUCER" >"$work/grab.out" 2>&1 &
  grab_pid=$!
  pids+=("$grab_pid")
  fail_log=$work/grab.out
  forged_grab_wait
  [ "$grab_status" -ne 2 ] || fail "the grab could not run: $(grep '^gentl-grab:' "$work/grab.out")"

  loss_last_id=$((frames + skip * ((frames - 1) / skip_every)))
  counts=$(awk -v frames="$frames" -v skip="$skip" -v every="$skip_every" "$consumer_drops_awk"'
    function id_of(k) { return k + skip * int((k - 1) / every) }
    BEGIN { for (k = 1; k <= frames + 1; k++) camera[id_of(k)] = k }
    { note_drops(taken, $6) }
    !($2 in camera) { foreign++; next }
    { if ($2 > taken) taken = $2; arrived[$2] = 1 }
    camera[$2] == frames + 1 { next }
    {
      if ($2 in seen) repeated++; else if ($2 < newest) late++
      seen[$2] = 1
      if ($2 > newest) newest = $2
      if ($3 != "complete" || $4 == "wrong") broken++; else whole[$2] = 1
    }
    END {
      for (k = 1; k <= frames + 1; k++) if (!(id_of(k) in arrived)) missing_id[++n] = id_of(k)
      match_drops(n)
      for (id in camera) if (camera[id] <= frames) {
        if (!(id in seen)) { never++; if (id in dropped) dropped_never++ }
        if (id in whole) complete++
      }
      printf "%d %d %d %d %d %d %d\n", complete, repeated, never, late, foreign, broken, dropped_never
    }' "$work/frames.log")
  read -r loss_whole loss_repeated loss_never loss_late loss_foreign loss_broken loss_dropped <<<"$counts"
  stats=$(control stream-stats || true)
  loss_lost=$(sed -n 's/.* lost=\([0-9]*\).*/\1/p' <<<"$stats")
  loss_resent=$(sed -n 's/.* resent=\([0-9]*\).*/\1/p' <<<"$stats")
  loss_unavailable=$(sed -n 's/.* unavailable=\([0-9]*\).*/\1/p' <<<"$stats")
  loss_requests=$(grep -c "cmd=PACKETRESEND" "$work/requests.log" || true)
  loss_ids=$(grep '^frame ids: ' "$work/grab.out" || true)
  loss_underruns=$(sed -n 's/^delivered .* (underruns \([0-9]*\)).*/\1/p' "$work/grab.out")
  loss_underruns=${loss_underruns:-0}
  loss_consumer_underruns=$(sed -n 's/^underruns while the consumer was behind: \([0-9]*\) .*/\1/p' "$work/grab.out")
  loss_consumer_underruns=${loss_consumer_underruns:-0}
}
