#!/usr/bin/env bash
# The JSON camera listing finds two camera simulators and Debian's aravis fake camera, an
# independent GigE Vision device, with their identity fields; python's JSON tool reads it.
set -euo pipefail

. "$NETNS_DIR/lab.sh"
need_root
need_command arv-fake-gv-camera-0.8 "aravis-tools-cli"

lab_up dj 3
for i in 1 2; do
  start_camsim "$i" "169.254.10.$((1 + i))" --manufacturer Korvel --model "Nivra Sim" --serial "SIM-$i" \
    --mac "02:1a:2b:3c:4d:5$i"
done
# The aravis camera hears subnet-directed broadcasts only when its address has a broadcast.
ip -n "${prefix}c3" addr flush dev vc
ip -n "${prefix}c3" addr add 169.254.10.4/24 brd + dev vc
ip netns exec "${prefix}c3" arv-fake-gv-camera-0.8 -i vc -s ARVFAKE7 >"$work/arv.out" 2>&1 &
pids+=($!)

deadline=$((SECONDS + 20))
while :; do
  listing=$(ip netns exec "${prefix}h" "$PROBE")
  echo "$listing" >"$work/listing.json"
  count=$(grep -c '"Interface": "GigE Vision"' "$work/listing.json" || true)
  [ "$count" -ge 3 ] && break
  [ $SECONDS -lt $deadline ] || fail "not all three cameras listed: $listing"
done

python3 -m json.tool "$work/listing.json" >/dev/null || fail "not JSON: $listing"
python3 - "$work/listing.json" <<'PY' || fail "fields: $listing"
import json, sys
devices = json.load(open(sys.argv[1]))["Devices"]
found = {}
for device in devices:
    assert device["Interface"] == "GigE Vision", device
    properties = {p["Name"]: p["Value"] for p in device["Properties"]}
    found[properties.get("Serial number")] = properties
expected = {
    "SIM-1": {"Model name": "Nivra Sim", "Manufacturer name": "Korvel", "MAC address": "02:1A:2B:3C:4D:51",
              "IP address": "169.254.10.2", "Subnet mask": "255.255.255.0"},
    "SIM-2": {"Model name": "Nivra Sim", "Manufacturer name": "Korvel", "MAC address": "02:1A:2B:3C:4D:52",
              "IP address": "169.254.10.3", "Subnet mask": "255.255.255.0"},
    # The aravis camera fills in only its address; MAC and mask registers stay zero.
    "ARVFAKE7": {"Model name": "Fake", "Manufacturer name": "Aravis", "MAC address": "00:00:00:00:00:00",
                 "IP address": "169.254.10.4", "Subnet mask": "0.0.0.0"},
}
for serial, fields in expected.items():
    assert serial in found, (serial, list(found))
    for name, value in fields.items():
        assert found[serial].get(name) == value, (serial, name, found[serial].get(name), value)
names = [p["Name"] for p in devices[0]["Properties"]]
assert names[-3:] == ["MAC address", "IP address", "Subnet mask"], names
PY
echo "discovery JSON lists cameras: ok"
