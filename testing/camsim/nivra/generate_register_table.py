#!/usr/bin/env python3
"""Writes the simulated Nivra camera's register table (a C++ include) from the host's
register table plus the registers only the camera has.

The camera keeps the host's register names but not its addresses: device registers are
moved to the camera's own address range, so a host that finds them by address instead of
by name reads the wrong registers. Bootstrap registers stay where GigE Vision puts them.
"""
import csv
import sys

BOOTSTRAP_END = 0x10000
# Host device range -> camera device range.
MOVED_RANGES = [
    (0x01000000, 0x01100000, 0x00400000),
    (0x01100000, 0x01200000, 0x00480000),
]
# Host registers that stand for a bootstrap register of the camera.
BOOTSTRAP_TWINS = {"GevTimestampControlLatch_Reg": 0x944}
NODE_KINDS = {"IntReg", "MaskedIntReg", "FloatReg", "StringReg"}
ACCESS = {"RO": "Access::ReadOnly", "WO": "Access::WriteOnly", "RW": "Access::ReadWrite"}


def camera_address(name, host_address):
    if name in BOOTSTRAP_TWINS:
        return BOOTSTRAP_TWINS[name]
    if host_address < BOOTSTRAP_END:
        return host_address
    for first, end, camera_base in MOVED_RANGES:
        if first <= host_address < end:
            return camera_base + (host_address - first)
    return None  # the host's own registers, which the camera does not have


def rows(path, moved):
    with open(path, newline="") as table:
        for row in csv.DictReader(table):
            if row["node"] not in NODE_KINDS:
                continue  # whole-block registers the host builds itself
            address = int(row["address"], 16)
            if moved:
                address = camera_address(row["name"], address)
                if address is None:
                    continue
            yield row, address


def main(host_table, camera_table, output):
    lines = ["// Written by generate_register_table.py; do not edit."]
    seen = set()
    for path, moved in ((host_table, True), (camera_table, False)):
        for row, address in rows(path, moved):
            if row["name"] in seen:
                sys.exit(f"register {row['name']} is listed twice")
            seen.add(row["name"])
            msb = row["msb"] or "-1"
            lsb = row["lsb"] or "-1"
            lines.append(
                '{"%s", NivraNode::%s, 0x%08X, %s, %s, %s, %s, %s, %s},'
                % (row["name"], row["node"], address, row["length"], ACCESS[row["access"]],
                   "true" if row["endianness"] == "LittleEndian" else "false",
                   "true" if row["sign"] == "Signed" else "false", msb, lsb))
    with open(output, "w") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit("usage: generate_register_table.py HOST_REGISTERS.csv CAMERA_REGISTERS.csv OUTPUT.inc")
    main(*sys.argv[1:])
