#!/usr/bin/env python3
"""The blocks a feature dump of a GenApi device document must hold, worked out from the
document alone: every category reachable from "Root" through its features (a category that is
not implemented is left out with everything under it), and for every other feature of those
categories one block per combination of its selectors. Enumeration selectors run over their
entries that are implemented and available, integer selectors from minimum to maximum by
increment, the last selector fastest; a selector that cannot be written keeps its one setting.

A block is named as the dump names it: the feature's name, and for a feature with selectors
"_" and the selector text "SEL=value,SEL2=value" with every "=" made "_".

Where an implemented/available flag or a limit is a register of the device, its value comes
from a function the caller gives (the test reads the camera for it), so this script needs
nothing but the document and that function.

usage: expected_dump_blocks.py DOCUMENT.xml [NAME=VALUE ...]
  prints the block names, one a line; NAME=VALUE gives the value of a flag or limit node.
"""

import sys
import xml.etree.ElementTree as ElementTree


def local_name(tag):
    return tag.rsplit("}", 1)[-1]


class Document:
    def __init__(self, root):
        self.nodes = {}
        for element in root.iter():
            name = element.get("Name")
            if name is not None and local_name(element.tag) != "EnumEntry" and name not in self.nodes:
                self.nodes[name] = element
        # The features each selector selects, in document order; their selectors follow from it.
        self.selectors_of = {}
        for element in root.iter():
            for child in element:
                if local_name(child.tag) == "pSelected":
                    self.selectors_of.setdefault(child.text.strip(), []).append(element.get("Name"))

    @staticmethod
    def children(element, name):
        return [child.text.strip() for child in element if local_name(child.tag) == name]

    @staticmethod
    def child(element, name):
        found = Document.children(element, name)
        return found[0] if found else None


def number(text):
    text = text.strip()
    return int(text, 16) if text.lower().startswith("0x") else int(text)


def flag(element, node_value):
    """Whether an element is implemented and available: both flags, constant or by pointer."""
    for constant, pointer in (("IsImplemented", "pIsImplemented"), ("IsAvailable", "pIsAvailable")):
        text = Document.child(element, constant)
        if text is not None and text.strip() in ("No", "0", "false"):
            return False
        name = Document.child(element, pointer)
        if name is not None and node_value(name) == 0:
            return False
    return True


def limit(element, key, node_value):
    text = Document.child(element, key)
    if text is not None:
        return number(text)
    pointer = Document.child(element, "p" + key)
    if pointer is not None:
        return node_value(pointer)
    raise ValueError(f"selector {element.get('Name')} has no {key}")


def current_value(element, node_value):
    text = Document.child(element, "Value")
    if text is not None:
        return number(text)
    return node_value(Document.child(element, "pValue"))


def selector_settings(name, document, node_value):
    element = document.nodes[name]
    kind = local_name(element.tag)
    if Document.child(element, "ImposedAccessMode") == "RO":
        # A selector that cannot be written keeps the one setting it has.
        value = current_value(element, node_value)
        if kind == "Enumeration":
            return [entry.get("Name") for entry in element
                    if local_name(entry.tag) == "EnumEntry" and number(Document.child(entry, "Value")) == value]
        return [str(value)]
    if kind == "Enumeration":
        return [entry.get("Name") for entry in element
                if local_name(entry.tag) == "EnumEntry" and flag(entry, node_value)]
    if kind in ("Integer", "IntReg", "MaskedIntReg", "IntSwissKnife"):
        low, high = limit(element, "Min", node_value), limit(element, "Max", node_value)
        step = Document.child(element, "Inc")
        return [str(value) for value in range(low, high + 1, number(step) if step else 1)]
    raise ValueError(f"selector {name} is a {kind}")


def feature_blocks(name, document, node_value):
    selectors = document.selectors_of.get(name, [])
    combinations = [[]]
    for selector in selectors:
        combinations = [earlier + [f"{selector}={setting}"]
                        for earlier in combinations
                        for setting in selector_settings(selector, document, node_value)]
    if not selectors:
        return [name]
    return [name + "_" + ",".join(combination).replace("=", "_") for combination in combinations]


def expected_blocks(root, node_value):
    """The category and feature block names in dump order."""
    document = Document(root)
    blocks = []

    def category(element):
        pointer = Document.child(element, "pIsImplemented")
        if pointer is not None and node_value(pointer) == 0:
            return
        blocks.append(element.get("Name"))
        for feature in Document.children(element, "pFeature"):
            child = document.nodes.get(feature)
            if child is not None and local_name(child.tag) == "Category":
                category(child)
            else:
                blocks.extend(feature_blocks(feature, document, node_value))

    root_category = document.nodes.get("Root")
    if root_category is not None and local_name(root_category.tag) == "Category":
        category(root_category)
    return blocks


def main(arguments):
    if not arguments:
        print(__doc__, file=sys.stderr)
        return 2
    given = dict(argument.split("=", 1) for argument in arguments[1:])

    def node_value(name):
        if name not in given:
            raise KeyError(f"no value given for {name}")
        return number(given[name])

    for block in expected_blocks(ElementTree.parse(arguments[0]).getroot(), node_value):
        print(block)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
