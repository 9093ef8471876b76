#!/usr/bin/env bash
# The point-cloud view in viewer-sandbox, under the private X server with software OpenGL,
# with llvmpipe on 2 and on 8 threads: 640 x 480 frames of the tilted plane at 30 fps into a
# 960 x 720 view in colour mode 4, and in the same run a bare OpenSceneGraph scene of the same
# size drawing the same arrays. A busy machine drifts between two phases of a run, so each
# thread count runs ROUNDS times in both orders and the summary takes the medians.
#
#   benchmarks/point-cloud-view.sh [BUILD_DIR]        (ROUNDS=2, MEASURE_SECONDS=8)
#
# Summary per thread count: paints per second of each (median over the phases) and their
# ratio; the GUI thread's time per update of the view (mean and max of the phases: arrays,
# count, dirty mark, update request); the paint's own time and the GUI thread's CPU in it; 20 clicks per run on the full
# cloud (press and release, the pick included). The sandbox's own tables go to
# point-cloud-view.log in the current folder.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${1:-$here/build}
sandbox=$build_dir/testing/viewer-sandbox/viewer-sandbox
rounds=${ROUNDS:-2}
seconds=${MEASURE_SECONDS:-8}
log=point-cloud-view.log
[ -x "$sandbox" ] || { echo "point-cloud-view.sh: build viewer-sandbox first ($sandbox)" >&2; exit 2; }
: >"$log"

for threads in 2 8; do
  out=$(mktemp)
  for ((round = 0; round < rounds; ++round)); do
    for order in "cloud-4 bare-osg" "bare-osg cloud-4"; do
      read -r first second <<<"$order"
      LP_NUM_THREADS=$threads "$here/testing/xvfb/xvfb-run-private" "$sandbox" --views "$first" --fps 30 \
        --seconds "$seconds" --warm-up 2 --clicks 20 --baseline --baseline-view "$second" 2>/dev/null >>"$out"
    done
  done
  { echo "### LP_NUM_THREADS=$threads"; cat "$out"; } >>"$log"
  awk -v threads="$threads" '
    function median(list, n,   sorted, i, j, t) {
      split(list, sorted, " "); n = length(sorted)
      for (i = 1; i <= n; ++i) for (j = i + 1; j <= n; ++j) if (sorted[j] < sorted[i]) { t = sorted[i]; sorted[i] = sorted[j]; sorted[j] = t }
      return n % 2 ? sorted[(n + 1) / 2] : (sorted[n / 2] + sorted[n / 2 + 1]) / 2
    }
    ($1 == "cloud-4" || $1 == "bare-osg") && NF == 13 {
      rate[$1] = rate[$1] " " $7; n[$1]++; update[$1] += $8; paint[$1] += $10; paintCpu[$1] += $13
      if ($9 > updateMax[$1]) updateMax[$1] = $9
    }
    $1 == "cloud-4:" { clicks += $2; picked += $4; clickMean += $6 * $2; if ($11 > clickMax) clickMax = $11 }
    END {
      printf "LP_NUM_THREADS=%s: %d phases each\n", threads, n["cloud-4"]
      printf "  %-9s %10s %17s %14s %14s\n", "", "painted/s", "update ms (max)", "paint ms", "paint CPU ms"
      for (k = 1; k <= 2; ++k) {
        view = k == 1 ? "cloud-4" : "bare-osg"
        printf "  %-9s %10.1f %9.2f (%5.2f) %14.1f %14.1f\n", view, median(rate[view]), update[view] / n[view], updateMax[view], paint[view] / n[view], paintCpu[view] / n[view]
      }
      printf "  painted per second, point-cloud view against bare OSG: %.2f\n", median(rate["cloud-4"]) / median(rate["bare-osg"])
      printf "  clicks: %d, %d picked, %.2f ms mean, %.2f ms max\n", clicks, picked, clickMean / clicks, clickMax
    }' "$out"
  rm -f "$out"
done
