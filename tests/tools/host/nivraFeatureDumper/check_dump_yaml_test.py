#!/usr/bin/env python3
"""The YAML check refuses what a strict YAML reader refuses, a key given twice among them,
so a dump that passes it reads anywhere."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_dump_yaml  # noqa: E402

HEADER = "# nivraFeatureDumper\n# =============\n\n"
ROOT = 'Root:\n  Name: "Root"\n  F:\n    Name: "F"\n'

CASES = [
    # (name, text, reads as YAML)
    ("header alone", HEADER, True),
    ("error as a quoted value", HEADER + ROOT + '    Value: "ERROR: Failed to dump feature: a: b \\"c\\""\n', True),
    ("skipped entries", HEADER + ROOT + '  G: "ERROR: Skipped Node/Feature"\n  ERROR: "ERROR: Skipped Node/Feature"\n',
     True),
    ("error continuing a key line", HEADER + ROOT + "    Value:     ERROR: Failed to dump feature: a: b\n", False),
    ("skip line at the category's depth", HEADER + ROOT + "ERROR: Skipped Node/Feature\n  G:\n    Name: \"G\"\n",
     False),
    ("a key twice", HEADER + ROOT + '  F: "ERROR: Skipped Node/Feature"\n', False),
]


class YamlCheckTest(unittest.TestCase):
    def test_reads_what_yaml_allows_and_refuses_the_rest(self):
        with tempfile.TemporaryDirectory() as folder:
            for name, text, good in CASES:
                with self.subTest(name):
                    path = os.path.join(folder, "dump.yml")
                    with open(path, "w") as file:
                        file.write(text)
                    with open(os.devnull, "w") as quiet:
                        stdout, sys.stdout = sys.stdout, quiet
                        try:
                            status = check_dump_yaml.main(["check", path])
                        finally:
                            sys.stdout = stdout
                    self.assertEqual(status, 0 if good else 1, text)

    def test_leaves_out_the_files_named(self):
        with tempfile.TemporaryDirectory() as folder:
            with open(os.path.join(folder, "Unescaped.yml"), "w") as file:
                file.write(HEADER + "Root:\n  ToolTip: \"say \"hi\"\"\n")
            with open(os.devnull, "w") as quiet:
                stdout, sys.stdout = sys.stdout, quiet
                try:
                    self.assertEqual(check_dump_yaml.main(["check", folder]), 1)
                    self.assertEqual(check_dump_yaml.main(["check", "--except", "Unescaped", folder]), 0)
                finally:
                    sys.stdout = stdout


if __name__ == "__main__":
    unittest.main()
