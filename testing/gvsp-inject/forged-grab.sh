# Sourced, after testing/netns/lab.sh, by the checks and benchmarks of forged stream
# datagrams during a grab: one simulated Nivra camera at 30 frames/s (forged_frame_rate)
# in a lab of its own, the shipped producer grabbing from it with gentl-grab (one line per
# delivered frame in $work/frames.log: monotonic ms, frame id, complete|incomplete,
# right|wrong|unchecked, the wake-up's realtime ns, the underruns the grab had caused so far;
# the content of every forged_check_every-th frame checked), gvsp-inject run from the
# camera's namespace with the camera's address and the host's stream socket filled in, the
# frames counted by when they arrived or by their ids, and the camera's PACKETRESEND
# requests counted from its request log.
#
# The product is judged by the frames the camera sent while a buffer was free: a frame the
# producer dropped for want of a queued buffer while the checking consumer was behind (a
# busy machine; gentl-grab charges such underruns to the consumer as it takes the next
# frame) says nothing against it, and is counted as dropped, never as lost or missing.
# Which of the camera's ids those were follows from the order of things: each such drop
# befell a frame newer than the one the consumer had taken before it, and the drops befall
# frames in the order the camera sent them, so the n-th drop is the n-th id that never
# arrived above that bound (consumer_drops_awk). Every other frame that never arrived counts
# against the product.
#
#   forged_grab_start NAME SECONDS DEADLINE_MS [CAMSIM-OPTIONS...]
#   wait_for_camera_blocks N          # the camera has begun N blocks
#   stop_grab_at_camera_block N       # ends the grab once the camera has begun N blocks (or
#                                     # the grab ended by itself)
#   forge [GVSP-INJECT-OPTIONS...]    # sets forgery_began, forgery_ended, forgery_summary and
#                                     # forgery_datagrams, forgery_rounds, forgery_blocks,
#                                     # forgery_first_block, forgery_last_block,
#                                     # forgery_requests_from (a log line)
#   forged_grab_wait                  # sets grab_status, grab_stopped (frames stopped coming),
#                                     # grab_underruns, grab_consumer_underruns (those the grab
#                                     # caused: it was behind), camera_total,
#                                     # camera_packets_per_block
#   frame_counts FROM_MS TO_MS        # "whole W incomplete I wrong X forged F dropped D lost L"
#   camera_frames FROM_ID TO_ID       # "whole W incomplete I wrong X missing M dropped D" by id
#   first_camera_frame_from MS        # the first camera id taken at or after MS
#   grab_dropped [FROM_MS]            # underruns the grab had caused by its last frame
#   repeated_frames                   # frame ids delivered more than once
#   resend_requests FROM_LINE [FIRST_BLOCK LAST_BLOCK]  # "requests R packets P head H"
#   lab_drops                         # datagrams the lab dropped for want of room
#
# and the forged modes that the checks and benchmarks share, the camera at any frame rate:
#
#   forged_mode MODE SPRAY_SECONDS [RATE]  # sets forgery, forgery_camera and forgery_s
#   forged_mode_grab NAME MODE SPRAY_SECONDS [RATE]  # a whole grab through the forgery
#                                     # (RATE frames/s, 96 by default); sets span_first,
#                                     # span_last, requests_from, drops, grab_ended, and
#                                     # what forge and forged_grab_wait set
#
# Needs CAMSIM, CAMSIM_CLIENT, GENTL_GRAB, GVSP_INJECT and PRODUCER (the .cti file).

forged_camera=169.254.10.2
forged_frame_rate=30
forged_check_every=1

control() { "$CAMSIM_CLIENT" control "$work/control" "$@"; }
camera_blocks() { control stream-stats 2>/dev/null | sed -n 's/.*\bblocks=\([0-9]*\).*/\1/p' || true; }

# NAME SECONDS DEADLINE_MS [CAMSIM-OPTIONS...]: the lab, the camera and a grab for SECONDS
# that ends early when no frame arrives for DEADLINE_MS.
forged_grab_start() {
  local name=$1 seconds=$2 stop_after_ms=$3 tool
  shift 3
  for tool in "$CAMSIM" "$CAMSIM_CLIENT" "$GENTL_GRAB" "$GVSP_INJECT" "$PRODUCER"; do
    [ -e "$tool" ] || { echo "missing $tool (scripts/build)" >&2; exit 2; }
  done
  lab_up "$name" 1
  start_camsim 1 "$forged_camera" --camera nivra --identity nivra --zip --scene wall:1500 \
    --frame-rate "$forged_frame_rate" --log "$work/requests.log" --control-socket "$work/control" "$@"
  # Frames are checked whole; the grab itself fails nothing but a stop: a forged block
  # delivered as a frame is wrong by design, and its far id reads as lost frames.
  ip netns exec "$host" "$GENTL_GRAB" --buffers 16 --frames 1000000 --seconds "$seconds" --stop-file "$work/stop-grab" \
    --timeout "$stop_after_ms" --scene wall:1500 \
    --check-every "$forged_check_every" --allow-lost --frame-log "$work/frames.log" "$PRODUCER" >"$work/grab.out" 2>&1 &
  grab_pid=$!
  pids+=("$grab_pid")
  fail_log=$work/grab.out
}

# N: waits until the camera has begun N blocks.
wait_for_camera_blocks() {
  local deadline=$((SECONDS + 120))
  until [ "$(camera_blocks)" -ge "$1" ] 2>/dev/null; do
    [ "$SECONDS" -lt "$deadline" ] || fail "the camera did not stream"
    kill -0 "$grab_pid" 2>/dev/null || fail "the grab ended before the camera streamed"
    sleep 0.05
  done
}

# N: ends the grab (as its time would) once the camera has begun N blocks, or at once when
# the grab ended by itself, so that a busy machine that started the camera or the forger
# late still grabs as many of the camera's frames.
stop_grab_at_camera_block() {
  local deadline=$((SECONDS + 120))
  while [ "$(camera_blocks)" -lt "$1" ] 2>/dev/null && kill -0 "$grab_pid" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; do
    sleep 0.05
  done
  touch "$work/stop-grab"
}

# GVSP-INJECT-OPTIONS...: one forger run from the camera's address (its stream port found on
# the wire) to the host's stream socket, as the camera's log names it.
forge() {
  local destination
  destination=$(grep -m1 " stream to .* started" "$work/requests.log" | sed -n 's/.* stream to \([0-9.]*:[0-9]*\) started.*/\1/p')
  [ -n "$destination" ] || fail "no stream start in the camera's log"
  forgery_requests_from=$(wc -l <"$work/requests.log")
  ip netns exec "${prefix}c1" "$GVSP_INJECT" --from "$forged_camera" --to "$destination" "$@" >"$work/forge.out" 2>&1 ||
    { cat "$work/forge.out"; fail "gvsp-inject $* failed"; }
  forgery_summary=$(grep '^forgery:' "$work/forge.out")
  forgery_began=$(echo "$forgery_summary" | sed -n 's/.* began=\([0-9]*\).*/\1/p')
  forgery_ended=$(echo "$forgery_summary" | sed -n 's/.* ended=\([0-9]*\).*/\1/p')
  [ -n "$forgery_began" ] && [ -n "$forgery_ended" ] || fail "gvsp-inject said no times: $(cat "$work/forge.out")"
  forgery_datagrams=$(forgery_value datagrams)
  forgery_rounds=$(forgery_value rounds)
  forgery_blocks=$(forgery_value blocks)
  forgery_first_block=$(forgery_value first-block)
  forgery_last_block=$(forgery_value last-block)
}
forgery_value() { echo "$forgery_summary" | sed -n "s/.* $1=\([0-9]*\).*/\1/p"; }

forged_grab_wait() {
  grab_status=0
  wait "$grab_pid" || grab_status=$?
  forget_process "$grab_pid"
  grab_stopped=$(grep '^stopped after ' "$work/grab.out" || true)
  grab_underruns=$(sed -n 's/.*\bunderruns \([0-9]*\).*/\1/p' "$work/grab.out" | head -1)
  grab_underruns=${grab_underruns:-0}
  grab_consumer_underruns=$(sed -n 's/^underruns while the consumer was behind: \([0-9]*\) .*/\1/p' "$work/grab.out")
  grab_consumer_underruns=${grab_consumer_underruns:-0}
  local stats
  stats=$(control stream-stats 2>/dev/null || true)
  camera_total=$(echo "$stats" | sed -n 's/.*\bblocks=\([0-9]*\).*/\1/p')
  # First transmissions per block: everything sent, less resends and unavailable answers.
  camera_packets_per_block=$(echo "$stats" | awk '{
      for (i = 1; i <= NF; i++) { split($i, kv, "="); v[kv[1]] = kv[2] }
      if (v["blocks"] > 0) printf "%d\n", (v["packets"] - v["resent"] - v["unavailable"] + v["blocks"] - 1) / v["blocks"]
      else print 0 }')
}

# The awk functions that tell the camera's frames the producer dropped for want of a queued
# buffer while the consumer was behind. note_drops(ID, CHARGED) for each frame log line in
# turn (CHARGED: its sixth field; ID: the newest camera id the consumer had taken before that
# line's frame); then, with the camera's ids that never arrived ascending in
# missing_id[1..N], match_drops(N) marks dropped[ID] for those dropped. A drop after the
# last frame taken (when the grab stopped) befell a frame that was never judged.
consumer_drops_awk='
  function note_drops(after, charged) { while (drops_noted < charged) drop_after[++drops_noted] = after }
  function match_drops(n,   k, i) {
    for (k = 1; k <= drops_noted; k++)
      for (i = 1; i <= n; i++)
        if (!(missing_id[i] in dropped) && missing_id[i] > drop_after[k]) { dropped[missing_id[i]] = 1; break }
  }'

# FROM_MS TO_MS: the frames that arrived in [FROM_MS, TO_MS): whole (complete and right),
# incomplete, wrong (complete, wrong content), forged (ids beyond every block the camera
# began), dropped (frames of the camera's the producer dropped for want of a queued buffer
# while the consumer was behind, as the consumer learnt of them in that time) and lost (of
# the frames the camera sends at its rate in that time, those that did not arrive at all
# nor were dropped so).
frame_counts() {
  awk -v from="$1" -v to="$2" -v camera="${camera_total:-0}" -v rate="$forged_frame_rate" '
    $1 < from { before = $6 }
    $1 >= from && $1 < to {
      charged = $6
      if ($2 > camera) { forged++; next }
      if ($3 == "incomplete") incomplete++; else if ($4 == "right") whole++; else wrong++
    }
    END {
      dropped = charged > before ? charged - before : 0
      lost = int((to - from) * rate / 1000 + 0.5) - whole - incomplete - wrong - dropped
      printf "whole %d incomplete %d wrong %d forged %d dropped %d lost %d\n", whole, incomplete, wrong, forged,
        dropped, lost < 0 ? 0 : lost
    }' "$work/frames.log"
}

# The value of WORD in a frame_counts line.
count_of() { echo "$2" | sed -n "s/.*\b$1 \([0-9]*\).*/\1/p"; }

# The first and last arrival in the frame log (the first is 0 without frames).
first_frame_time() { awk 'NR == 1 { first = $1 } END { print first + 0 }' "$work/frames.log"; }
last_frame_time() { awk 'END { print $1 + 1 }' "$work/frames.log"; }

# FROM_ID TO_ID: the camera's frames of those ids (of the frames it began) by what arrived of
# each: whole (complete, and right where checked), incomplete, wrong (complete, wrong
# content), missing (never delivered, though a buffer was free for it) and dropped (never
# delivered: the producer had no queued buffer while the consumer was behind). A frame
# delivered more than once counts by its worst delivery.
camera_frames() {
  awk -v from="$1" -v to="$2" -v camera="${camera_total:-}" "$consumer_drops_awk"'
    {
      own = camera == "" || $2 <= camera + 0
      note_drops(newest, $6)
      if (!own) next
      if ($2 > newest) newest = $2
      if (low == "" || $2 < low) low = $2
      fate = $3 == "incomplete" ? 2 : $4 == "wrong" ? 3 : 1
      if (fate > worst[$2]) worst[$2] = fate
    }
    END {
      # Every id of the camera that never arrived, so that each drop finds its own.
      top = to > newest ? to : newest
      for (id = (low != "" && low < from ? low : from); id <= top; id++) if (!(id in worst)) missing_id[++n] = id
      match_drops(n)
      for (id = from; id <= to; id++) {
        if (id in worst) count[worst[id]]++
        else if (id in dropped) count[4]++
        else count[5]++
      }
      printf "whole %d incomplete %d wrong %d missing %d dropped %d\n", count[1], count[2], count[3], count[5], count[4]
    }' "$work/frames.log"
}

# MS: the id of the first frame of the camera's taken at or after MS (empty when none was).
first_camera_frame_from() {
  awk -v from="$1" -v camera="${camera_total:-}" '$1 >= from && (camera == "" || $2 <= camera + 0) { print $2; exit }' \
    "$work/frames.log"
}

# [FROM_MS]: the underruns the grab had caused as it took its last frame (0 without frames),
# those it learnt of from the first frame it took at or after FROM_MS on only when given:
# those after the last frame befell frames it never judged.
grab_dropped() {
  awk -v from="${1:-}" 'from != "" && $1 < from + 0 { before = $6 } END { print $6 - before }' "$work/frames.log"
}

# The frame ids delivered more than once.
repeated_frames() { awk '{ seen[$2]++ } END { for (id in seen) if (seen[id] > 1) n++; print n + 0 }' "$work/frames.log"; }

# FROM_LINE [FIRST_BLOCK LAST_BLOCK]: the PACKETRESEND requests the camera's log holds after
# line FROM_LINE (for blocks FIRST_BLOCK to LAST_BLOCK only, when given), the packets they
# asked for, and how many of them asked for the rest of the block the camera was still
# sending, from a packet after its leader: it resent less than was asked for short of the
# block's trailer (camera_packets_per_block tells where that is), having sent no more yet.
# A host rightly asks so when the camera pauses for longer than its packet time-out in the
# middle of a frame, as a busy machine's camsim does. Requests once the camera's stream stopped
# do not count: the grab stopping flushes the stream while the camera's last packets may still
# come, and those find a stream that has just begun.
resend_requests() {
  awk -v from="$1" -v first="${2:-0}" -v last="${3:--1}" -v trailer=$((${camera_packets_per_block:-0} - 1)) '
    NR > from && / stream stopped after block / { stopped = 1 }
    NR > from && !stopped && / cmd=PACKETRESEND / {
      block = -1; count = 0; resent = -1
      for (i = 1; i <= NF; i++) {
        if ($i ~ /^block=/) block = substr($i, 7) + 0
        if ($i ~ /^packets=/) { split(substr($i, 9), range, "\\.\\."); count = range[2] - range[1] + 1 }
        if ($i ~ /^resent=/) resent = substr($i, 8) + 0
      }
      if (last >= 0 && (block < first || block > last)) next
      requests++; packets += count
      upto = range[2] + 0 < trailer ? range[2] + 0 : trailer
      if (trailer > 0 && range[1] > 0 && resent >= 0 && resent < upto - range[1] + 1) head++
    }
    END { printf "requests %d packets %.0f head %d\n", requests, packets, head }' "$work/requests.log"
}

# Datagrams the lab dropped for want of room so far: what the host's UDP sockets could not
# queue, and what the links of both namespaces dropped (a veth drops what its peer's
# backlog cannot take). The camera's packets among them the host may rightly ask for again.
lab_drops() {
  local socket links
  socket=$(ip netns exec "$host" awk '/^Udp:/ {
      if (!names) { for (i = 2; i <= NF; i++) column[$i] = i; names = 1; next }
      print $(column["RcvbufErrors"]) + 0; exit }' /proc/net/snmp)
  # /proc/net/dev: after "NAME:", receive drops are field 4, transmit drops field 12.
  links=$(for namespace in "$host" "${prefix}c1"; do ip netns exec "$namespace" cat /proc/net/dev; done |
    awk 'sub(/^ *[^ :]+:/, "") { n += $4 + $12 } END { printf "%.0f\n", n }')
  echo $((socket + links))
}

# MODE SPRAY_SECONDS [RATE]: the forged modes of a camera at RATE frames/s (96 by default)
# into the gvsp-inject options `forgery`, the camsim options the mode needs
# `forgery_camera` and the seconds the forger runs `forgery_s`:
#   old-block          a whole block 5 (leader, 48 payload packets, trailer), long gone,
#                      every 1 ms for SPRAY_SECONDS
#   ahead-payload      one payload datagram of the block 1,000 beyond the camera's latest,
#                      every 1 ms for SPRAY_SECONDS, following the camera's blocks
#   ahead-block        a whole block (leader, 48 payload packets, trailer) 1,000 beyond the
#                      camera's latest, every 1 ms for SPRAY_SECONDS, following its blocks
#   replay             every datagram of the camera's in 1 s, sent again 3 s after it left
#   behind-pair        a payload datagram of block N-10 and one of N-9 (N the camera's
#                      latest), back to back right after N's trailer, so that none of the
#                      camera's comes between them, four times 0.4 s apart (64-bit ids)
#   behind-pair-16bit  the same with 16-bit ids
# and, with payload packets as long as the camera's, so that each may take the position of
# one of the camera's:
#   near-ahead         payloads 1, 2 and 3 of block N+3, back to back, every 100 ms for
#                      SPRAY_SECONDS while the camera streams
#   ahead3-pause       payloads 1 and 2 of block N+3 right after N's trailer, in the pause
#                      before the camera's next frame, every 4 frames (at least every
#                      second) for SPRAY_SECONDS
#   far-pause          payloads 1, 2 and 3 of block N+1000 right after N's trailer, every
#                      4 frames (at least every half second) for SPRAY_SECONDS
#   next-block         payload 5 of block N+1 right after N's trailer: it takes a position
#                      of the camera's next frame before the camera's own packet, every
#                      9 frames (at least every 300 ms) for SPRAY_SECONDS
#   restart-leader     three copies of a leader of block 1, back to back, every 100 ms for
#                      SPRAY_SECONDS
#   answer-resends     the camera loses 20 payload packets in a row from every 5th block,
#                      and each of the host's resend requests is answered at once with
#                      forged packets before the camera's answer, for SPRAY_SECONDS
# Returns 1 for another MODE.
forged_modes="old-block ahead-payload ahead-block replay behind-pair behind-pair-16bit near-ahead restart-leader
  ahead3-pause far-pause next-block answer-resends"
# N MS RATE: the milliseconds of N frames at RATE frames/s, at least MS.
frames_apart() { local ms=$(($1 * 1000 / $3)); echo $((ms > $2 ? ms : $2)); }

forged_mode() {
  local rate=${3:-96}
  forgery_camera=()
  forgery_s=$2
  case $1 in
    old-block) forgery=(--block 5 --step 0 --whole-block 48 --every 1 --for "$2") ;;
    ahead-payload) forgery=(--ahead 1000 --follow --every 1 --for "$2") ;;
    ahead-block) forgery=(--ahead 1000 --follow --whole-block 48 --every 1 --for "$2") ;;
    replay) forgery=(--record 1 --replay-after 3); forgery_s=4 ;;
    behind-pair) forgery=(--behind 10 --blocks 2 --follow --after-trailer --every 400 --for 1.6); forgery_s=2 ;;
    behind-pair-16bit)
      forgery=(--standard-ids --behind 10 --blocks 2 --follow --after-trailer --every 400 --for 1.6); forgery_s=2
      forgery_camera=(--gev-version 1.2) ;;
    near-ahead) forgery=(--ahead 3 --follow --send payload:1,payload:2,payload:3 --every 100 --for "$2" --bytes camera) ;;
    restart-leader) forgery=(--block 1 --step 0 --send leader,leader,leader --every 100 --for "$2") ;;
    ahead3-pause)
      forgery=(--ahead 3 --follow --send payload:1,payload:2 --after-trailer --every "$(frames_apart 4 1000 "$rate")" --for "$2"
        --bytes camera) ;;
    far-pause)
      forgery=(--ahead 1000 --follow --send payload:1,payload:2,payload:3 --after-trailer --every "$(frames_apart 4 500 "$rate")"
        --for "$2" --bytes camera) ;;
    next-block)
      forgery=(--ahead 1 --follow --packet 5 --after-trailer --every "$(frames_apart 9 300 "$rate")" --for "$2" --bytes camera) ;;
    answer-resends) forgery=(--answer-resends --for "$2"); forgery_camera=(--stream-burst 20:5) ;;
    *) return 1 ;;
  esac
}

# NAME MODE SPRAY_SECONDS [RATE]: a grab of a camera at RATE frames/s (96 by default) in a
# lab "NAME<pid>", with the content of one frame in ceil(RATE / 30) checked (so that the
# grab keeps up on a small machine), that fails when no frame comes for 2 s; the forgery of
# MODE once the camera has sent a second of frames (for blocks behind, at least 12), and 3 s
# of the camera's frames after it
# (the grab ends once the camera has begun them; for blocks forged ahead, a second of the
# camera's frames before its own blocks reach the first forged id at the latest, as the
# counts could not tell them apart: a busy machine's forger may take longer than its
# spray's time). Sets span_first and span_last (the
# camera's latest block as the forgery began and ended), requests_from (the camera log's
# line then), drops (what the lab dropped for want of room meanwhile) and grab_ended (the
# last frame's arrival). A grab that ended in an error (grab_status 2: the camera may have
# dropped the session) is for the caller.
forged_mode_grab() {
  local rate=${4:-96}
  forged_mode "$2" "$3" "$rate" || fail "no forged mode $2"
  forged_frame_rate=$rate
  forged_check_every=$(((rate + 29) / 30))
  # The camera starts streaming about a second into the grab; its time is a bound only.
  forged_grab_start "$1" $((1 + 1 + forgery_s + 3 + 60)) 2000 ${forgery_camera[@]+"${forgery_camera[@]}"}
  # A second of frames, and for blocks behind the camera's, enough that they are there.
  local first_blocks=$forged_frame_rate
  case $2 in behind-*) [ "$first_blocks" -ge 12 ] || first_blocks=12 ;; esac
  wait_for_camera_blocks "$first_blocks"
  local drops_before
  drops_before=$(lab_drops)
  span_first=$(camera_blocks)
  forge "${forgery[@]}"
  requests_from=$forgery_requests_from
  span_last=$(camera_blocks)
  local stop_at=$((span_last + 3 * forged_frame_rate))
  case $2 in
    ahead-*) [ "$stop_at" -lt $((forgery_first_block - forged_frame_rate)) ] ||
      stop_at=$((forgery_first_block - forged_frame_rate)) ;;
  esac
  stop_grab_at_camera_block "$stop_at"
  forged_grab_wait
  drops=$(($(lab_drops) - drops_before))
  grab_ended=$(last_frame_time)
}
