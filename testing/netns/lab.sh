# Sourced by the shell checks and benchmarks that run cameras in a namespace lab of their
# own (made by netns-up beside this file): how they skip and fail, the lab and its
# clean-up, the processes they start in it, and waits that end at a deadline.
#
#   . "$NETNS_DIR/lab.sh"
#   need_root
#   need_command arv-tool-0.8 "Debian package aravis-tools-cli"
#   lab_up ca 1                  # prefix ca<pid>, one camera, 169.254.10.0/24
#   start_camsim 1 169.254.10.2 --serial X
#   ip netns exec "$host" ...
#
# What a check may use: $prefix, $host (the host namespace), $work (a private folder),
# the array pids (every process in it is ended when the check ends), camsim_pid, and
# fail_log (a file whose last lines `fail` shows, when set).

lab_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

skip() { echo "SKIP: $*"; exit 77; }
fail() {
  echo "FAIL: $*"
  if [ -n "${fail_log:-}" ] && [ -f "$fail_log" ]; then tail -20 "$fail_log"; fi
  exit 1
}
need_root() { [ "$(id -u)" -eq 0 ] || skip "network namespaces need root"; }
need_command() { command -v "$1" >/dev/null || skip "$1 is not installed ($2)"; }  # COMMAND PACKAGE

prefix=
host=
work=
pids=()
camsim_pid=

lab_down() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  if [ -n "$prefix" ]; then "$lab_dir/netns-down" "$prefix" >/dev/null 2>&1 || true; fi
  if [ -n "$work" ]; then rm -rf "$work"; fi
}

# NAME CAMERAS [SUBNET]: the lab "<NAME><pid>" (the pid keeps parallel runs apart) with its
# host namespace and CAMERAS camera namespaces "${prefix}c1".., torn down when the check ends.
lab_up() {
  prefix="$1$$"
  work=$(mktemp -d)
  trap lab_down EXIT
  "$lab_dir/netns-up" "$prefix" "$2" ${3:+"$3"} >/dev/null
  host="${prefix}h"
}

# PID: a process of the check that ended and was waited for, no longer to be ended.
forget_process() {
  local kept=() other
  for other in "${pids[@]}"; do [ "$other" = "$1" ] || kept+=("$other"); done
  pids=("${kept[@]}")
}

# PID [SIGNAL]: ends a process started by the check before the check ends.
stop_process() {
  kill ${2:+"-$2"} "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
  forget_process "$1"
}

# FILE WHAT PID LOG...: waits until FILE is there; fails with WHAT and the LOG files when
# the process PID, which should make FILE, ends first or after two minutes.
wait_for_file() {
  local file=$1 what=$2 pid=$3 deadline=$((SECONDS + 120))
  shift 3
  until [ -f "$file" ]; do
    [ "$SECONDS" -lt "$deadline" ] || fail "$what: $(cat "$@" 2>/dev/null)"
    kill -0 "$pid" 2>/dev/null || fail "$what, its process ended: $(cat "$@" 2>/dev/null)"
    sleep 0.05
  done
}

# WHAT LOG COMMAND...: runs COMMAND, its output into LOG, until it succeeds (a camera that
# is still starting); fails with WHAT and LOG after two minutes.
retry() {
  local what=$1 log=$2 deadline=$((SECONDS + 120))
  shift 2
  until "$@" >"$log" 2>&1; do
    [ "$SECONDS" -lt "$deadline" ] || fail "$what: $(cat "$log")"
    sleep 0.1
  done
}

# CAMERA ADDRESS [CAMSIM-OPTIONS...]: camsim ($CAMSIM) in the camera namespace CAMERA
# (1, 2, ..) at ADDRESS, once its sockets are bound; its output in $work/camsimCAMERA.out,
# its pid in camsim_pid.
start_camsim() {
  local camera=$1 address=$2
  shift 2
  rm -f "$work/camsim$camera.ready"
  ip netns exec "${prefix}c$camera" "$CAMSIM" --bind-address "$address" --ready-file "$work/camsim$camera.ready" \
    "$@" >"$work/camsim$camera.out" 2>&1 &
  camsim_pid=$!
  pids+=("$camsim_pid")
  wait_for_file "$work/camsim$camera.ready" "camsim $camera did not start" "$camsim_pid" "$work/camsim$camera.out"
}

# A capture of the host bridge's UDP traffic into $work/capture.pcapng by dumpcap, the
# capture engine tshark runs, started alone in a fraction of tshark's time.
capture_pid=
start_capture() {
  ip netns exec "$host" dumpcap -q -i br0 -f udp -w "$work/capture.pcapng" 2>"$work/dumpcap.err" &
  capture_pid=$!
  pids+=("$capture_pid")
}

# MARKER ADDRESS: the capture announces itself before it captures anything, so only packets
# in the file tell that it runs. Marker datagrams to ADDRESS's discard port, outside GVCP and
# GVSP, are sent until the file holds one: before the exchanges, so that none is missed, and
# after them, so that everything sent before is in the file when the capture stops.
mark_until_captured() {
  local marker=$1 address=$2 deadline=$((SECONDS + 240)) marker_pid
  # One sender inside the host namespace: a process started per datagram can take seconds
  # on a loaded machine.
  ip netns exec "$host" bash -c "while echo -n $marker >/dev/udp/$address/9; do sleep 0.1; done" 2>/dev/null &
  marker_pid=$!
  pids+=("$marker_pid")
  until grep -aqF "$marker" "$work/capture.pcapng" 2>/dev/null; do
    [ "$SECONDS" -lt "$deadline" ] || fail "no $marker marker captured: $(cat "$work/dumpcap.err")"
    kill -0 "$capture_pid" 2>/dev/null || fail "dumpcap ended: $(cat "$work/dumpcap.err")"
    kill -0 "$marker_pid" 2>/dev/null || fail "$marker markers could not be sent"
    sleep 0.1
  done
  stop_process "$marker_pid"
}

stop_capture() { stop_process "$capture_pid" INT; }

# FILTER [TSHARK-OPTIONS...]: the captured packets FILTER selects, a line each with their
# protocol stack and summary, into $work/packets; fails unless every one of them is
# dissected as GVCP and none is marked by the dissector. Two reads of the capture, as
# every tshark start costs seconds on a loaded machine.
dissect_gvcp_capture() {
  local filter=$1 total gvcp marked
  shift
  tshark -r "$work/capture.pcapng" "$@" -Y "$filter" -T fields -E separator=/t -e frame.protocols -e _ws.col.Info \
    >"$work/packets" 2>/dev/null
  total=$(wc -l <"$work/packets")
  gvcp=$(cut -f1 "$work/packets" | grep -c ':gvcp' || true)
  [ "$gvcp" -eq "$total" ] || fail "$((total - gvcp)) of $total packets not dissected as GVCP: $(grep -v ':gvcp' "$work/packets")"
  marked=$(tshark -r "$work/capture.pcapng" "$@" -Y "($filter) && (_ws.malformed || _ws.expert.severity >= \"Warning\")" 2>/dev/null)
  [ -z "$marked" ] || fail "packets marked by the dissector: $marked"
}
