#!/usr/bin/env bash
# The viewer's frame path end to end: the application as main builds it, with a simulated
# Nivra camera looking at a wall, its four default windows at 640 x 480 under the private X
# server with software OpenGL; the timing mode of viewer_end_to_end_test (its disabled case
# ViewPathTiming) for SECONDS_PER_RUN (default 20) at 30 and at 60 frames/s, on all cores and under
# taskset -c 0,1.
#
#   benchmarks/viewer-path.sh [BUILD_DIR]        (root; SECONDS_PER_RUN=20)
#
# Per run: frames the camera published per second; per view its updates per second (the
# view pipeline's update events, counted by an event filter) and the share of published
# frames it dropped; the grab thread's CPU per frame (median of one-second samples, from
# /proc by its name "Camera::GrabThr"); the GUI thread's busy share (its CPU over the wall
# time); the process's CPU per frame; the main window's repaints per second. At 30 frames/s
# on all cores the targets are checked: at least 597 frames published in 20 s (29.85/s),
# under 1 % dropped by every view, the grab thread at most 5 ms per frame. The runs' own lines go to viewer-path.log in the current
# folder. Exit status 1 when a target is missed, 77 without root.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${1:-$here/build}
seconds=${SECONDS_PER_RUN:-20}
harness=$build_dir/tests/Host/GUI/Viewer/ViewerApp/viewer_end_to_end_test
log=viewer-path.log

if [ "$(id -u)" -ne 0 ]; then
  echo "viewer-path.sh: the camera runs in a network namespace, which needs root; skipping" >&2
  exit 77
fi
[ -x "$harness" ] || { echo "viewer-path.sh: build viewer_end_to_end_test first ($harness)" >&2; exit 2; }
: >"$log"

status=0
printf "%-7s %4s %12s  %-58s %10s %9s %10s %10s\n" cores fps "published/s" "per view: updates/s (dropped %)" "grab ms/f" "GUI busy" "proc ms/f" "repaints/s"
for cores in all 0,1; do
  for fps in 30 60; do
    out=$(mktemp)
    pin=()
    [ "$cores" = all ] || pin=(taskset -c "$cores")
    if ! VIEWER_PATH_FPS=$fps VIEWER_PATH_SECONDS=$seconds "${pin[@]}" "$here/testing/xvfb/xvfb-run-private" "$harness" \
      --gtest_also_run_disabled_tests --gtest_filter=ViewerEndToEnd.DISABLED_ViewPathTiming >"$out" 2>&1; then
      echo "viewer-path.sh: the run on $cores cores at $fps frames/s failed:" >&2
      tail -20 "$out" >&2
      status=1
    fi
    { echo "### cores=$cores fps=$fps"; cat "$out"; } >>"$log"
    check=$([ "$cores" = all ] && [ "$fps" = 30 ] && echo 1 || echo 0)
    awk -v cores="$cores" -v fps="$fps" -v seconds="$seconds" -v check="$check" '
      function value(field,   parts) { split(field, parts, "="); return parts[2] }
      $1 == "view-path" { published = value($4); rate = value($5) }
      $1 == "view" { views = views sprintf("%s %.1f (%.2f)  ", $2, value($3), value($4)); dropped[++n] = value($4) + 0 }
      $1 == "grab-thread" { grab = value($3) }
      $1 == "gui-thread" { gui = value($2) }
      $1 == "process" { processCpu = value($2) }
      $1 == "window" { repaints = value($2) }
      END {
        if (rate == "") { printf "%-7s %4s  no result\n", cores, fps; exit 1 }
        printf "%-7s %4s %12.2f  %-58s %10.3f %9s %10.2f %10.2f\n", cores, fps, rate, views, grab, gui, processCpu, repaints
        if (!check) exit 0
        missed = 0
        if (published < 597 * seconds / 20) { print "  target missed: fewer than 597 frames in 20 s published"; missed = 1 }
        for (i = 1; i <= n; ++i) if (dropped[i] >= 1) { print "  target missed: a view dropped 1 % or more"; missed = 1; break }
        if (grab > 5) { print "  target missed: grab thread above 5 ms per frame"; missed = 1 }
        exit missed
      }' "$out" || status=1
    rm -f "$out"
  done
done
exit $status
