#!/usr/bin/env python3
"""The format checker accepts the forms a dump may take and refuses broken ones, so a
passing check of a real dump means something."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_dump_format  # noqa: E402

HEADER = "# nivraFeatureDumper\n# =============\n\n"
ROOT = ('Root:\n  Name: "Root"\n  DisplayName: "Root"\n  Type: "ICategory"\n  AccessMode: "RO"\n'
        '  Visibility: "Beginner"\n  ToolTip: ""\n  Description: ""\n')


def feature(label="F", name="F", kind="IInteger", access="RW", values="    Value: 1\n    Min: 0\n"
            "    Max: 9\n    Inc: 1\n", tool_tip=""):
    return (f'  {label}:\n    Name: "{name}"\n    DisplayName: "{name}"\n    Type: "{kind}"\n'
            f'    AccessMode: "{access}"\n    Visibility: "Beginner"\n{values}'
            f'    ToolTip: "{tool_tip}"\n    Description: ""\n')


GOOD = {
    "header alone": HEADER,
    "device information": "# nivraFeatureDumper\n# =============\n# DeviceVendorName:  Korvel\n"
                          "# DeviceID:  Nivra (1)\n\n" + ROOT,
    "integer": HEADER + ROOT + feature(),
    "integer with unit": HEADER + ROOT + feature(values="    Value: 0x10\n    Min: -5\n    Max: 9\n"
                                                        "    Inc: 1\n    Unit: \"mm\"\n"),
    "float forms": HEADER + ROOT + feature(kind="IFloat", values="    Value: 0.001\n    Min: -1.79769e+308\n"
                                                                 "    Max: 1e+06\n    Inc: 0.5\n"),
    "float without inc": HEADER + ROOT + feature(kind="IFloat", values="    Value: 36.5\n    Min: -inf\n"
                                                                       "    Max: inf\n    Unit: \"C\"\n"),
    "enumeration": HEADER + ROOT + feature(kind="IEnumeration", values="    Value: A\n    Symbolics: {A, B}\n"),
    "empty enumeration": HEADER + ROOT + feature(kind="IEnumeration", values="    Value: A\n    Symbolics: {}\n"),
    "write-only": HEADER + ROOT + feature(kind="ICommand", access="WO", values=""),
    "selectors": HEADER + ROOT + feature("F_S_a,T_0") + feature("F_S_a,T_1"),
    "multi-line tool tip": HEADER + ROOT + feature(tool_tip='say "hi"\nthen go'),
    "skipped entries": HEADER + ROOT + '  G: "ERROR: Skipped Node/Feature"\n' + feature() +
                       '  ERROR_2: "ERROR: Skipped Node/Feature"\n',
}
IDENTITY = ('  F:\n    Name: "F"\n    DisplayName: "F"\n    Type: "IInteger"\n    AccessMode: "RW"\n'
            '    Visibility: "Beginner"\n')
# A failed read leaves the lines before it and its key with the error.
GOOD["failed read"] = HEADER + ROOT + IDENTITY + (
    '    Value: "ERROR: Failed to dump feature: Register \\"A\\" at C:\\\\x\\nrefused."\n') + feature("G", "G")
GOOD["failed read of a quoted key"] = HEADER + ROOT + (
    '  F:\n    Name: "F"\n    DisplayName: "F"\n    Type: "IInteger"\n'
    '    AccessMode: "ERROR: Failed to dump feature."\n')
GOOD["failed optional key"] = HEADER + ROOT + IDENTITY + (
    '    Value: 1\n    Min: 0\n    Max: 9\n    Inc: 1\n    Unit: "ERROR: Failed to dump feature: no unit"\n')
# A category with one feature, then a child of the outer category that was skipped.
GOOD["nested category"] = HEADER + ROOT + (
    '  C:\n    Name: "C"\n    DisplayName: "C"\n    Type: "ICategory"\n    AccessMode: "RO"\n'
    '    Visibility: "Beginner"\n    ToolTip: ""\n    Description: ""\n'
    '    F:\n      Name: "F"\n      DisplayName: "F"\n      Type: "IBoolean"\n      AccessMode: "RW"\n'
    '      Visibility: "Beginner"\n      Value: 1\n      ToolTip: ""\n      Description: ""\n'
    '  D: "ERROR: Skipped Node/Feature"\n')

BAD = {
    "no header": ROOT,
    "header without empty line": "# nivraFeatureDumper\n# =============\n" + ROOT,
    "device information out of order": "# nivraFeatureDumper\n# =============\n# DeviceID:  x\n"
                                       "# DeviceVendorName:  y\n\n",
    "value lines of a write-only feature": HEADER + ROOT + feature(access="WO"),
    "integer without inc": HEADER + ROOT + feature(values="    Value: 1\n    Min: 0\n    Max: 9\n"),
    "float with trailing zeros": HEADER + ROOT + feature(kind="IFloat", values="    Value: 1.50\n    Min: 0\n"
                                                                              "    Max: 2\n"),
    "float with seven digits": HEADER + ROOT + feature(kind="IFloat", values="    Value: 1234567\n    Min: 0\n"
                                                                            "    Max: 2\n"),
    "fixed float that needs an exponent": HEADER + ROOT + feature(kind="IFloat", values="    Value: 1\n"
                                                                                       "    Min: 0.00001\n"
                                                                                       "    Max: 2\n"),
    "empty unit line": HEADER + ROOT + feature(values="    Value: 1\n    Min: 0\n    Max: 9\n    Inc: 1\n"
                                                      "    Unit: \"\"\n"),
    "symbolics without braces": HEADER + ROOT + feature(kind="IEnumeration", values="    Value: A\n"
                                                                                   "    Symbolics: A, B\n"),
    "wrong indentation": HEADER + ROOT + feature().replace("    Name:", "   Name:"),
    "name differs from the block": HEADER + ROOT + feature(label="G"),
    "unknown access mode": HEADER + ROOT + feature(access="XX"),
    "skip at the wrong depth": HEADER + ROOT + ' G: "ERROR: Skipped Node/Feature"\n',
    "skip at the category's depth": HEADER + ROOT + feature() + 'G: "ERROR: Skipped Node/Feature"\n',
    "error continuing a key line": HEADER + ROOT + IDENTITY +
                                   "    Value:     ERROR: Failed to dump feature: Reading failed.\n",
    "error on a line of its own": HEADER + ROOT + IDENTITY + "    ERROR: Failed to dump feature.\n",
    "error with a bare double quote": HEADER + ROOT + IDENTITY +
                                      '    Value: "ERROR: Failed to dump feature: "A" refused"\n',
    "lines after the error": HEADER + ROOT + IDENTITY + '    Value: "ERROR: Failed to dump feature."\n'
                                                        '    Min: 0\n',
    "skipped entry inside a feature": HEADER + ROOT + IDENTITY + '    G: "ERROR: Skipped Node/Feature"\n',
    "carriage return": (HEADER + ROOT).replace("\n", "\r\n"),
    "missing last newline": (HEADER + ROOT)[:-1],
    "key lines out of order": HEADER + ROOT.replace('  ToolTip: ""\n  Description: ""\n',
                                                    '  Description: ""\n  ToolTip: ""\n'),
}


class CheckerTest(unittest.TestCase):
    def run_checker(self, text):
        with tempfile.NamedTemporaryFile("wb", suffix=".yml", delete=False) as file:
            file.write(text.encode())
        try:
            with open(os.devnull, "w") as quiet:
                stdout = sys.stdout
                sys.stdout = quiet
                try:
                    return check_dump_format.main(["check", file.name])
                finally:
                    sys.stdout = stdout
        finally:
            os.unlink(file.name)

    def test_accepts_every_documented_form(self):
        for name, text in GOOD.items():
            with self.subTest(name):
                self.assertEqual(self.run_checker(text), 0, text)

    def test_refuses_broken_dumps(self):
        for name, text in BAD.items():
            with self.subTest(name):
                self.assertEqual(self.run_checker(text), 1, text)


if __name__ == "__main__":
    unittest.main()
