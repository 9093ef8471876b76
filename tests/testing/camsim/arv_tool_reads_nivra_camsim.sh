#!/usr/bin/env bash
# Debian's aravis command line client, an independent GenICam client, reads the Nivra
# camera's features through its zipped document: the host's register names at the
# camera's own addresses, little-endian values, version texts, a write kept.
set -euo pipefail

. "$NETNS_DIR/lab.sh"
need_root
need_command arv-tool-0.8 "Debian package aravis-tools-cli"

lab_up cn 2
fail_log="$work/requests.log"
address=169.254.10.2
start_camsim 1 "$address" --camera nivra --identity nivra --serial NV-0001 --zip --log "$work/requests.log"
arv() { ip netns exec "${prefix}h" timeout 30 arv-tool-0.8 "$@" 2>&1; }

listing=$(arv)
grep -qF "Korvel-nivra N1-GEV-NV-0001 ($address)" <<<"$listing" || fail "not discovered: $listing"

values=$(arv -a "$address" control Width Height HeightMax DeviceTemperature DeviceModelName_pValue \
  DeviceFirmwareVersion_pValue RequiredHostSoftwareVersion_pValue NivraGenTLProducerSoftwareVersion_pIsImplemented)
for expected in "Width = 640 min:64 max:640 inc:8" "Height = 960" "HeightMax = 960" "DeviceTemperature = 41.5" \
    "DeviceModelName_pValue = nivra N1-GEV" "DeviceFirmwareVersion_pValue = 4.1.0" \
    "RequiredHostSoftwareVersion_pValue = 4.7.0.0" "NivraGenTLProducerSoftwareVersion_pIsImplemented = 1"; do
  grep -qF "$expected" <<<"$values" || fail "missing \"$expected\" in: $values"
done

arv -a "$address" control Width=320 >/dev/null
after=$(arv -a "$address" control Width)
grep -qF "Width = 320" <<<"$after" || fail "write not kept: $after"
# The document moved Width_pValue to the camera's range, little-endian: 320 = 40 01 00 00.
grep -q "cmd=WRITE.*0x400068" "$work/requests.log" || fail "Width not written at the camera's address"

# A camera with the older register names whose Width register is found through a
# pAddress node: an independent GenApi reader follows both.
variant_address=169.254.10.3
start_camsim 2 "$variant_address" --camera nivra --identity nivra --zip --nivra-document aliases \
  --nivra-document paddress
values=$(arv -a "$variant_address" control Width DeviceFirmwareVersion_Reg FilterSpatial)
for expected in "Width = 640 min:64 max:640 inc:8" "DeviceFirmwareVersion_Reg = 4.1.0" "FilterSpatial = 0"; do
  grep -qF "$expected" <<<"$values" || fail "variant: missing \"$expected\" in: $values"
done
echo "arv-tool reads the Nivra camsim: ok"
