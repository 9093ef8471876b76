#!/usr/bin/env python3
"""nivraFeatureDumper against a simulated camera that serves a document past the bounds every
GenApi reader shares: one element of 100,000 attributes, or 20 MB, plain and zipped. Through the
generic producer the consumer side's loader reads the camera's document, through the shipped
producer the producer's own reading does; each refuses it and the run fails at once instead of
parsing for minutes, saying which bound the document broke. The CPU each run took is printed. Network namespaces of the test's own
(169.254.x.x only); needs root, skips (77) without it.

usage: dumper_refuses_oversized_documents_test.py DUMPER PRODUCER CAMSIM NETNS_DIR
"""

import os
import re
import resource
import subprocess
import sys
import tempfile
import time
import unittest

DUMPER = PRODUCER = CAMSIM = NETNS_DIR = None
# A run that parsed such a document would take tens of seconds; every run ends well before this.
DEADLINE_SECONDS = 120
SUBNET = "169.254.77"
CAMERA_ADDRESS = SUBNET + ".2"


def run(command, **keywords):
    return subprocess.run(command, capture_output=True, text=True, timeout=DEADLINE_SECONDS, **keywords)


def document(body):
    return ('<?xml version="1.0" encoding="utf-8"?>\n<RegisterDescription ModelName="N1" VendorName="Korvel">\n'
            + body + '\n<Port Name="Device"/>\n</RegisterDescription>\n')


def many_attributes():
    return document('<Category Name="Root"' + "".join(f' a{i}=""' for i in range(100000)) + '/>')


def twenty_megabytes():
    return document("<!--" + " " * (20 << 20) + "-->")


class OversizedDocumentTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.prefix = f"ov{os.getpid()}"
        cls.work = tempfile.TemporaryDirectory(prefix="oversized-document-")
        up = run([os.path.join(NETNS_DIR, "netns-up"), cls.prefix, "1", SUBNET])
        if up.returncode != 0:
            cls.tearDownClass()
            raise RuntimeError("netns-up: " + up.stderr)
        cls.files = {}
        for name, text in (("attributes", many_attributes()), ("size", twenty_megabytes())):
            path = os.path.join(cls.work.name, name + ".xml")
            with open(path, "w") as file:
                file.write(text)
            cls.files[name] = path

    @classmethod
    def tearDownClass(cls):
        run([os.path.join(NETNS_DIR, "netns-down"), cls.prefix])
        cls.work.cleanup()

    def start_camera(self, document, zipped, nivra):
        """camsim serving the document, once it serves; the caller stops it."""
        ready = os.path.join(self.work.name, "ready")
        if os.path.exists(ready):
            os.remove(ready)
        command = ["ip", "netns", "exec", self.prefix + "c1", CAMSIM, "--bind-address", CAMERA_ADDRESS,
                   "--xml", self.files[document], "--ready-file", ready]
        command += ["--zip"] if zipped else []
        command += ["--camera", "nivra", "--identity", "nivra"] if nivra else []
        camsim = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 10
        while not os.path.exists(ready):
            if camsim.poll() is not None or time.monotonic() > deadline:
                self.stop_camera(camsim)
                self.fail("camsim did not start")
            time.sleep(0.02)
        return camsim

    @staticmethod
    def stop_camera(camsim):
        camsim.terminate()
        camsim.wait(timeout=DEADLINE_SECONDS)

    def dump(self, *arguments):
        """The run's result and the CPU seconds it took."""
        environment = dict(os.environ, GENICAM_GENTL64_PATH=os.path.dirname(PRODUCER))
        environment.pop("LD_LIBRARY_PATH", None)
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        result = run(["ip", "netns", "exec", self.prefix + "h", DUMPER, "--save", *arguments], cwd=self.work.name,
                     env=environment, stdin=subprocess.DEVNULL)
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        return result, (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)

    def test_each_reader_refuses_documents_past_the_bounds(self):
        # (document, zipped, shipped producer, the tool's last line on standard error: the
        # bound, and nothing after it). A URL past the size bound is refused before the
        # document is read.
        node_map_refused = re.escape("Error in OpenFirstCamera: Failed to create node map from device XML: ")
        device_refused = re.escape("Failed to open device: ")
        cases = [
            ("attributes", False, False,
             node_map_refused + re.escape("The GenApi document is refused: An element has more than 256 attributes.")),
            ("size", False, False,
             r"The XML file named by URL local:\S+ is too large: at most 0x1000000 bytes are accepted\."),
            ("size", True, False, node_map_refused + re.escape("The zipped document is larger than 16777216 bytes.")),
            ("attributes", False, True,
             device_refused + re.escape("Failed to parse GenApi XML file. An element has more than 256 attributes.")),
            ("size", False, True,
             device_refused + r"Device GenApi XML file is too large: 0x[0-9a-f]+ bytes, at most 0x1000000 accepted\."),
            ("size", True, True,
             device_refused + r"Device GenApi XML file is too large: its ZIP entry inflates to 0x[0-9a-f]+ bytes, "
                              r"at most 0x1000000 accepted\."),
        ]
        for name, zipped, shipped, last_line in cases:
            with self.subTest(document=name, zipped=zipped, shipped=shipped):
                camsim = self.start_camera(name, zipped, shipped)
                try:
                    result, cpu = self.dump(*([] if shipped else ["--use-gev-producer"]))
                finally:
                    self.stop_camera(camsim)
                print(f"{name}{' zipped' if zipped else ''} through the "
                      f"{'shipped' if shipped else 'generic'} producer: refused after {cpu:.2f} s of CPU",
                      file=sys.stderr)
                self.assertEqual(result.returncode, 2, result.stdout + result.stderr)
                self.assertRegex(result.stderr.splitlines()[-1] if result.stderr else "", "^" + last_line + "$")
                self.assertFalse(os.path.exists(os.path.join(self.work.name, "FeatureDump.yml")))


if __name__ == "__main__":
    if len(sys.argv) < 5:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    if os.geteuid() != 0:
        print("SKIP: network namespaces need root")
        sys.exit(77)
    DUMPER, PRODUCER, CAMSIM, NETNS_DIR = (os.path.abspath(path) for path in sys.argv[1:5])
    unittest.main(argv=sys.argv[:1] + sys.argv[5:])
