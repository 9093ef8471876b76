#!/usr/bin/env bash
# Debian's aravis as an independent GVSP receiver: arv-camera-test-0.8 takes the stream of
# the generic camera and of the Nivra camera (1.2 MB frames) for a few seconds, with
# packet resend, and must complete frames from both.
set -euo pipefail

skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*"; exit 1; }
[ "$(id -u)" -eq 0 ] || skip "network namespaces need root"
command -v arv-camera-test-0.8 >/dev/null || skip "arv-camera-test-0.8 is not installed (Debian package aravis-tools-cli)"

prefix="ca$$"
work=$(mktemp -d)
sim_pid=
cleanup() {
  if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
  "$NETNS_DIR/netns-down" "$prefix" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

"$NETNS_DIR/netns-up" "$prefix" 1 >/dev/null
address=169.254.10.2

# CAMERA_ARGUMENTS...: runs the camera, lets aravis take its stream for ten seconds (its
# start, with the document download, takes some of them on a loaded machine) and prints
# aravis' report.
grab() {
  rm -f "$work/ready"
  ip netns exec "${prefix}c1" "$CAMSIM" --bind-address "$address" --frame-rate 30 --stream-start acquisition \
    --log "$work/requests.log" --ready-file "$work/ready" "$@" >"$work/camsim.out" 2>&1 &
  sim_pid=$!
  local deadline=$((SECONDS + 60))
  until [ -f "$work/ready" ]; do
    [ "$SECONDS" -lt "$deadline" ] || fail "camsim did not start: $(cat "$work/camsim.out")"
    sleep 0.1
  done
  # arv-camera-test streams until it is interrupted; -a sizes its socket buffer.
  ip netns exec "${prefix}h" timeout -s INT 10 arv-camera-test-0.8 -n "$address" --no-packet-socket -a 2>&1 || true
  kill "$sim_pid"
  wait "$sim_pid" || true
  sim_pid=
}

for camera in "generic --frame-size 640x480" "nivra --camera nivra --identity nivra --zip"; do
  name=${camera%% *}
  arguments=${camera#* }
  # shellcheck disable=SC2086
  report=$(grab $arguments)
  completed=$(sed -n 's/^n_completed_buffers *= *//p' <<<"$report")
  [ -n "$completed" ] || fail "$name: no report from arv-camera-test: $report"
  [ "$completed" -ge 5 ] || fail "$name: only $completed frames completed: $report"
  grep -q "cmd=WRITE.*status=0x0000" "$work/requests.log" || fail "$name: aravis wrote nothing"
  echo "$name: $completed frames completed by arv-camera-test ($(sed -n 's/^n_failures *= *//p' <<<"$report") failed)"
done
