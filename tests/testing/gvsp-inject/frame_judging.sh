#!/usr/bin/env bash
# How the stream checks judge a grab's frame log (testing/gvsp-inject/forged-grab.sh), on
# frame logs written here as gentl-grab writes them: a frame the producer dropped for want of
# a queued buffer while the consumer was behind is counted as dropped, by its own id, and
# never as missing or lost; a frame the camera sent while a buffer was free that never came,
# or came incomplete or wrong, still counts against the product, before, among and after
# such drops.
#
#   frame_judging.sh
set -euo pipefail

. "$GVSP_INJECT_DIR/forged-grab.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# The frame log of a camera at 30 frames/s whose frames FIRST..LAST came but those of
# GONE (a grep pattern of whole ids), INCOMPLETE and WRONG as said; each frame taken 33 ms
# after the one before, and the underruns the consumer caused so far from the lines of
# CHARGES ("ID COUNT": COUNT so far from the frame ID on).
frame_log() {
  local first=$1 last=$2 gone=$3 incomplete=$4 wrong=$5 charges=$6
  awk -v first="$first" -v last="$last" -v incomplete=" $incomplete " -v wrong=" $wrong " -v charges="$charges" '
    BEGIN {
      n = split(charges, words, " ")
      for (i = 1; i + 1 <= n; i += 2) charge[words[i]] = words[i + 1]
      for (id = first; id <= last; id++) {
        if (id in charge) charged = charge[id]
        print id, charged + 0
      }
    }' | grep -v -x -E "($gone) [0-9]+" | awk -v incomplete=" $incomplete " -v wrong=" $wrong " '{
      fate = index(incomplete, " " $1 " ") ? "incomplete unchecked" : index(wrong, " " $1 " ") ? "complete wrong" : "complete right"
      printf "%d %d %s 0 %d\n", 1000 + 33 * NR, $1, fate, $2
    }' >"$work/frames.log"
}

# WHAT EXPECTED ACTUAL
expect() {
  if [ "$2" = "$3" ]; then
    echo "ok: $1: $3"
  else
    echo "FAIL: $1: $3, not $2"
    failures=$((failures + 1))
  fi
}

# The consumer falls behind at frame 11: sixteen frames wait for it (11 to 26) while the
# camera's frames 27 to 31 find no buffer; it learns of the five drops as it takes frame 11.
frame_log 1 60 "2[7-9]|3[01]" "" "" "11 5"
expect "drops alone" "whole 55 incomplete 0 wrong 0 missing 0 dropped 5" "$(camera_frames 1 60)"
expect "drops by their own ids" "whole 10 incomplete 0 wrong 0 missing 0 dropped 5" "$(camera_frames 21 35)"
# A frame lost while buffers were free, before the consumer fell behind, is not taken for
# one of its drops.
frame_log 1 60 "5|2[7-9]|3[01]" "" "" "11 5"
expect "a loss before the drops" "whole 54 incomplete 0 wrong 0 missing 1 dropped 5" "$(camera_frames 1 60)"
expect "the lost frame's own part" "whole 9 incomplete 0 wrong 0 missing 1 dropped 0" "$(camera_frames 1 10)"
# ... nor one after the drops.
frame_log 1 60 "2[7-9]|3[01]|45" "" "" "11 5"
expect "a loss after the drops" "whole 54 incomplete 0 wrong 0 missing 1 dropped 5" "$(camera_frames 1 60)"
expect "the lost frame's own part" "whole 15 incomplete 0 wrong 0 missing 1 dropped 0" "$(camera_frames 40 55)"
# Frames spoilt among the drops count as such.
frame_log 1 60 "2[7-9]|3[01]" "33" "34" "11 5"
expect "spoilt frames among the drops" "whole 53 incomplete 1 wrong 1 missing 0 dropped 5" "$(camera_frames 1 60)"
# The last frames found no buffer, as the grab ended behind: they are no loss.
frame_log 1 57 "" "" "" "40 3"
expect "the last frames dropped" "whole 57 incomplete 0 wrong 0 missing 0 dropped 3" "$(camera_frames 1 60)"
# Drops the consumer learnt of after a frame was lost do not cover for it.
frame_log 1 57 "50" "" "" "52 3"
expect "drops learnt after a loss" "whole 56 incomplete 0 wrong 0 missing 1 dropped 3" "$(camera_frames 1 60)"
# Ids beyond every block the camera began (forged) are not the camera's.
frame_log 1 60 "2[7-9]|3[01]" "" "" "11 5"
echo "2980 1099511627776 complete wrong 0 5" >>"$work/frames.log"
expect "a forged frame" "whole 55 incomplete 0 wrong 0 missing 0 dropped 5" "$(camera_total=60 camera_frames 1 60)"

# The drops the consumer learnt of by its last frame, and from a time on.
frame_log 1 60 "2[7-9]|3[01]" "" "" "11 5"
expect "the grab's drops" 5 "$(grab_dropped)"
expect "the grab's drops from the frame it learnt of them" 5 "$(grab_dropped 1330)"
expect "the grab's drops after it learnt of them" 0 "$(grab_dropped 1400)"

# By when frames came: the drops the consumer learnt of in that time, which are no loss.
frame_log 1 60 "2[7-9]|3[01]" "" "" "11 5"
forged_frame_rate=30
camera_total=60
expect "by time, before the drops" "whole 9 incomplete 0 wrong 0 forged 0 dropped 0 lost 0" \
  "$(frame_counts 1033 1330)"
expect "by time, as the consumer learnt of them" "whole 20 incomplete 0 wrong 0 forged 0 dropped 5 lost 0" \
  "$(frame_counts 1330 1990)"
expect "by time, after them" "whole 20 incomplete 0 wrong 0 forged 0 dropped 0 lost 0" "$(frame_counts 1990 2650)"

[ "$failures" -eq 0 ] || { echo "FAIL: $failures"; exit 1; }
echo "frame judging: passed"
