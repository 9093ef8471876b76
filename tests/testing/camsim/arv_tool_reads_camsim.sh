#!/usr/bin/env bash
# Debian's aravis command line client, an independent GigE Vision host, discovers camsim
# and reads (and writes) features of its GenApi document, served plain and zipped.
set -euo pipefail

. "$NETNS_DIR/lab.sh"
need_root
need_command arv-tool-0.8 "Debian package aravis-tools-cli"

lab_up ca 1
fail_log="$work/requests.log"
address=169.254.10.2

start_camera() {
  rm -f "$work/requests.log"
  start_camsim 1 "$address" --manufacturer Korvel --model "Nivra Sim" --serial ARV-0001 --log "$work/requests.log" "$@"
}
arv() { ip netns exec "$host" timeout 30 arv-tool-0.8 "$@" 2>&1; }

for served in plain zipped; do
  if [ "$served" = zipped ]; then start_camera --zip; else start_camera; fi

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
  stop_process "$camsim_pid"
done
echo "arv-tool reads camsim: ok"
