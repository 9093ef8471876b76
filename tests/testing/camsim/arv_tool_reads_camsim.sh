#!/usr/bin/env bash
# Debian's aravis command line client, an independent GigE Vision host, discovers camsim
# and reads (and writes) features of its GenApi document, served plain and zipped.
set -euo pipefail

skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*"; [ -f "$work/requests.log" ] && tail -20 "$work/requests.log"; exit 1; }
[ "$(id -u)" -eq 0 ] || skip "network namespaces need root"
command -v arv-tool-0.8 >/dev/null || skip "arv-tool-0.8 is not installed (Debian package aravis-tools-cli)"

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
host="${prefix}h"
camera="${prefix}c1"
address=169.254.10.2

start_camsim() {
  rm -f "$work/ready" "$work/requests.log"
  ip netns exec "$camera" "$CAMSIM" --bind-address "$address" --manufacturer Korvel --model "Nivra Sim" \
    --serial ARV-0001 --log "$work/requests.log" --ready-file "$work/ready" "$@" >"$work/camsim.out" 2>&1 &
  sim_pid=$!
  # camsim writes the ready file once its sockets are bound.
  local deadline=$((SECONDS + 120))
  until [ -f "$work/ready" ]; do
    [ "$SECONDS" -lt "$deadline" ] || fail "camsim did not start: $(cat "$work/camsim.out")"
    kill -0 "$sim_pid" 2>/dev/null || fail "camsim ended: $(cat "$work/camsim.out")"
    sleep 0.05
  done
}
stop_camsim() { kill "$sim_pid"; wait "$sim_pid" || true; sim_pid=; }
arv() { ip netns exec "$host" timeout 30 arv-tool-0.8 "$@" 2>&1; }

for served in plain zipped; do
  if [ "$served" = zipped ]; then start_camsim --zip; else start_camsim; fi

  listing=$(arv)
  grep -qF "Korvel-Nivra Sim-ARV-0001 ($address)" <<<"$listing" || fail "$served: not discovered: $listing"

  values=$(arv -a "$address" control DeviceVendorName DeviceModelName DeviceSerialNumber Width PixelFormat \
    PayloadSize GevTimestampTickFrequency)
  for expected in "DeviceVendorName = Korvel" "DeviceModelName = Nivra Sim" "DeviceSerialNumber = ARV-0001" \
      "Width = 640" "PixelFormat = Mono16" "PayloadSize = 614400" "GevTimestampTickFrequency = 125000000"; do
    grep -qF "$expected" <<<"$values" || fail "$served: missing \"$expected\" in: $values"
  done

  arv -a "$address" control Width=800 >/dev/null
  after=$(arv -a "$address" control Width PayloadSize)
  grep -qF "Width = 800" <<<"$after" || fail "$served: write not kept: $after"
  grep -qF "PayloadSize = 768000" <<<"$after" || fail "$served: payload size not derived: $after"

  grep -q "cmd=READMEM .*addr=0x200 count=" "$work/requests.log" || fail "$served: URL register never read"
  grep -q "cmd=WRITEREG .*0xA00=0x2 status=0x0000" "$work/requests.log" || fail "$served: control never taken"
  stop_camsim
done
echo "arv-tool reads camsim: ok"
