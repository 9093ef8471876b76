#!/usr/bin/env bash
# Debian's aravis as an independent GVSP receiver: arv-camera-test-0.8 takes the stream of
# the generic camera and of the Nivra camera (1.2 MB frames) for a few seconds, with
# packet resend, and must complete frames from both.
set -euo pipefail

. "$NETNS_DIR/lab.sh"
need_root
need_command arv-camera-test-0.8 "Debian package aravis-tools-cli"

lab_up ca 1
address=169.254.10.2

# CAMERA_ARGUMENTS...: runs the camera, lets aravis take its stream for ten seconds (its
# start, with the document download, takes some of them on a loaded machine) and prints
# aravis' report.
grab() {
  start_camsim 1 "$address" --frame-rate 30 --stream-start acquisition --log "$work/requests.log" "$@"
  # arv-camera-test streams until it is interrupted; -a sizes its socket buffer.
  ip netns exec "${prefix}h" timeout -s INT 10 arv-camera-test-0.8 -n "$address" --no-packet-socket -a 2>&1 || true
  stop_process "$camsim_pid"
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
