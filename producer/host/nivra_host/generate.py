#!/usr/bin/env python3
"""Writes the host device's GenApi document and the C++ table of its registers.

    generate.py REGISTERS.csv FEATURES.txt OUT.xml OUT_TABLE.h

Both outputs come from registers.csv, so the register nodes a consumer sees and the registers
the producer serves cannot differ. features.txt adds the feature nodes (see its header).

registers.csv has one row per register node, in document order:
  name            the node name; the map member takes the first name at an address
  address         host address, hexadecimal
  node            IntReg, MaskedIntReg, FloatReg, StringReg or Register
  length          bytes; for a Register the most it can hold
  access          RO, WO or RW
  sign            Unsigned or Signed (integer registers)
  endianness      BigEndian or LittleEndian (number registers)
  msb, lsb        bit positions of a MaskedIntReg, counted as the register's byte order counts
  length_register the register node that gives a Register's current length
Only the Python standard library is used; the output is byte-for-byte the same on every run.
"""
import csv
import os
import sys
from xml.sax.saxutils import escape

PORT = "Device"
REGISTER_NODES = ("IntReg", "MaskedIntReg", "FloatReg", "StringReg", "Register")
LINKS = ("pIsImplemented", "pIsAvailable", "pIsLocked")
LIMITS = (("pMin", "Min", "min"), ("pMax", "Max", "max"), ("pInc", "Inc", "inc"))
FEATURE_KINDS = ("Integer", "Float", "Boolean", "Enumeration", "Command", "String",
                 "IntSwissKnife", "SwissKnife", "Converter", "Node", "Category")

HEADER = """<?xml version="1.0" encoding="utf-8"?>
<!-- GenApi description of the Korvel nivra ToF camera as the host device port serves it. -->
<!-- Generated at build time from producer/host/nivra_host; edit the tables there, not this file. -->
<!-- Any change to this document needs a new VersionGuid: consumers cache node maps by it. -->
<RegisterDescription
    ModelName="nivra"
    VendorName="Korvel"
    ToolTip="Korvel nivra ToF camera"
    StandardNameSpace="None"
    SchemaMajorVersion="1"
    SchemaMinorVersion="1"
    SchemaSubMinorVersion="0"
    MajorVersion="4"
    MinorVersion="7"
    SubMinorVersion="3"
    ProductGuid="{6E1F3C52-8A4D-4B7E-9C21-3D5A7F0B9E14}"
    VersionGuid="{1CA31FFB-5CE1-4A93-860E-9F85A73E8A14}"
    xmlns="http://www.genicam.org/GenApi/Version_1_1"
    xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"
    xsi:schemaLocation="http://www.genicam.org/GenApi/Version_1_1 http://www.genicam.org/GenApi/GenApiSchema_Version_1_1.xsd">
"""


def fail(message):
    sys.exit("generate.py: " + message)


def read_registers(path):
    registers = []
    with open(path, newline="") as f:
        for row in csv.DictReader(f):
            if row["node"] not in REGISTER_NODES:
                fail("unknown register node %s for %s" % (row["node"], row["name"]))
            if row["access"] not in ("RO", "WO", "RW"):
                fail("unknown access %s for %s" % (row["access"], row["name"]))
            row["address"] = int(row["address"], 16)
            row["length"] = int(row["length"])
            registers.append(row)
    names = [r["name"] for r in registers]
    if len(set(names)) != len(names):
        fail("a register name is used twice")
    return registers


def parse_options(words, where):
    options = {}
    for word in words:
        key, sep, value = word.partition("=")
        if not sep:
            fail("%s: expected key=value, got %s" % (where, word))
        options[key] = value
    return options


def read_features(path):
    """[(category name or None, category options, [(name, kind, options)])]"""
    sections = []
    with open(path) as f:
        for number, line in enumerate(f, 1):
            line = line.strip()
            where = "%s:%d" % (os.path.basename(path), number)
            if not line or line.startswith("#"):
                continue
            words = line.split()
            if words[0].startswith("["):
                name = words[0].strip("[]")
                sections.append((None if name == "-" else name, parse_options(words[1:], where), []))
                continue
            if not sections:
                fail("%s: a feature before the first category" % where)
            if len(words) < 2 or words[1] not in FEATURE_KINDS:
                fail("%s: expected a name and a kind" % where)
            sections[-1][2].append((words[0], words[1], parse_options(words[2:], where)))
    return sections


def text(value):
    return escape(value)


class Writer:
    def __init__(self, registers):
        self.out = [HEADER]
        self.registers = {r["name"]: r for r in registers}
        self.used = set()
        # Registers whose value only the host changes (through the features that name them)
        # and that a consumer may therefore cache; every other one is read anew each time.
        self.cachable = set()

    def emit(self, line, depth=1):
        self.out.append("  " * depth + line + "\n")

    def element(self, tag, value, depth=2, attributes=""):
        self.emit("<%s%s>%s</%s>" % (tag, attributes, text(str(value)), tag), depth)

    def register(self, name):
        if name in self.registers:
            self.used.add(name)
            return True
        return False

    def link(self, options, key, fallback):
        """The node named by an option, else the register that follows the naming rule."""
        if key in options:
            return options[key]
        return fallback if self.register(fallback) else None

    def common(self, options, visibility_default=None):
        visibility = options.get("vis", visibility_default)
        if visibility:
            self.element("Visibility", visibility)

    def links(self, name, options):
        for link in LINKS:
            node = self.link(options, link, "%s_%s" % (name, link))
            if node:
                self.element(link, node)
        if "access" in options:
            self.element("ImposedAccessMode", options["access"])

    def value(self, name, options):
        if "value" in options:
            self.element("Value", options["value"])
            return
        node = options.get("pValue")
        if node is None:
            for candidate in (name + "_pValue", name + "_pValueReg"):
                if self.register(candidate):
                    node = candidate
                    break
        if node is None:
            fail("%s has no value" % name)
        self.element("pValue", node)

    def limits(self, name, options):
        # A read-only constant ranges over its one value, not over every 64-bit number.
        if "value" in options and options.get("access") == "RO" and not any(k in options for _, _, k in LIMITS):
            options = dict(options, min=options["value"], max=options["value"])
        for link, constant, key in LIMITS:
            node = self.link(options, link, "%s_%s" % (name, link))
            if node:
                self.element(link, node)
            elif key in options:
                self.element(constant, options[key])

    def mark_cachable(self, name, options):
        if options.get("cache") != "WriteThrough":
            return
        for link, _, _ in (("pValue", None, None),) + LIMITS:
            node = options.get(link, "%s_%s" % (name, link))
            if node in self.registers:
                self.cachable.add(node)

    def feature(self, name, kind, options, streamable=False):
        if kind in ("Node", "Category"):
            return
        self.mark_cachable(name, options)
        self.emit('<%s Name="%s" NameSpace="Custom">' % (kind, name))
        helper = kind in ("IntSwissKnife", "SwissKnife", "Converter") and "unit" not in options
        self.common(options, "Invisible" if helper else None)
        if kind in ("IntSwissKnife", "SwissKnife"):
            for variable in options.get("vars", "").split(","):
                var, _, node = variable.partition(":")
                self.register(node)
                self.element("pVariable", node, attributes=' Name="%s"' % var)
            self.element("Formula", options["formula"])
        elif kind == "Converter":
            self.links(name, options)
            self.element("FormulaTo", options["to"])
            self.element("FormulaFrom", options["from"])
            self.element("pValue", options["pValue"])
            if "unit" in options:
                self.element("Unit", options["unit"])
            self.element("Slope", options.get("slope", "Increasing"))
        elif kind == "Enumeration":
            self.links(name, options)
            for entry in options["entries"].split(","):
                entry_name, _, entry_value = entry.partition(":")
                self.emit('<EnumEntry Name="%s" NameSpace="Custom">' % entry_name, 2)
                for link in ("pIsImplemented", "pIsAvailable"):
                    node = "%s_%s_%s" % (name, entry_name, link)
                    if self.register(node):
                        self.element(link, node, 3)
                self.element("Value", int(entry_value, 0), 3)
                self.element("Symbolic", entry_name, 3)
                self.emit("</EnumEntry>", 2)
            self.value(name, options)
        elif kind == "Command":
            self.links(name, options)
            self.value(name, options)
            if "pCommandValue" in options:
                self.element("pCommandValue", options["pCommandValue"])
            else:
                self.element("CommandValue", options.get("cmd", "1"))
        elif kind == "Boolean":
            self.links(name, options)
            self.value(name, options)
            self.element("OnValue", 1)
            self.element("OffValue", 0)
        elif kind == "String":
            self.links(name, options)
            self.value(name, options)
        elif kind in ("Integer", "Float"):
            self.links(name, options)
            self.value(name, options)
            self.limits(name, options)
            if kind == "Integer" and "rep" in options:
                self.element("Representation", options["rep"])
            if "unit" in options:
                self.element("Unit", options["unit"])
        for selected in filter(None, options.get("selected", "").split(",")):
            self.element("pSelected", selected)
        # A setting a user makes, kept in feature files.
        if options.get("stream", "Yes" if streamable else "No") == "Yes" and kind not in ("Command",):
            self.element("Streamable", "Yes")
        self.emit("</%s>" % kind)

    def category(self, name, options, features):
        self.emit('<Category Name="%s" NameSpace="Standard">' % name)
        self.common(options)
        for feature in features:
            self.element("pFeature", feature)
        self.emit("</Category>")

    def register_node(self, r, is_feature):
        node = r["node"]
        self.emit('<%s Name="%s">' % (node, r["name"]))
        # A register node listed in a category is a feature itself; the others are plumbing.
        self.element("Visibility", "Beginner" if is_feature else "Invisible")
        # Like any feature, a register node shown as one says when it can be read.
        if is_feature and self.register(r["name"] + "_pIsAvailable"):
            self.element("pIsAvailable", r["name"] + "_pIsAvailable")
        if node == "Register":
            # The bytes valid right now are given by the length register; the extension says
            # how many the register can hold.
            self.emit("<Extension>", 2)
            self.element("MaxLength", r["length"], 3)
            self.emit("</Extension>", 2)
        self.element("Address", "0x%X" % r["address"])
        if node == "Register":
            self.element("pLength", r["length_register"])
        else:
            self.element("Length", r["length"])
        self.element("AccessMode", r["access"])
        self.element("pPort", PORT)
        self.element("Cachable", "WriteThrough" if r["name"] in self.cachable else "NoCache")
        if node == "MaskedIntReg":
            if r["msb"] == r["lsb"]:
                self.element("Bit", r["lsb"])
            else:
                self.element("LSB", r["lsb"])
                self.element("MSB", r["msb"])
        if node in ("IntReg", "MaskedIntReg"):
            self.element("Sign", r["sign"])
        if node in ("IntReg", "MaskedIntReg", "FloatReg"):
            self.element("Endianess", r["endianness"])
        self.emit("</%s>" % node)


def write_xml(registers, sections, path):
    w = Writer(registers)
    top = [name for name, _, _ in sections if name not in (None, "Root")]
    nested = {f for _, _, features in sections for f, kind, _ in features if kind == "Category"}
    for name, options, features in sections:
        if name == "Root":
            w.category(name, options, [c for c in top if c not in nested])
        elif name is not None:
            w.category(name, options, [f for f, _, _ in features])
    w.out.append("\n")
    for _, options, features in sections:
        for feature in features:
            w.feature(*feature, streamable=options.get("stream") == "Yes")
    listed = set()
    for _, _, features in sections:
        for name, kind, _ in features:
            if kind == "Node":
                if not w.register(name):
                    fail("%s is listed as a register node but is none" % name)
                listed.add(name)
    w.out.append("\n  <!-- Registers: every one is a register of the host register map. -->\n")
    for r in registers:
        w.register_node(r, r["name"] in listed)
    w.out.append("\n")
    w.emit('<Port Name="%s">' % PORT)
    w.element("Visibility", "Invisible")
    w.emit("</Port>")
    w.out.append("</RegisterDescription>\n")
    write_if_changed(path, "".join(w.out))


def cxx_row(r):
    node = r["node"]
    if node in ("StringReg", "Register"):
        return "NIVRA_BYTES_REGISTER(%s, 0x%Xu, %d)" % (r["name"], r["address"], r["length"])
    if node == "FloatReg":
        return "NIVRA_FLOAT_REGISTER(%s, 0x%Xu)" % (r["name"], r["address"])
    if r["sign"] == "Signed":
        return "NIVRA_SIGNED_REGISTER(%s, 0x%Xu)" % (r["name"], r["address"])
    return "NIVRA_UNSIGNED_REGISTER(%s, 0x%Xu)" % (r["name"], r["address"])


def write_table(registers, path):
    # Bit fields that share a word share one register, named after the first of them.
    seen = set()
    rows = []
    for r in registers:
        if r["address"] in seen:
            continue
        seen.add(r["address"])
        rows.append(cxx_row(r))
    body = " \\\n    ".join(rows)
    write_if_changed(path, """// Generated at build time from producer/host/nivra_host/registers.csv; do not edit.
// One row per register of the host register map, in address order:
//   NIVRA_<KIND>_REGISTER(member name, host address[, byte length])
#pragma once

#define NIVRA_HOST_REGISTERS(NIVRA_UNSIGNED_REGISTER, NIVRA_SIGNED_REGISTER, NIVRA_FLOAT_REGISTER, \\
                             NIVRA_BYTES_REGISTER) \\
    %s

#define NIVRA_HOST_REGISTER_COUNT %d
""" % (body, len(rows)))


def write_if_changed(path, content):
    try:
        with open(path) as f:
            if f.read() == content:
                return
    except OSError:
        pass
    with open(path, "w") as f:
        f.write(content)


def main():
    if len(sys.argv) != 5:
        fail("usage: generate.py REGISTERS.csv FEATURES.txt OUT.xml OUT_TABLE.h")
    registers = read_registers(sys.argv[1])
    sections = read_features(sys.argv[2])
    write_xml(registers, sections, sys.argv[3])
    write_table(registers, sys.argv[4])


if __name__ == "__main__":
    main()
