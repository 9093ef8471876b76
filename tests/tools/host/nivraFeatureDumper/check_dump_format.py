#!/usr/bin/env python3
"""Checks that files are well-formed nivraFeatureDumper dumps.

usage: check_dump_format.py DUMP|FOLDER...

A folder stands for the *.yml files in it (at least one). Exit status 0 when every file
follows the format, 1 otherwise (each fault is printed as
"file:line: reason"), 2 for a usage error.

The format, as this checker reads it:

  header     "# nivraFeatureDumper", "# =============", then up to five lines
             "# <name>:  <value>" for DeviceVendorName, DeviceModelName, DeviceID,
             DeviceVersion, DeviceFirmwareVersion (in this order, each at most once),
             then one empty line.
  tree       nothing (a "Root" that is not implemented), or the category block "Root" at
             depth 0.
  category   at depth d: "<d spaces><name>:", then at d + 2 the quoted keys Name,
             DisplayName, Type ("ICategory"), AccessMode, Visibility, ToolTip,
             Description; then children at d + 2: categories, feature blocks, and for a
             child that could not be dumped at all the entry
             '<name>: "ERROR: Skipped Node/Feature"'.
  feature    at depth d: "<d spaces><name>[_<selector text>]:", then at d + 2 the quoted
             keys Name, DisplayName, Type, AccessMode, Visibility; when AccessMode is RO or
             RW the value lines of the type; then the quoted ToolTip and Description.
             IInteger: Value, Min, Max, Inc (signed decimal integers but Value), optional
             quoted Unit. IFloat: Value, Min, Max, optional Inc (floats as a default
             formatted stream writes them), optional quoted Unit. IEnumeration: Value,
             Symbolics "{a, b}". Others: Value.
             At any key line the block may end with that key holding the error of the
             read that failed, "ERROR: Failed to dump feature: <text>" or "...
             feature.", in double quotes with YAML's escapes, on one line.
  quoted     values are framed by double quotes and written unescaped, so display names,
             tool tips and descriptions may run over several lines.
  lines      end with a single newline; there are no carriage returns.
"""

import glob
import math
import os
import re
import sys

DEVICE_INFORMATION = ["DeviceVendorName", "DeviceModelName", "DeviceID", "DeviceVersion",
                      "DeviceFirmwareVersion"]
TYPES = {"IValue", "IBase", "IInteger", "IBoolean", "ICommand", "IFloat", "IString", "IRegister",
         "ICategory", "IEnumeration", "IEnumEntry", "IPort"}
ACCESS_MODES = {"NI", "NA", "WO", "RO", "RW", "_UndefinedAccesMode", "_CycleDetectAccesMode", ""}
VISIBILITIES = {"Beginner", "Expert", "Guru", "Invisible", "_UndefinedVisibility"}
SKIPPED_ENTRY = re.compile(r'[^\s:]+: "ERROR: Skipped Node/Feature"$')
# Escaped as YAML double-quoted text: no bare double quote, backslash or control character.
FAILED_VALUE = re.compile(r'"ERROR: Failed to dump feature(: (?:[^"\\\x00-\x1f\x7f]|\\.)*|\.)"$')
INTEGER = re.compile(r"-?(0|[1-9][0-9]*)$")
FIXED = re.compile(r"-?(0|[1-9][0-9]*)(\.[0-9]*[1-9])?$")
SCIENTIFIC = re.compile(r"-?[1-9](\.[0-9]*[1-9])?e[+-][0-9]{2,3}$")
SYMBOLICS = re.compile(r"\{([^,{}]+(, [^,{}]+)*)?\}$")
NAME_LINE = re.compile(r"(\S.*):$")


class FormatError(Exception):
    def __init__(self, index, reason):
        super().__init__(reason)
        self.index = index
        self.reason = reason


class FeatureFailed(Exception):
    """A feature block that ends with a key holding its error."""


def is_float_text(text):
    """Six significant digits, trailing zeros dropped, exponent form exactly where the
    general notation of a standard stream uses it (exponent below -4 or from 6 on)."""
    if text in ("inf", "-inf", "nan", "-nan"):
        return True
    if SCIENTIFIC.match(text):
        mantissa, exponent = text.split("e")
        digits = mantissa.lstrip("-").replace(".", "")
        return len(digits) <= 6 and not -4 <= int(exponent) < 6
    if FIXED.match(text):
        value = abs(float(text))
        digits = text.lstrip("-").replace(".", "").lstrip("0")
        if len(digits) > 6:
            return False
        return value == 0 or -4 <= math.floor(math.log10(value)) < 6
    return False


class DumpChecker:
    def __init__(self, lines):
        self.lines = lines
        self.i = 0

    def at_end(self):
        return self.i >= len(self.lines)

    def line(self):
        if self.at_end():
            raise FormatError(self.i, "unexpected end of the dump")
        return self.lines[self.i]

    def check(self):
        self.header()
        if self.at_end():
            return
        self.category(0, expected_name="Root")
        if not self.at_end():
            raise FormatError(self.i, "text after the Root category")

    def header(self):
        for expected in ("# nivraFeatureDumper", "# ============="):
            if self.line() != expected:
                raise FormatError(self.i, f"expected {expected!r}")
            self.i += 1
        position = 0
        while self.line() != "":
            match = re.match(r"# ([A-Za-z]+):  (.*)$", self.line())
            if not match or match.group(1) not in DEVICE_INFORMATION[position:]:
                raise FormatError(self.i, "expected a device information line or the empty line")
            position = DEVICE_INFORMATION.index(match.group(1)) + 1
            self.i += 1
        self.i += 1

    # ---- Lines inside blocks

    def skip_entry(self, depth):
        """True for the entry of a child at `depth` that could not be dumped."""
        if self.at_end():
            return False
        text = self.lines[self.i]
        return text.startswith(" " * depth) and SKIPPED_ENTRY.match(text[depth:]) is not None

    def key(self, depth, key, quoted, multiline=False, in_feature=False):
        """Reads one key line; returns its value. In a feature block, a key holding the
        error of its read ends the block (raises FeatureFailed)."""
        text = self.line()
        prefix = f"{' ' * depth}{key}: "
        if not text.startswith(prefix) or (quoted and not text.startswith(prefix + '"')):
            raise FormatError(self.i, f"expected the key {key} at indentation {depth}")
        if in_feature and FAILED_VALUE.match(text[len(prefix):]):
            self.i += 1
            raise FeatureFailed()
        rest = text[len(prefix) + (1 if quoted else 0):]
        self.i += 1
        if not quoted:
            return rest
        if not multiline:
            if not rest.endswith('"'):
                raise FormatError(self.i - 1, f"the value of {key} is not closed by a double quote")
            return rest[:-1]
        # Texts are not escaped, so a quote at the end of a line closes the value only when
        # what follows can follow a key line.
        parts = [rest]
        end = self.i - 1
        while True:
            if parts[-1].endswith('"') and self.may_follow_key(end + 1, depth):
                self.i = end + 1
                return "\n".join(parts)[:-1]
            end += 1
            if end >= len(self.lines):
                raise FormatError(self.i - 1, f"the value of {key} is not closed by a double quote")
            parts.append(self.lines[end])

    def may_follow_key(self, index, depth):
        """True when line `index` can follow a key line at `depth`: the end of the dump,
        another key line, the name line of a block, or the entry of a skipped child."""
        if index >= len(self.lines):
            return True
        text = self.lines[index]
        rest = text.lstrip(" ")
        indentation = len(text) - len(rest)
        if indentation > depth:
            return False
        if indentation == depth and re.match(r"[A-Za-z][A-Za-z0-9_]*: ", rest):
            return True
        return re.match(r"\S.*:$", rest) is not None or SKIPPED_ENTRY.match(rest) is not None

    # ---- Blocks

    def name_line(self, depth):
        text = self.line()
        if not text.startswith(" " * depth) or text[depth:depth + 1] == " ":
            raise FormatError(self.i, f"expected a block name at indentation {depth}")
        match = NAME_LINE.match(text[depth:])
        if not match:
            raise FormatError(self.i, "a block name line ends with a colon")
        self.i += 1
        return match.group(1)

    def peek_type(self):
        """The Type of the block whose name line is the current one, when it gets that far."""
        index = self.i + 3
        if index < len(self.lines):
            match = re.match(r'\s*Type: "(.*)"$', self.lines[index])
            if match:
                return match.group(1)
        return None

    def category(self, depth, expected_name=None):
        start = self.i
        name = self.name_line(depth)
        if expected_name is not None and name != expected_name:
            raise FormatError(start, f"expected the category {expected_name}")
        inner = depth + 2
        keys = {}
        for key in ("Name", "DisplayName", "Type", "AccessMode", "Visibility", "ToolTip", "Description"):
            keys[key] = self.key(inner, key, True, key in ("DisplayName", "ToolTip", "Description"))
        if keys["Name"] != name:
            raise FormatError(start + 1, f"Name {keys['Name']!r} differs from the block name {name!r}")
        if keys["Type"] != "ICategory":
            raise FormatError(start + 3, "a category's Type is ICategory")
        if keys["AccessMode"] not in ACCESS_MODES or keys["AccessMode"] == "NI":
            raise FormatError(start + 4, f"AccessMode {keys['AccessMode']!r} of a written category")
        if keys["Visibility"] not in VISIBILITIES:
            raise FormatError(start + 5, f"unknown Visibility {keys['Visibility']!r}")
        self.children(depth)

    def children(self, depth):
        child = depth + 2
        while not self.at_end():
            if self.skip_entry(child):
                self.i += 1
                continue
            text = self.lines[self.i]
            indentation = len(text) - len(text.lstrip(" "))
            if indentation != child or not text.endswith(":"):
                if indentation >= child:
                    raise FormatError(self.i, f"expected a child block at indentation {child}")
                return
            if self.peek_type() == "ICategory":
                self.category(child)
            else:
                self.feature(child)

    def feature(self, depth):
        start = self.i
        label = self.name_line(depth)
        inner = depth + 2

        def key(name, quoted, multiline=False):
            return self.key(inner, name, quoted, multiline, in_feature=True)

        try:
            name = key("Name", True)
            if label != name and not label.startswith(name + "_"):
                raise FormatError(start, f"block name {label!r} is not Name {name!r} or Name_<selectors>")
            key("DisplayName", True, True)
            kind = key("Type", True)
            if kind not in TYPES or kind == "ICategory":
                raise FormatError(self.i - 1, f"unknown feature Type {kind!r}")
            access = key("AccessMode", True)
            if access not in ACCESS_MODES:
                raise FormatError(self.i - 1, f"unknown AccessMode {access!r}")
            visibility = key("Visibility", True)
            if visibility not in VISIBILITIES:
                raise FormatError(self.i - 1, f"unknown Visibility {visibility!r}")
            if access in ("RO", "RW"):
                self.values(kind, key, inner)
            key("ToolTip", True, True)
            key("Description", True, True)
        except FeatureFailed:
            return

    def optional_key(self, depth, name):
        return not self.at_end() and self.lines[self.i].startswith(" " * depth + name + ": ")

    def values(self, kind, key, depth):
        def number(name, pattern_check, what):
            line = self.i
            value = key(name, False)
            if not pattern_check(value):
                raise FormatError(line, f"{name} {value!r} is no {what}")

        def is_integer(text):
            return INTEGER.match(text) is not None

        if kind == "IInteger":
            key("Value", False)
            for name in ("Min", "Max", "Inc"):
                number(name, is_integer, "signed decimal integer")
            if self.optional_key(depth, "Unit"):
                self.unit(key)
        elif kind == "IFloat":
            for name in ("Value", "Min", "Max"):
                number(name, is_float_text, "float in the stream's default format")
            if self.optional_key(depth, "Inc"):
                number("Inc", is_float_text, "float in the stream's default format")
            if self.optional_key(depth, "Unit"):
                self.unit(key)
        elif kind == "IEnumeration":
            key("Value", False)
            line = self.i
            symbolics = key("Symbolics", False)
            if not SYMBOLICS.match(symbolics):
                raise FormatError(line, f"Symbolics {symbolics!r} is not a list in braces")
        else:
            key("Value", False)

    def unit(self, key):
        line = self.i
        if key("Unit", True) == "":
            raise FormatError(line, "an empty unit has no Unit line")


def check_file(path):
    with open(path, "rb") as file:
        data = file.read()
    faults = []
    if b"\r" in data:
        faults.append((data[:data.index(b"\r")].count(b"\n") + 1, "carriage return"))
    if data and not data.endswith(b"\n"):
        faults.append((data.count(b"\n") + 1, "the last line does not end with a newline"))
    lines = data.decode("utf-8", errors="surrogateescape").split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    checker = DumpChecker(lines)
    try:
        checker.check()
    except FormatError as error:
        faults.append((error.index + 1, error.reason))
    for line, reason in faults:
        print(f"{path}:{line}: {reason}")
    return not faults


def dump_paths(arguments):
    """The dumps the arguments name, each folder standing for its *.yml files; None, with the
    fault printed, when a folder holds none."""
    paths = []
    for argument in arguments:
        if os.path.isdir(argument):
            found = sorted(glob.glob(os.path.join(argument, "*.yml")))
            if not found:
                print(f"{argument}: no dump in this folder")
                return None
            paths.extend(found)
        else:
            paths.append(argument)
    return paths


def main(argv):
    if len(argv) < 2:
        print(__doc__.splitlines()[2], file=sys.stderr)
        return 2
    paths = dump_paths(argv[1:])
    if paths is None:
        return 1
    results = [check_file(path) for path in paths]
    return 0 if all(results) else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
