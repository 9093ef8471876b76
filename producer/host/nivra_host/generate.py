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
    ProductGuid="6E1F3C52-8A4D-4B7E-9C21-3D5A7F0B9E14"
    VersionGuid="1CA31FFB-5CE1-4A93-860E-9F85A73E8A14"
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


# The GenICam schema gives the child elements of every node kind one fixed order, and readers
# built on it refuse a document that strays from it. Every node is written through this table,
# whatever order its writer added the elements in. First the elements all nodes have, then the
# kind's own; alternatives (Value or pValue, Min or pMin, ...) share a neighbourhood.
NODE_ELEMENTS = ("Extension", "ToolTip", "Description", "DisplayName", "Visibility", "DocuURL", "IsDeprecated",
                 "EventID", "pIsImplemented", "pIsAvailable", "pIsLocked", "pBlockPolling", "ImposedAccessMode",
                 "pError", "pAlias", "pCastAlias")
VALUE_ELEMENTS = ("Value", "pValue", "pValueCopy", "pIndex", "ValueIndexed", "pValueIndexed", "ValueDefault",
                  "pValueDefault")
LIMIT_ELEMENTS = ("Min", "pMin", "Max", "pMax", "Inc", "pInc")
REGISTER_ELEMENTS = ("Streamable", "Address", "IntSwissKnife", "pAddress", "pIndex", "Length", "pLength",
                     "AccessMode", "pPort", "Cachable", "PollingTime", "pInvalidator")
FORMULA_ELEMENTS = ("pInvalidator", "Streamable", "pVariable", "Constant", "Expression")
ELEMENT_ORDER = {
    "Category": NODE_ELEMENTS + ("pFeature",),
    "Integer": NODE_ELEMENTS + ("pInvalidator", "Streamable") + VALUE_ELEMENTS + LIMIT_ELEMENTS
    + ("Unit", "Representation", "ValidValueSet", "pSelected"),
    "Float": NODE_ELEMENTS + ("pInvalidator", "Streamable") + VALUE_ELEMENTS + LIMIT_ELEMENTS
    + ("Unit", "Representation", "DisplayNotation", "DisplayPrecision"),
    "Enumeration": NODE_ELEMENTS + ("pInvalidator", "Streamable", "EnumEntry", "Value", "pValue", "pSelected",
                                    "PollingTime"),
    "EnumEntry": NODE_ELEMENTS + ("Value", "NumericValue", "Symbolic", "IsSelfClearing"),
    "Boolean": NODE_ELEMENTS + ("pInvalidator", "Streamable", "Value", "pValue", "OnValue", "OffValue", "pSelected"),
    "String": NODE_ELEMENTS + ("pInvalidator", "Streamable", "Value", "pValue"),
    "Command": NODE_ELEMENTS + ("pInvalidator", "Value", "pValue", "CommandValue", "pCommandValue", "PollingTime"),
    "IntSwissKnife": NODE_ELEMENTS + FORMULA_ELEMENTS + ("Formula", "Unit", "Representation"),
    "SwissKnife": NODE_ELEMENTS + FORMULA_ELEMENTS + ("Formula", "Unit", "Representation", "DisplayNotation",
                                                      "DisplayPrecision"),
    "Converter": NODE_ELEMENTS + FORMULA_ELEMENTS + ("FormulaTo", "FormulaFrom", "pValue", "Unit", "Representation",
                                                     "DisplayNotation", "DisplayPrecision", "Slope", "IsLinear"),
    "IntReg": NODE_ELEMENTS + REGISTER_ELEMENTS + ("Sign", "Endianess", "Unit", "Representation", "pSelected"),
    "MaskedIntReg": NODE_ELEMENTS + REGISTER_ELEMENTS + ("Bit", "LSB", "MSB", "Sign", "Endianess", "Unit",
                                                         "Representation", "pSelected"),
    "FloatReg": NODE_ELEMENTS + REGISTER_ELEMENTS + ("Endianess", "Unit", "Representation", "DisplayNotation",
                                                     "DisplayPrecision"),
    "StringReg": NODE_ELEMENTS + REGISTER_ELEMENTS,
    "Register": NODE_ELEMENTS + REGISTER_ELEMENTS,
    "Port": NODE_ELEMENTS + ("ChunkID", "pChunkID", "SwapEndianess", "CacheChunkData"),
}


class Node:
    """One node of the document, written with its children in the order of ELEMENT_ORDER; elements
    of the same name keep the order they were added in."""

    def __init__(self, kind, attributes):
        if kind not in ELEMENT_ORDER:
            fail("no element order for a %s node" % kind)
        self.kind = kind
        self.attributes = attributes
        self.children = []

    def element(self, tag, value, attributes=""):
        self.add(tag, [(0, "<%s%s>%s</%s>" % (tag, attributes, text(str(value)), tag))])

    def block(self, tag, elements):
        """An element that holds (tag, value) elements of its own."""
        inner = [(1, "<%s>%s</%s>" % (name, text(str(value)), name)) for name, value in elements]
        self.add(tag, [(0, "<%s>" % tag)] + inner + [(0, "</%s>" % tag)])

    def node(self, child):
        self.add(child.kind, child.lines())

    def add(self, tag, lines):
        if tag not in ELEMENT_ORDER[self.kind]:
            fail("a %s node has no place for %s" % (self.kind, tag))
        self.children.append((tag, lines))

    def lines(self):
        """(depth below the node's own, text) of each line."""
        order = ELEMENT_ORDER[self.kind]
        out = [(0, "<%s%s>" % (self.kind, self.attributes))]
        for _, lines in sorted(self.children, key=lambda child: order.index(child[0])):
            out += [(depth + 1, line) for depth, line in lines]
        out.append((0, "</%s>" % self.kind))
        return out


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

    def write(self, node):
        for depth, line in node.lines():
            self.emit(line, depth + 1)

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

    def common(self, node, options, visibility_default=None):
        visibility = options.get("vis", visibility_default)
        if visibility:
            node.element("Visibility", visibility)

    def links(self, node, name, options):
        for link in LINKS:
            target = self.link(options, link, "%s_%s" % (name, link))
            if target:
                node.element(link, target)
        if "access" in options:
            node.element("ImposedAccessMode", options["access"])

    def value(self, node, name, options):
        if "value" in options:
            node.element("Value", options["value"])
            return
        target = options.get("pValue")
        if target is None:
            for candidate in (name + "_pValue", name + "_pValueReg"):
                if self.register(candidate):
                    target = candidate
                    break
        if target is None:
            fail("%s has no value" % name)
        node.element("pValue", target)

    def limits(self, node, name, options):
        # A read-only constant ranges over its one value, not over every 64-bit number.
        if "value" in options and options.get("access") == "RO" and not any(k in options for _, _, k in LIMITS):
            options = dict(options, min=options["value"], max=options["value"])
        for link, constant, key in LIMITS:
            target = self.link(options, link, "%s_%s" % (name, link))
            if target:
                node.element(link, target)
            elif key in options:
                node.element(constant, options[key])

    def mark_cachable(self, name, options):
        if options.get("cache") != "WriteThrough":
            return
        for link, _, _ in (("pValue", None, None),) + LIMITS:
            target = options.get(link, "%s_%s" % (name, link))
            if target in self.registers:
                self.cachable.add(target)

    def feature(self, name, kind, options, streamable=False):
        if kind in ("Node", "Category"):
            return
        self.mark_cachable(name, options)
        node = Node(kind, ' Name="%s" NameSpace="Custom"' % name)
        helper = kind in ("IntSwissKnife", "SwissKnife", "Converter") and "unit" not in options
        self.common(node, options, "Invisible" if helper else None)
        if kind in ("IntSwissKnife", "SwissKnife"):
            for variable in options.get("vars", "").split(","):
                var, _, target = variable.partition(":")
                self.register(target)
                node.element("pVariable", target, attributes=' Name="%s"' % var)
            node.element("Formula", options["formula"])
        elif kind == "Converter":
            self.links(node, name, options)
            node.element("FormulaTo", options["to"])
            node.element("FormulaFrom", options["from"])
            node.element("pValue", options["pValue"])
            if "unit" in options:
                node.element("Unit", options["unit"])
            node.element("Slope", options.get("slope", "Increasing"))
        elif kind == "Enumeration":
            self.links(node, name, options)
            for entry in options["entries"].split(","):
                entry_name, _, entry_value = entry.partition(":")
                entry_node = Node("EnumEntry", ' Name="%s" NameSpace="Custom"' % entry_name)
                for link in ("pIsImplemented", "pIsAvailable"):
                    target = "%s_%s_%s" % (name, entry_name, link)
                    if self.register(target):
                        entry_node.element(link, target)
                entry_node.element("Value", int(entry_value, 0))
                entry_node.element("Symbolic", entry_name)
                node.node(entry_node)
            self.value(node, name, options)
        elif kind == "Command":
            self.links(node, name, options)
            self.value(node, name, options)
            if "pCommandValue" in options:
                node.element("pCommandValue", options["pCommandValue"])
            else:
                node.element("CommandValue", options.get("cmd", "1"))
        elif kind == "Boolean":
            self.links(node, name, options)
            self.value(node, name, options)
            node.element("OnValue", 1)
            node.element("OffValue", 0)
        elif kind == "String":
            self.links(node, name, options)
            self.value(node, name, options)
        elif kind in ("Integer", "Float"):
            self.links(node, name, options)
            self.value(node, name, options)
            self.limits(node, name, options)
            if kind == "Integer" and "rep" in options:
                node.element("Representation", options["rep"])
            if "unit" in options:
                node.element("Unit", options["unit"])
        for selected in filter(None, options.get("selected", "").split(",")):
            node.element("pSelected", selected)
        # A setting a user makes, kept in feature files.
        if options.get("stream", "Yes" if streamable else "No") == "Yes" and kind not in ("Command",):
            node.element("Streamable", "Yes")
        self.write(node)

    def category(self, name, options, features):
        node = Node("Category", ' Name="%s" NameSpace="Standard"' % name)
        self.common(node, options)
        for feature in features:
            node.element("pFeature", feature)
        self.write(node)

    def register_node(self, r, is_feature):
        kind = r["node"]
        node = Node(kind, ' Name="%s"' % r["name"])
        # A register node listed in a category is a feature itself; the others are plumbing.
        node.element("Visibility", "Beginner" if is_feature else "Invisible")
        # Like any feature, a register node shown as one says when it can be read.
        if is_feature and self.register(r["name"] + "_pIsAvailable"):
            node.element("pIsAvailable", r["name"] + "_pIsAvailable")
        if kind == "Register":
            # The bytes valid right now are given by the length register; the extension says
            # how many the register can hold.
            node.block("Extension", [("MaxLength", r["length"])])
        node.element("Address", "0x%X" % r["address"])
        if kind == "Register":
            node.element("pLength", r["length_register"])
        else:
            node.element("Length", r["length"])
        node.element("AccessMode", r["access"])
        node.element("pPort", PORT)
        node.element("Cachable", "WriteThrough" if r["name"] in self.cachable else "NoCache")
        if kind == "MaskedIntReg":
            if r["msb"] == r["lsb"]:
                node.element("Bit", r["lsb"])
            else:
                node.element("LSB", r["lsb"])
                node.element("MSB", r["msb"])
        if kind in ("IntReg", "MaskedIntReg"):
            node.element("Sign", r["sign"])
        if kind in ("IntReg", "MaskedIntReg", "FloatReg"):
            node.element("Endianess", r["endianness"])
        self.write(node)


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
    port = Node("Port", ' Name="%s"' % PORT)
    port.element("Visibility", "Invisible")
    w.write(port)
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
