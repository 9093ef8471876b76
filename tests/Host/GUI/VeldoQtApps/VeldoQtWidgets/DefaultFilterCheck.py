#!/usr/bin/python3
"""The built-in Default_Filter.xml read by a parser that is not ours: 38 entries, each with
the name, visibility and access mode of the table below, in this order."""
import sys
import xml.etree.ElementTree as ET

EXPECTED = [
    ("AcquisitionMode", "Invisible", None), ("AcquisitionStart", "Invisible", None),
    ("AcquisitionStop", "Invisible", None), ("TriggerSelector", "Expert", None),
    ("TriggerMode", "Expert", None), ("TriggerSoftware", "Expert", None),
    ("TriggerSource", "Expert", None), ("TriggerActivation", "Expert", None),
    ("ExposureMode", "Expert", None), ("ExposureTimeAbs", "Expert", None),
    ("ExposureTimeBaseAbs", "Expert", None), ("ExposureTimeBaseAbsEnable", "Expert", None),
    ("TimerControls", "Expert", None), ("LUTControls", "Expert", None),
    ("LUTValueAll", "Invisible", None), ("DeviceScanType", "Expert", "RO"),
    ("DeviceReset", "Guru", None), ("DigitalIO", "Expert", None),
    ("ChunkData", "Guru", None), ("ChunkDataStreams", "Guru", None),
    ("EventsGeneration", "Guru", None), ("UserSets", "Expert", None),
    ("TransportLayer", "Expert", None), ("GevInterfaceSelector", None, "RO"),
    ("GevStreamChannelSelector", "Invisible", None), ("GevSCDA", "Invisible", None),
    ("GevCurrentIPConfiguration", None, "RO"), ("GevPersistentIPAddress", None, "RO"),
    ("GevPersistentSubnetMask", None, "RO"), ("GevPersistentDefaultGateway", None, "RO"),
    ("GevSCPInterfaceIndex", None, "RO"), ("GevSCPHostPort", None, "RO"),
    ("GevSCPSFireTestPacket", "Invisible", None), ("GevSCPSBigEndian", None, "RO"),
    ("GevGVSPExtendedIDMode", None, None), ("FileAccess", "Invisible", None),
    ("FileAccessControl", "Invisible", None), ("ChunkDataControl", "Guru", None),
]


def text_of(entry, tag):
    element = entry.find(tag)
    return None if element is None else element.text


def main(path):
    root = ET.parse(path).getroot()
    if root.tag != "Filter":
        sys.exit(f"root is {root.tag}, not Filter")
    found = [(e.tag, text_of(e, "Name"), text_of(e, "Visibility"), text_of(e, "AccessMode")) for e in root]
    if len(found) != 38:
        sys.exit(f"{len(found)} entries, not 38")
    for number, (got, want) in enumerate(zip(found, EXPECTED), 1):
        if got != ("Feature",) + want:
            sys.exit(f"entry {number}: {got}, expected Feature {want}")
    print("38 entries as expected")


if __name__ == "__main__":
    main(sys.argv[1])
