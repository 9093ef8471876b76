#!/usr/bin/env python3
"""nivraFeatureDumper through the shipped producer, found by GENICAM_GENTL64_PATH, against the
simulated Nivra camera in network namespaces of the test's own (169.254.x.x only).

What the dump must hold is worked out apart from the producer: the blocks from the host
device document (expected_dump_blocks.py), whose flags are read from the camera itself over
GVCP with camsim-client at the addresses of the camera's own document, which the test reads
from the camera's memory as a GenICam client does. Needs root; skips (77) without it.

usage: dumper_nivra_end_to_end_test.py DUMPER PRODUCER CAMSIM CAMSIM_CLIENT NETNS_DIR HOST_XML CHECKER
"""

import io
import os
import re
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import xml.etree.ElementTree as ElementTree
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_dump_yaml  # noqa: E402
import expected_dump_blocks  # noqa: E402

DUMPER = PRODUCER = CAMSIM = CAMSIM_CLIENT = NETNS_DIR = HOST_XML = CHECKER = None
# Every run must end well before this; one that waits on standard input or the camera would not.
DEADLINE_SECONDS = 120
SUBNET = "169.254.36"
CAMERA_ADDRESS = SUBNET + ".2"
URL_REGISTER = 0x200
URL_LENGTH = 512
MEMORY_CHUNK = 512
REGISTERS_PER_READ = 100

# Host registers the producer computes itself instead of forwarding them to the camera
# register of the same name (the payload controller's, and the model name of the host device
# port), and the camera registers it caches, which read as the camera's values (the height
# ones halved while the camera sends both of its planes, as it does from power-up).
PRODUCER_OWN_REGISTERS = frozenset("""
    ComponentSelector_pValue ComponentEnable_pValue ComponentEnable_pIsAvailable
    ComponentSelector_Intensity_pIsAvailable ComponentSelector_Range_pIsAvailable
    ComponentSelector_Confidence_pIsAvailable ComponentIDValue_pValue PixelFormat_pValue
    PixelFormat_Mono16_pIsAvailable PixelFormat_Coord3D_ABC32f_pIsAvailable PixelFormat_Coord3D_C16_pIsAvailable
    PixelFormat_Confidence16_pIsAvailable Scan3dOutputMode_pValue Scan3dOutputMode_UncalibratedC_pIsAvailable
    Scan3dOutputMode_CalibratedABC_Grid_pIsAvailable Scan3dOutputMode_CalibratedC_pIsAvailable
    Scan3dDistanceUnit_pValue Scan3dDistanceUnit_Millimeter_pIsAvailable Scan3dDistanceUnit_DeviceSpecific_pIsAvailable
    PayloadSize_pValue Scan3dCoordinateSelector_pValue Scan3dCoordinateSelector_CoordinateA_pIsAvailable
    Scan3dCoordinateSelector_CoordinateB_pIsAvailable Scan3dCoordinateSelector_CoordinateC_pIsAvailable
    Scan3dCoordinateScale_pValue Scan3dInvalidDataValue_pValue Scan3dAxisMin_pValue Scan3dAxisMax_pValue
    GenDCStreamingMode_pValue GenDCStreamingStatus_pValue TestPayloadFormatMode_pValue GammaCorrection_pValue
    GenDCDescriptor_pIsAvailable GenDCDescriptor_pLength GenDCFlowMappingTable_pIsAvailable GenDCFlowMappingTable_pLength
    DeviceModelName_pValue Scan3dCoordinateTransformSelector_pValue Scan3dTransformValue_pValue
""".split())
HALVED_CAMERA_REGISTERS = frozenset("Height_pValue Height_pMin Height_pMax Height_pInc HeightMax_pValue".split())
# What the producer's own flags read on a freshly opened camera: every component is available,
# and the default output mode (CalibratedABC_Grid) allows all three coordinates.
PRODUCER_OWN_FLAGS = {
    "ComponentSelector_Intensity_pIsAvailable": 1,
    "ComponentSelector_Range_pIsAvailable": 1,
    "ComponentSelector_Confidence_pIsAvailable": 1,
    "Scan3dCoordinateSelector_CoordinateA_pIsAvailable": 1,
    "Scan3dCoordinateSelector_CoordinateB_pIsAvailable": 1,
    "Scan3dCoordinateSelector_CoordinateC_pIsAvailable": 1,
}
NON_DECIMAL_REPRESENTATIONS = ("HexNumber", "IPV4Address", "MACAddress")
# The texts of limits nobody gave: a 64-bit integer's or a double's whole range, or infinity.
OPEN_LIMITS = ("-9223372036854775808", "9223372036854775807", "inf", "-inf")
FORMULA_CHARACTERS = re.compile(r"[0-9.+\-*/() ]*")


def run(command, **keywords):
    return subprocess.run(command, capture_output=True, text=True, timeout=DEADLINE_SECONDS, **keywords)


def children(element):
    return {expected_dump_blocks.local_name(child.tag): child.text.strip() for child in element
            if child.text is not None}


class Camera:
    """The simulated camera's registers over GVCP, read and written with camsim-client from the
    host namespace, and its own GenApi document."""

    def __init__(self, namespace):
        self.namespace = namespace
        self.registers = {}

    def client(self, *arguments):
        result = run(["ip", "netns", "exec", self.namespace, CAMSIM_CLIENT, *arguments])
        if result.returncode != 0:
            raise RuntimeError(f"camsim-client {' '.join(arguments)}: {result.stdout}{result.stderr}")
        return result.stdout

    def read_memory(self, address, count):
        data = bytearray()
        while len(data) < count:
            size = min(MEMORY_CHUNK, count - len(data))
            size += -size % 4
            data += bytes.fromhex(self.client("readmem", CAMERA_ADDRESS, hex(address + len(data)), str(size))
                                  .splitlines()[0])
        return bytes(data[:count])

    def read_words(self, addresses):
        words = {}
        for start in range(0, len(addresses), REGISTERS_PER_READ):
            batch = addresses[start:start + REGISTERS_PER_READ]
            for line in self.client("read", CAMERA_ADDRESS, *map(hex, batch)).splitlines():
                match = re.fullmatch(r"(0x[0-9A-F]+) = (0x[0-9A-F]+)", line)
                if match:
                    words[int(match[1], 16)] = int(match[2], 16)
        return words

    def load_document(self):
        url = self.read_memory(URL_REGISTER, URL_LENGTH).split(b"\0", 1)[0].decode()
        match = re.fullmatch(r"(?i)local:([^;]+);([0-9a-f]+);([0-9a-f]+)(\?.*)?", url)
        if not match:
            raise RuntimeError(f"unexpected document URL {url!r}")
        content = self.read_memory(int(match[2], 16), int(match[3], 16))
        if match[1].lower().endswith(".zip"):
            with zipfile.ZipFile(io.BytesIO(content)) as archive:
                content = archive.read(archive.namelist()[0])
        root = ElementTree.fromstring(content)
        self.document = root
        for element in root.iter():
            kind = expected_dump_blocks.local_name(element.tag)
            if kind in ("IntReg", "FloatReg") and element.get("Name"):
                fields = children(element)
                self.registers[element.get("Name")] = (kind, int(fields["Address"], 0), int(fields["Length"]),
                                                       fields.get("Endianess", "LittleEndian"),
                                                       fields.get("Sign", "Unsigned"))

    def node_value(self, name):
        """A flag or limit of the camera's own document, from the camera."""
        element = expected_dump_blocks.Document(self.document).nodes[name]
        fields = children(element)
        kind = expected_dump_blocks.local_name(element.tag)
        if kind in ("IntReg", "FloatReg"):
            return self.values([name])[name]
        if "Value" in fields:
            return int(fields["Value"], 0)
        return self.node_value(fields["pValue"])

    def values(self, names):
        """The camera's values of registers of its document, by name."""
        layouts = {name: self.registers[name] for name in names}
        addresses = sorted({address + offset for _, address, length, _, _ in layouts.values()
                            for offset in range(0, length, 4)})
        words = self.read_words(addresses)
        values = {}
        for name, (kind, address, length, endianness, sign) in layouts.items():
            data = b"".join(struct.pack(">I", words[address + offset]) for offset in range(0, length, 4))
            order = "<" if endianness == "LittleEndian" else ">"
            if kind == "FloatReg":
                values[name] = struct.unpack(order + ("f" if length == 4 else "d"), data)[0]
            else:
                values[name] = int.from_bytes(data, "little" if order == "<" else "big", signed=sign == "Signed")
        return values

    def write(self, name, value):
        kind, address, length, endianness, _ = self.registers[name]
        assert kind == "IntReg" and length == 4, name
        data = value.to_bytes(4, "little" if endianness == "LittleEndian" else "big")
        self.client("write", CAMERA_ADDRESS, f"{hex(address)}={hex(int.from_bytes(data, 'big'))}")


def parse_dump(text):
    """Blocks of a dump: name line text -> {key: value} of the block's own key lines."""
    lines = text.split("\n")
    blocks = {}
    for index, line in enumerate(lines[:-1]):
        match = re.fullmatch(r"( *)([^ ]+):", line)
        if not match or not lines[index + 1].startswith(match[1] + "  Name: \""):
            continue
        keys = {}
        for key_line in lines[index + 1:]:
            key_match = re.fullmatch(re.escape(match[1]) + r"  ([A-Za-z]+): (.*)", key_line)
            if not key_match:
                break
            keys[key_match[1]] = key_match[2]
        if match[2] in blocks:
            raise AssertionError(f"block {match[2]} twice in the dump")
        blocks[match[2]] = keys
    return blocks


def entry(tree, name):
    """The value of the first entry of that name in a dump read as YAML, depth first."""
    for key, value in tree.items():
        if key == name:
            return value
        if isinstance(value, dict):
            found = entry(value, name)
            if found is not None:
                return found
    return None


class NivraDumpTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.prefix = f"fd{os.getpid()}"
        cls.work = tempfile.TemporaryDirectory(prefix="nivra-dump-")
        up = run([os.path.join(NETNS_DIR, "netns-up"), cls.prefix, "1", SUBNET])
        if up.returncode != 0:
            cls.tearDownClass()
            raise RuntimeError("netns-up: " + up.stderr)
        ready = os.path.join(cls.work.name, "ready")
        cls.camsim = subprocess.Popen(
            ["ip", "netns", "exec", cls.prefix + "c1", CAMSIM, "--bind-address", CAMERA_ADDRESS, "--camera", "nivra",
             "--identity", "nivra", "--zip", "--ready-file", ready, "--control-socket", cls.control_path(),
             "--log", cls.log_path()],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 10
        while not os.path.exists(ready):
            if cls.camsim.poll() is not None or time.monotonic() > deadline:
                cls.tearDownClass()
                raise RuntimeError("camsim did not start")
            time.sleep(0.02)
        cls.camera = Camera(cls.prefix + "h")
        cls.camera.load_document()
        cls.host = ElementTree.parse(HOST_XML).getroot()
        cls.host_document = expected_dump_blocks.Document(cls.host)

    @classmethod
    def control_path(cls):
        return os.path.join(cls.work.name, "control")

    @classmethod
    def log_path(cls):
        return os.path.join(cls.work.name, "requests.log")

    def control(self, *words):
        result = run([CAMSIM_CLIENT, "control", self.control_path(), *words])
        self.assertEqual(result.stdout.strip(), "ok", result.stderr)

    @classmethod
    def tearDownClass(cls):
        camsim = getattr(cls, "camsim", None)
        if camsim is not None:
            camsim.terminate()
            camsim.wait(timeout=DEADLINE_SECONDS)
        run([os.path.join(NETNS_DIR, "netns-down"), cls.prefix])
        cls.work.cleanup()

    def dump(self, *arguments, stdin=subprocess.DEVNULL):
        environment = dict(os.environ, GENICAM_GENTL64_PATH=os.path.dirname(PRODUCER))
        environment.pop("LD_LIBRARY_PATH", None)
        return subprocess.run(["ip", "netns", "exec", self.prefix + "h", DUMPER, *arguments], cwd=self.work.name,
                              env=environment, stdin=stdin, capture_output=True, timeout=DEADLINE_SECONDS)

    def saved_dump(self, name):
        result = self.dump("--save", "--file", name)
        self.assertEqual(result.returncode, 0, result.stderr.decode(errors="replace"))
        self.assertIn(b"File is written and closed.\n", result.stdout)
        # Nothing went wrong on the way: no failed selector restore, no failed close.
        self.assertEqual(result.stderr, b"")
        with open(os.path.join(self.work.name, name), "rb") as file:
            return file.read()

    def node_value(self, name):
        """A flag or limit of the host document as the producer will answer it: its own value,
        or the camera register of the same name."""
        if name in PRODUCER_OWN_FLAGS:
            return PRODUCER_OWN_FLAGS[name]
        element = self.host_document.nodes[name]
        fields = children(element)
        kind = expected_dump_blocks.local_name(element.tag)
        if kind in ("Integer", "IntSwissKnife") and "Value" in fields:
            return int(fields["Value"], 0)
        self.assertIn(kind, ("IntReg",), f"{name}: no value of a {kind}")
        self.assertNotIn(name, PRODUCER_OWN_REGISTERS)
        return self.camera.values([name])[name]

    def camera_register(self, register):
        """Whether a host register reads the camera register of its name (directly or cached)."""
        return (register is not None and register not in PRODUCER_OWN_REGISTERS and register in self.camera.registers
                and expected_dump_blocks.local_name(self.host_document.nodes[register].tag) in ("IntReg", "FloatReg"))

    def forwarded_register(self, feature):
        """The camera register a feature's value reads through the producer, or None."""
        fields = children(self.host_document.nodes[feature])
        register = fields.get("pValue")
        if not self.camera_register(register) or fields.get("Representation") in NON_DECIMAL_REPRESENTATIONS:
            return None
        return register

    def expected_lines(self, feature, keys):
        """(key, camera register) of the value lines of a feature that the camera's registers give."""
        lines = []
        register = self.forwarded_register(feature)
        if register is not None and "Value" in keys:
            lines.append(("Value", register))
        if keys["Type"] == '"IInteger"':
            fields = children(self.host_document.nodes[feature])
            for key in ("Min", "Max", "Inc"):
                if self.camera_register(fields.get("p" + key)) and key in keys:
                    lines.append((key, fields["p" + key]))
        return lines

    def value_node(self, feature):
        """The host document's element a feature's value comes from, following pValue."""
        element = self.host_document.nodes[feature]
        while children(element).get("pValue") in self.host_document.nodes:
            element = self.host_document.nodes[children(element)["pValue"]]
        return element

    def composed(self, feature):
        """Whether a feature's value is a formula over several registers (a 64-bit timestamp or
        clock ID of two 32-bit halves): such a value spans the whole 64-bit range."""
        element = self.host_document.nodes[feature]
        while True:
            if expected_dump_blocks.local_name(element.tag) == "IntSwissKnife":
                return True
            target = children(element).get("pValue")
            if target not in self.host_document.nodes:
                return False
            element = self.host_document.nodes[target]

    def expected_limits(self, feature, keys):
        """(key, expected text, where it comes from) of the limit lines the camera's registers give
        that expected_lines does not cover: an integer's range from the width and sign of the
        camera register it shows, a float's through its converter from the camera's limit
        registers of the value it converts."""
        fields = children(self.host_document.nodes[feature])
        lines = []
        if keys["Type"] == '"IInteger"':
            register = fields.get("pValue")
            if not self.camera_register(register) or any(k in fields for k in ("Min", "pMin", "Max", "pMax")):
                return lines
            _, _, length, _, sign = self.camera.registers[register]
            bits = 8 * length
            low, high = (-(1 << (bits - 1)), (1 << (bits - 1)) - 1) if sign == "Signed" else (0, (1 << bits) - 1)
            lines += [("Min", str(low), register), ("Max", str(high), register)]
        elif keys["Type"] == '"IFloat"':
            converter = self.host_document.nodes.get(fields.get("pValue"))
            if converter is None or expected_dump_blocks.local_name(converter.tag) != "Converter":
                return lines
            formula = children(converter)["FormulaFrom"]
            raw = children(self.host_document.nodes[children(converter)["pValue"]])
            registers = [raw.get("pMin"), raw.get("pMax")]
            if not all(map(self.camera_register, registers)) or not FORMULA_CHARACTERS.fullmatch(formula.replace("TO", "")):
                return lines
            values = self.camera.values(registers)
            ends = sorted(eval(formula.replace("TO", repr(float(values[r]))), {"__builtins__": {}}) for r in registers)
            lines += [("Min", "%g" % ends[0], registers[0]), ("Max", "%g" % ends[1], registers[1])]
        return lines

    def camera_selectors(self):
        """Enumeration selectors the camera holds, each with a setting to start the dump from."""
        found = {}
        for name in {selector for names in self.host_document.selectors_of.values() for selector in names}:
            element = self.host_document.nodes[name]
            register = self.forwarded_register(name)
            if expected_dump_blocks.local_name(element.tag) != "Enumeration" or register is None:
                continue
            entries = [entry for entry in element if expected_dump_blocks.local_name(entry.tag) == "EnumEntry"
                       and expected_dump_blocks.flag(entry, self.node_value)]
            if len(entries) > 1:
                # Neither the walk's last setting nor, where there are more than two, its first.
                entry = entries[len(entries) // 2] if len(entries) > 2 else entries[0]
                found[register] = (name, entry.get("Name"), int(children(entry)["Value"], 0))
        return found

    def expected_value(self, feature, register_value):
        element = self.host_document.nodes[feature]
        kind = expected_dump_blocks.local_name(element.tag)
        if kind == "Float":
            return "%g" % register_value
        if kind == "Boolean":
            on = int(children(element).get("OnValue", "1"), 0)
            return "1" if register_value == on else "0"
        if kind == "Enumeration":
            for entry in element:
                if expected_dump_blocks.local_name(entry.tag) == "EnumEntry" and \
                        int(children(entry)["Value"], 0) == register_value:
                    return entry.get("Name")
            return None
        return str(register_value)

    def test_dump_of_the_simulated_camera(self):
        # Selectors the camera holds start on a setting their walk does not end on, so that a
        # dump that left them where it stopped shows.
        selectors = self.camera_selectors()
        self.assertTrue(selectors)
        for register, (_, _, value) in selectors.items():
            self.camera.write(register, value)

        first = self.saved_dump("first.yml")
        checked = run([sys.executable, CHECKER, os.path.join(self.work.name, "first.yml")])
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)
        check_dump_yaml.load(os.path.join(self.work.name, "first.yml"))
        text = first.decode()
        self.assertEqual([line for line in text.split("\n") if "ERROR" in line], [])
        blocks = parse_dump(text)

        with self.subTest("blocks"):
            expected = expected_dump_blocks.expected_blocks(self.host, self.node_value)
            self.assertEqual(sorted(set(blocks) - set(expected)), [], "blocks the document does not give")
            self.assertEqual(sorted(set(expected) - set(blocks)), [], "blocks missing from the dump")
            self.assertEqual(list(blocks), expected, "block order")

        with self.subTest("selectors unchanged"):
            after = self.camera.values(list(selectors))
            self.assertEqual(after, {register: value for register, (_, _, value) in selectors.items()})
            for register, (name, entry, _) in selectors.items():
                self.assertEqual(blocks[name]["Value"], entry, name)

        with self.subTest("values match the camera's registers"):
            sample = {}
            for name, keys in blocks.items():
                feature = keys["Name"].strip('"')
                if name == feature and keys["Type"] != '"ICategory"':
                    sample[feature] = self.expected_lines(feature, keys)
            values = self.camera.values(sorted({register for lines in sample.values() for _, register in lines}))
            values.update({name: value // 2 for name, value in values.items() if name in HALVED_CAMERA_REGISTERS})
            kinds = set()
            for feature, lines in sorted(sample.items()):
                for key, register in lines:
                    kinds.add((blocks[feature]["Type"], key))
                    expected = self.expected_value(feature, values[register]) if key == "Value" else str(values[register])
                    self.assertEqual(blocks[feature][key], expected, f"{feature} {key} ({register})")
            self.assertLessEqual({('"IInteger"', "Value"), ('"IFloat"', "Value"), ('"IEnumeration"', "Value"),
                                  ('"IBoolean"', "Value"), ('"IInteger"', "Min"), ('"IInteger"', "Max"),
                                  ('"IInteger"', "Inc")}, kinds)
            print(f"{sum(map(len, sample.values()))} value lines compared with the camera's registers; "
                  "selectors moved before the dump: " + ", ".join(name for name, _, _ in selectors.values()),
                  file=sys.stderr)

        with self.subTest("limits are the camera's"):
            checked = 0
            for name, keys in blocks.items():
                feature = keys["Name"].strip('"')
                for key in ("Min", "Max", "Inc"):
                    if keys.get(key) in OPEN_LIMITS and not self.composed(feature):
                        self.fail(f"{name} {key}: {keys[key]}, a limit nobody gave")
                if name != feature:
                    continue
                for key, expected, source in self.expected_limits(feature, keys):
                    self.assertEqual(keys.get(key), expected, f"{feature} {key} ({source})")
                    checked += 1
            self.assertNotIn("inf", [value for keys in blocks.values() for value in keys.values()])
            self.assertGreater(checked, 20)
            print(f"{checked} further limit lines compared with the camera's registers", file=sys.stderr)

        with self.subTest("a second dump is byte-identical"):
            second = self.saved_dump("second.yml")
            differing = [(a, b) for a, b in zip(first.split(b"\n"), second.split(b"\n")) if a != b][:1]
            self.assertTrue(second == first, f"first difference: {differing}, lengths {len(first)}, {len(second)}")

    def test_generic_producer_dumps_the_cameras_own_document(self):
        # ProducerGeneric.cti, found on the program's own library path where the build puts it,
        # not in the shipped producer's folder: the plain GigE Vision modules serve the camera's
        # own document, not the host's.
        result = self.dump("--use-gev-producer", "--save", "--file", "generic.yml")
        self.assertEqual(result.returncode, 0, result.stderr.decode(errors="replace"))
        self.assertNotIn(b"Press Enter", result.stdout)
        path = os.path.join(self.work.name, "generic.yml")
        checked = run([sys.executable, CHECKER, path])
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)
        with open(path, "rb") as file:
            text = file.read().decode()
        self.assertEqual([line for line in text.split("\n") if "ERROR" in line], [])
        blocks = parse_dump(text)
        expected = expected_dump_blocks.expected_blocks(self.camera.document, self.camera.node_value)
        self.assertEqual(list(blocks), expected)
        self.assertIn("IntensityScaling", blocks, "a feature only the camera's document has")
        self.assertNotEqual(expected, expected_dump_blocks.expected_blocks(self.host, self.node_value))

    def test_dump_that_fills_the_file_system_midway_leaves_the_earlier_file_as_it_was(self):
        # A file system of eight pages, one of them taken by the earlier dump: the new dump, some
        # sixty kilobytes, runs out of room part of the way through. The mount lives in a mount
        # namespace of its own, so it goes with the run.
        earlier = b"# an earlier dump\n" * 100
        with open(os.path.join(self.work.name, "earlier.yml"), "wb") as file:
            file.write(earlier)
        small = tempfile.mkdtemp(dir=self.work.name)
        script = ('mount -t tmpfs -o size=32k tmpfs "$1" && cp "$2/earlier.yml" "$1/FeatureDump.yml" && cd "$1" && '
                  '{ "$3" --save; echo $? >"$2/status"; cp FeatureDump.yml "$2/after.yml"; ls -A >"$2/listing"; }')
        environment = dict(os.environ, GENICAM_GENTL64_PATH=os.path.dirname(PRODUCER))
        environment.pop("LD_LIBRARY_PATH", None)
        result = run(["ip", "netns", "exec", self.prefix + "h", "unshare", "--mount", "--propagation", "private",
                      "sh", "-c", script, "sh", small, self.work.name, DUMPER], env=environment,
                     stdin=subprocess.DEVNULL)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(os.path.join(self.work.name, "status")) as file:
            self.assertEqual(file.read(), "2\n", result.stderr)
        self.assertIn("Failed to dump features: Cannot write the file 'FeatureDump.yml': No space left on device",
                      result.stderr)
        with open(os.path.join(self.work.name, "after.yml"), "rb") as file:
            self.assertEqual(file.read(), earlier)
        with open(os.path.join(self.work.name, "listing")) as file:
            self.assertEqual(file.read(), "FeatureDump.yml\n", "no partial file left behind")

    def test_dump_waits_out_an_answer_slower_than_the_heartbeat_time_out(self):
        # The camera answers DepthMin with PENDING_ACK, later than its heartbeat time-out (the
        # producer's default of 3000 ms), during which no heartbeat can go out: every feature
        # is still dumped, and the camera is kept.
        depth_min = hex(self.camera.registers["DepthMin_pValue"][1])
        self.control("slow", depth_min, "3500")
        try:
            result = self.dump("--save", "--file", "slow.yml")
        finally:
            self.control("slow", depth_min, "0")
        self.assertEqual(result.returncode, 0, result.stderr.decode(errors="replace"))
        self.assertEqual(result.stderr, b"")
        with open(os.path.join(self.work.name, "slow.yml"), "rb") as file:
            text = file.read().decode()
        self.assertEqual([line for line in text.split("\n") if "ERROR" in line], [])
        self.assertNotIn("No Error", text)
        self.assertEqual(list(parse_dump(text)), expected_dump_blocks.expected_blocks(self.host, self.node_value))
        with open(self.log_path()) as file:
            log = file.read().split("\n")
        self.assertTrue([line for line in log if f"addr={depth_min.upper().replace('0X', '0x')} " in line
                         and "pending=3500" in line], "DepthMin was not answered late")
        self.assertEqual([line for line in log if "released after heartbeat time-out" in line], [])

    def refused_dump(self, faults, *arguments):
        """A dump made while the camera answers registers with the faults given, each a (fault
        command, the command that takes it back); the faults end with it."""
        for fault, _ in faults:
            self.control(*fault.split())
        try:
            return self.dump(*arguments)
        finally:
            for _, undo in faults:
                self.control(*undo.split())

    def dump_text_of_kept_session(self, result, name):
        """The text of a dump the tool wrote whole, as YAML, having ended well and never given
        the camera up."""
        self.assertEqual(result.returncode, 0, result.stdout.decode(errors="replace")[-500:] +
                         result.stderr.decode(errors="replace"))
        self.assertIn(b"File is written and closed.\n", result.stdout)
        # The producer traces each refusal on standard error; none of it is a lost camera.
        self.assertNotIn(b"lost", result.stderr)
        with open(self.log_path()) as file:
            self.assertNotIn("released after heartbeat time-out", file.read())
        path = os.path.join(self.work.name, name)
        checked = run([sys.executable, CHECKER, path])
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)
        with open(path, "rb") as file:
            text = file.read().decode()
        self.assertNotIn("removed", text)
        return text

    def test_registers_the_camera_refuses_cost_their_features_alone(self):
        # Firmware answers registers it lacks or will not serve with an error status, or with a
        # PENDING_ACK that lacks its time to completion, the heartbeat meanwhile answered as
        # ever: one register per answer, in one dump. Each refused feature's value is its error,
        # naming the GenTL code and the camera's answer (INVALID_ADDRESS too: the register is in
        # the camera's document, so it has no stand-in), the region features whose registers
        # the producer keeps copies of alike; a refused selector also costs the
        # features it selects, which cannot be walked and are entries holding the skip error.
        # The dump reads as YAML, the rest of it is written, the tool ends well and says how
        # many features failed, and the session lives on (no removed camera, control kept
        # until the tool gives it back).
        malformed = ("the camera sent a malformed answer: An unexpected response was encountered for the initiated "
                     "transaction.")
        refusals = [  # feature, GVCP status (None: a PENDING_ACK without its payload), the answer, the GenTL code
            ("DepthMin", "0x8001", "the camera answered NOT_IMPLEMENTED (0x8001)", -1003),
            ("DepthMax", "0x8002", "the camera answered INVALID_PARAMETER (0x8002)", -1009),
            ("ConfidenceThreshold", "0x8003", "the camera answered INVALID_ADDRESS (0x8003)", -1015),
            ("OutlierRemovalThreshold", "0x8004", "the camera answered WRITE_PROTECT (0x8004)", -1005),
            ("AmbiguityFilterThreshold", "0x8005", "the camera answered BAD_ALIGNMENT (0x8005)", -1009),
            ("OutlierRemovalTolerance", "0x8006", "the camera answered ACCESS_DENIED (0x8006)", -1005),
            ("MultiCameraChannel", "0x8007", "the camera answered BUSY (0x8007)", -1022),
            ("KvlCenterX", "0x800F", "the camera answered WRONG_CONFIG (0x800F)", -1001),
            ("KvlCenterY", "0x8FFF", "the camera answered ERROR (0x8FFF)", -1001),
            ("WebServerEnable", None, malformed, -1001),
            ("DeviceTemperatureSelector", "0x8006", "the camera answered ACCESS_DENIED (0x8006)", -1005),
            ("Width", "0x8003", "the camera answered INVALID_ADDRESS (0x8003)", -1015),
            ("Height", "0x8001", "the camera answered NOT_IMPLEMENTED (0x8001)", -1003),
            ("OffsetX", "0x8007", "the camera answered BUSY (0x8007)", -1022),
            ("OffsetY", None, malformed, -1001),
        ]
        selected = [feature for feature, selectors in self.host_document.selectors_of.items()
                    if "DeviceTemperatureSelector" in selectors]
        self.assertIn("DeviceTemperature", selected)
        faults = []
        expected = {}
        for feature, status, answer, code in refusals:
            register = self.forwarded_register(feature)
            self.assertIsNotNone(register, feature)
            address = hex(self.camera.registers[register][1])
            host = int(children(self.host_document.nodes[feature + "_pValue"])["Address"], 0)
            if status is None:
                faults.append((f"short-pending {address} on", f"short-pending {address} off"))
            else:
                faults.append((f"refuse {address} {status}", f"refuse {address} 0"))
            expected[feature] = (f"ERROR: Failed to dump feature: Unable to read 4 bytes from address {host:#x}: "
                                 f"Failed to read register {address} from device. Error code={code}: {answer}")
        result = self.refused_dump(faults, "--save", "--file", "refused.yml")
        text = self.dump_text_of_kept_session(result, "refused.yml")
        failures = len(refusals) + len(selected)
        self.assertTrue(result.stderr.endswith(
            f"Failed to dump {failures} features: their entries in the dump hold the error.\n".encode()),
            result.stderr.decode(errors="replace")[-500:])
        rest = [block for block in expected_dump_blocks.expected_blocks(self.host, self.node_value)
                if not any(block.startswith(feature + "_") for feature in selected)]
        self.assertEqual(list(parse_dump(text)), rest, "the rest of the dump")
        tree = check_dump_yaml.load(os.path.join(self.work.name, "refused.yml"))
        for feature, failure in expected.items():
            with self.subTest(feature):
                self.assertEqual(entry(tree, feature)["Value"], failure)
        for feature in selected:
            with self.subTest(feature):
                self.assertEqual(entry(tree, feature), "ERROR: Skipped Node/Feature")
        errors = [line for line in text.split("\n") if "ERROR" in line]
        self.assertEqual(len(errors), failures, "\n".join(errors))

    def test_generic_producer_dump_reports_refused_registers_and_goes_on(self):
        # The generic producer hands the camera's answer on to the tool as the shipped one does,
        # naming the register and the GenTL code: its registers refused, or answered with a
        # PENDING_ACK without its payload, cost their features alone, and the dump of the
        # camera's own document goes on to its end.
        malformed = ("the camera sent a malformed answer: An unexpected response was encountered for the initiated "
                     "transaction.")
        refusals = [  # the camera's register, GVCP status (None: a malformed PENDING_ACK), the answer, the GenTL code
            ("DepthMin_pValue", "0x8001", "the camera answered NOT_IMPLEMENTED (0x8001)", -1003),
            ("DepthMax_pValue", "0x800F", "the camera answered WRONG_CONFIG (0x800F)", -1001),
            ("ConfidenceThreshold_pValue", None, malformed, -1001),
        ]
        faults = []
        expected = []
        for register, status, answer, code in refusals:
            address = self.camera.registers[register][1]
            if status is None:
                faults.append((f"short-pending {address:#x} on", f"short-pending {address:#x} off"))
            else:
                faults.append((f"refuse {address:#x} {status}", f"refuse {address:#x} 0"))
            expected.append(f"Unable to read 4 bytes from address {address:#x}: Failed to read register {address:#x} "
                            f"from device. Error code={code}: {answer}")
        result = self.refused_dump(faults, "--use-gev-producer", "--save", "--file", "generic-refused.yml")
        text = self.dump_text_of_kept_session(result, "generic-refused.yml")
        for failure in expected:
            with self.subTest(failure):
                self.assertIn(failure, text)
        for name in expected_dump_blocks.expected_blocks(self.camera.document, self.camera.node_value):
            self.assertIn(name, text, "the rest of the dump")

    def test_dump_to_standard_output_ends_at_the_end_of_input(self):
        result = self.dump()
        self.assertEqual(result.returncode, 0, result.stderr.decode(errors="replace"))
        self.assertTrue(result.stdout.startswith(b"# nivraFeatureDumper\n"))
        self.assertTrue(result.stdout.endswith(b"\n\nPress Enter to exit.\n"))


if __name__ == "__main__":
    if len(sys.argv) < 8:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    if os.geteuid() != 0:
        print("SKIP: network namespaces need root")
        sys.exit(77)
    DUMPER, PRODUCER, CAMSIM, CAMSIM_CLIENT, NETNS_DIR, HOST_XML, CHECKER = (
        os.path.abspath(path) for path in sys.argv[1:8])
    unittest.main(argv=sys.argv[:1] + sys.argv[8:])
