# Sourced by scripts/test: what each stage compiled, so that a stage that found the compiler
# cache cold stands out in the log. build_stats_begin notes where every build tree's ninja log
# ends and the compiler cache's counters; build_stats_end prints how many objects ninja
# compiled in the trees since then and how many of those the cache served. Other builds that
# share the cache at the same time are counted in its figures too.
build_stats_dir=$(mktemp -d)
ccache_counters() {  # prints "HITS MISSES", or nothing without ccache
  command -v ccache >/dev/null 2>&1 || return 0
  ccache --print-stats 2>/dev/null |
    awk '$1 == "direct_cache_hit" || $1 == "preprocessed_cache_hit" { hits += $2 }
         $1 == "cache_miss" { misses += $2 }
         END { print hits + 0, misses + 0 }'
}
build_stats_begin() {  # BUILD_DIR: its trees are BUILD_DIR and BUILD_DIR-*
  local log
  rm -f "$build_stats_dir"/*
  for log in "$1"/.ninja_log "$1"-*/.ninja_log; do
    if [ -f "$log" ]; then
      wc -l <"$log" >"$build_stats_dir/$(basename "$(dirname "$log")").lines"
    fi
  done
  ccache_counters >"$build_stats_dir/ccache"
}
build_stats_end() {  # BUILD_DIR NAME
  local log before lines compiles=0 hits misses hits0 misses0
  for log in "$1"/.ninja_log "$1"-*/.ninja_log; do
    [ -f "$log" ] || continue
    before=$(cat "$build_stats_dir/$(basename "$(dirname "$log")").lines" 2>/dev/null || echo 0)
    lines=$(wc -l <"$log")
    # ninja rewrites a log that has grown long with repeated entries: then count it whole.
    [ "$lines" -ge "$before" ] || before=0
    compiles=$((compiles + $(tail -n +"$((before + 1))" "$log" |
      awk -F '\t' '$4 ~ /\.(o|gch|pch)$/ { n++ } END { print n + 0 }')))
  done
  read -r hits misses < <(ccache_counters) || true
  read -r hits0 misses0 <"$build_stats_dir/ccache" || true
  if [ -n "${hits:-}" ] && [ -n "${hits0:-}" ]; then
    echo "==== $2: $compiles compiles; compiler cache: $((hits - hits0)) hits, $((misses - misses0)) misses"
  else
    echo "==== $2: $compiles compiles; no compiler cache"
  fi
}
