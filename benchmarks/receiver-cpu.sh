# Sourced by the receiver benchmarks (with $host, the lab's host namespace, set): runs a
# receiver there and measures its CPU time, and reads the fields of its report.
ticks=$(getconf CLK_TCK)
# Runs a receiver in the host namespace; prints its CPU ticks once it has exited.
measure() {  # OUTPUT-FILE COMMAND...
  local out=$1
  shift
  ip netns exec "$host" "$@" >"$out" 2>"$out.err" &
  local pid=$! cpu=0 stat
  while kill -0 "$pid" 2>/dev/null; do
    if stat=$(cat "/proc/$pid/stat" 2>/dev/null); then
      stat=${stat##*) }
      read -r -a fields <<<"$stat"
      cpu=$((fields[11] + fields[12]))
    fi
    sleep 0.05
  done
  wait "$pid" || true
  echo "$cpu"
}
# The value of a "name: value" or "name = value" line of a receiver's report.
field() { sed -n "s/^$1[ ]*[:=] *//p" "$2" | head -1; }
