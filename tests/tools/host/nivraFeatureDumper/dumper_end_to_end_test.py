#!/usr/bin/env python3
"""nivraFeatureDumper as a user runs it, against the test producer (ProducerTest.cti, which
serves a remote-device GenApi document). The producer is offered under the two names the
program loads where it finds them: as the shipped producer in a folder of
GENICAM_GENTL64_PATH, and as the generic producer on the program's own library path, in
the layout the build gives it (bin/ for the program, lib/genicam/gentl/ for the producer).

usage: dumper_end_to_end_test.py DUMPER TEST_PRODUCER CHECKER
"""

import os
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

DUMPER, TEST_PRODUCER, CHECKER = (None, None, None)
# Every run must end by itself well before this; a run that waits on standard input would not.
DEADLINE_SECONDS = 60


class DumperTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # A copy of the program: its library path is taken from the folder the file itself
        # lies in, and the build's own folder holds the real generic producer.
        cls.tree = tempfile.TemporaryDirectory(prefix="nivra-dumper-tree-")
        programs = os.path.join(cls.tree.name, "bin")
        generic = os.path.join(cls.tree.name, "lib", "genicam", "gentl")
        os.makedirs(programs)
        os.makedirs(generic)
        cls.dumper = shutil.copy2(DUMPER, programs)
        os.symlink(TEST_PRODUCER, os.path.join(generic, "ProducerGeneric.cti"))

    @classmethod
    def tearDownClass(cls):
        cls.tree.cleanup()

    def setUp(self):
        self.folder = tempfile.TemporaryDirectory(prefix="nivra-dumper-")
        self.addCleanup(self.folder.cleanup)
        self.producers = os.path.join(self.folder.name, "producers")
        os.mkdir(self.producers)
        os.symlink(TEST_PRODUCER, os.path.join(self.producers, "ProducerKorvelNivraVeldo.cti"))
        self.work = os.path.join(self.folder.name, "work")
        os.mkdir(self.work)

    def environment(self, devices="Korvel|Nivra-Q4|B7;Korvel|Nivra-Q4|A3", producers=None):
        environment = dict(os.environ)
        environment["GENICAM_GENTL64_PATH"] = self.producers if producers is None else producers
        environment["NIVRA_TEST_DEVICES"] = devices
        environment.pop("LD_LIBRARY_PATH", None)
        return environment

    def run_dumper(self, *arguments, devices="Korvel|Nivra-Q4|B7;Korvel|Nivra-Q4|A3", producers=None,
                   stdin=subprocess.DEVNULL, **keywords):
        return subprocess.run([self.dumper, *arguments], cwd=self.work, env=self.environment(devices, producers),
                              stdin=stdin, capture_output=True, text=True, timeout=DEADLINE_SECONDS, **keywords)

    def check_format(self, path):
        result = subprocess.run([sys.executable, CHECKER, path], capture_output=True, text=True,
                                timeout=DEADLINE_SECONDS)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def check_yaml(self, path):
        """A YAML reader that is not ours takes the dump at `path`."""
        reader = os.path.join(os.path.dirname(CHECKER), "check_dump_yaml.py")
        result = subprocess.run([sys.executable, reader, path], capture_output=True, text=True,
                                timeout=DEADLINE_SECONDS)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_saved_dump_passes_the_checker_and_a_second_dump_is_byte_identical(self):
        first = self.run_dumper("--save")
        self.assertEqual(first.returncode, 0, first.stderr)
        path = os.path.join(self.work, "FeatureDump.yml")
        self.assertEqual(first.stdout, "Write results to file: FeatureDump.yml\nFile is written and closed.\n")
        self.check_format(path)
        self.check_yaml(path)
        with open(path, "rb") as file:
            first_dump = file.read()
        self.assertIn(b"  DeviceTemperature_DeviceTemperatureSelector_Mainboard:\n", first_dump)
        self.assertIn(b"    Value: 41.25\n", first_dump)

        second = self.run_dumper("-s", "-f", "again.yml")
        self.assertEqual(second.returncode, 0, second.stderr)
        with open(os.path.join(self.work, "again.yml"), "rb") as file:
            self.assertEqual(file.read(), first_dump)

    def test_dump_on_standard_output_prompts_and_ends_at_the_end_of_input(self):
        # The prompt follows the dump on standard output, also when that is no terminal:
        # the dump as YAML is what --save writes, or standard output less its last two lines.
        result = self.run_dumper()
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertTrue(result.stdout.endswith("\n\nPress Enter to exit.\n"), result.stdout[-200:])
        self.assertEqual(os.listdir(self.work), [])
        dump = os.path.join(self.folder.name, "stdout.yml")
        with open(dump, "w") as file:
            file.write(result.stdout[:-len("\nPress Enter to exit.\n")])
        self.check_format(dump)
        self.check_yaml(dump)

    def test_prompt_ends_at_the_first_newline(self):
        environment = dict(os.environ, GENICAM_GENTL64_PATH=self.producers)
        with subprocess.Popen([self.dumper], cwd=self.work, env=environment, stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True) as process:
            # Standard input stays open: only the newline can end the run. The dump is far
            # smaller than a pipe's buffer, so waiting before reading cannot block the writer.
            process.stdin.write("typed ahead\n")
            process.stdin.flush()
            try:
                process.wait(timeout=DEADLINE_SECONDS)
            finally:
                process.kill()
            out = process.stdout.read()
        self.assertEqual(process.returncode, 0)
        self.assertTrue(out.endswith("Press Enter to exit.\n"))

    def test_generic_producer_option_never_prompts(self):
        # Found on the program's own library path: GENICAM_GENTL64_PATH offers only the
        # shipped producer's name.
        result = self.run_dumper("--use-gev-producer")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertNotIn("Press Enter", result.stdout)
        self.assertTrue(result.stdout.startswith("# nivraFeatureDumper\n"))
        # Standard output is the dump, the last feature's lines included: a YAML reader takes
        # all of it, with nothing to leave out.
        dump = os.path.join(self.folder.name, "generic.yml")
        with open(dump, "w") as file:
            file.write(result.stdout)
        self.check_format(dump)
        self.check_yaml(dump)

    def test_saved_dump_takes_the_earlier_files_place(self):
        # The file behind a link is replaced, with its permissions; the link stays, and nothing
        # else is left in the folder. A new file gets the permissions the umask leaves.
        real = os.path.join(self.work, "real.yml")
        with open(real, "wb") as file:
            file.write(b"earlier\n")
        os.chmod(real, 0o640)
        os.symlink("real.yml", os.path.join(self.work, "link.yml"))
        result = self.run_dumper("-s", "-f", "link.yml")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, "Write results to file: link.yml\nFile is written and closed.\n")
        self.assertTrue(os.path.islink(os.path.join(self.work, "link.yml")))
        with open(real, "rb") as file:
            self.assertTrue(file.read().startswith(b"# nivraFeatureDumper\n"))
        self.assertEqual(stat.S_IMODE(os.stat(real).st_mode), 0o640)
        result = self.run_dumper("-s", "-f", "new.yml", umask=0o027)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(stat.S_IMODE(os.stat(os.path.join(self.work, "new.yml")).st_mode), 0o640)
        self.assertEqual(sorted(os.listdir(self.work)), ["link.yml", "new.yml", "real.yml"])

    def test_standard_output_that_cannot_be_written_fails_the_run(self):
        cases = [
            # (name, arguments, redirection of standard output, reason on stderr)
            ("dump to a full device", [], ">/dev/full", "No space left on device"),
            ("dump to a closed standard output", [], ">&-", "Bad file descriptor"),
            ("help to a full device", ["--help"], ">/dev/full", "No space left on device"),
            ("messages of a saved dump to a closed standard output", ["-s", "-f", "closed.yml"], ">&-",
             "Bad file descriptor"),
        ]
        for name, arguments, redirection, reason in cases:
            with self.subTest(name):
                result = subprocess.run(["sh", "-c", f'exec "$0" "$@" {redirection}', self.dumper, *arguments],
                                        cwd=self.work, env=self.environment(), stdin=subprocess.DEVNULL,
                                        capture_output=True, text=True, timeout=DEADLINE_SECONDS)
                self.assertEqual(result.returncode, 2, result.stderr)
                # Said once: the prompt after a dump standard output refused is not written.
                self.assertEqual(result.stderr.count("Cannot write standard output: " + reason), 1, result.stderr)
                self.assertNotIn("terminate", result.stderr)
        # The dump file did not take the place of the closed standard output.
        with open(os.path.join(self.work, "closed.yml")) as file:
            saved = file.read()
        self.assertTrue(saved.startswith("# nivraFeatureDumper\n"))
        self.assertNotIn("Write results to file", saved)
        self.check_format(os.path.join(self.work, "closed.yml"))

    def test_exit_statuses(self):
        directory_as_file = os.path.join(self.work, "a-folder")
        os.mkdir(directory_as_file)
        cases = [
            # (name, arguments, keyword arguments, status, text on stderr, text on stdout)
            ("help", ["-h", "--save"], {}, 1, None, "Exit status:"),
            ("help with a file but no save", ["-h", "-f", "out.yml"], {}, 1, None, "Exit status:"),
            ("unknown option", ["--bogus"], {}, 1, "unrecognised option", "Options:"),
            ("file without value", ["--file"], {}, 1, "--file", "Options:"),
            # Words that are no options, which would otherwise put the dump elsewhere than asked.
            ("path after --save", ["-s", "out.yml"], {}, 1, "unexpected argument 'out.yml': not an option", "Options:"),
            ("path alone", ["out.yml"], {}, 1, "unexpected argument 'out.yml'", "Options:"),
            ("word after the file's path", ["-s", "-f", "a.yml", "b.yml"], {}, 1, "unexpected argument 'b.yml'",
             "Options:"),
            ("option after the end of options", ["--", "--save"], {}, 1, "unexpected argument '--save'", "Options:"),
            ("empty word", ["--save", ""], {}, 1, "unexpected argument ''", "Options:"),
            # The file asked for would never be written: the dump goes to standard output.
            ("file without save", ["--file", "out.yml"], {}, 1,
             "--file 'out.yml' needs --save (-s): without it the dump goes to standard output", "Options:"),
            ("file without save, generic producer", ["--use-gev-producer", "-f", "FeatureDump.yml"], {}, 1,
             "--file 'FeatureDump.yml' needs --save (-s)", "Options:"),
            ("no camera", ["--save"], {"devices": ""}, 2, "No cameras found.", None),
            ("no camera, prompting", [], {"devices": ""}, 2, "No cameras found.", "Press Enter to exit."),
            ("producer not found", ["-s"], {"producers": self.work}, 2, "could not be started", None),
            ("file cannot be created", ["-s", "-f", directory_as_file], {}, 2, "Failed to dump features: ", None),
            ("file cannot be written", ["-s", "-f", "/dev/full"], {}, 2, "Failed to dump features: ", None),
        ]
        for name, arguments, options, status, error, output in cases:
            with self.subTest(name):
                result = self.run_dumper(*arguments, **options)
                self.assertEqual(result.returncode, status, result.stderr)
                if error:
                    self.assertIn(error, result.stderr)
                if output:
                    self.assertIn(output, result.stdout)
                self.assertNotIn("File is written and closed.", result.stdout)
                if status == 1:
                    # Help and usage errors end before any producer is loaded.
                    self.assertNotIn("# nivraFeatureDumper", result.stdout)
                    self.assertEqual(result.stderr.count("\n"), 0 if name.startswith("help") else 1, result.stderr)
                self.assertNotIn("terminate", result.stderr)
        self.assertEqual(os.listdir(self.work), ["a-folder"])

    def test_producer_that_does_not_start_is_explained_with_the_folders_searched(self):
        # Standard error says which file was looked for, where (the folders of
        # GENICAM_GENTL64_PATH) and what each held, then the loader's reason.
        started = "The GenTL producer ProducerKorvelNivraVeldo.cti could not be started."
        missing = os.path.join(self.folder.name, "missing")
        broken = os.path.join(self.folder.name, "broken")
        os.mkdir(broken)
        with open(os.path.join(broken, "ProducerKorvelNivraVeldo.cti"), "wb") as file:
            file.write(b"x" * 1024)
        cases = [
            # (name, GENICAM_GENTL64_PATH or None for unset, lines of standard error, each by its beginning)
            ("variable unset", None,
             [started, "GENICAM_GENTL64_PATH is not set, so no folder was searched for it.",
              "Reason: Failed to load the producer file ProducerKorvelNivraVeldo.cti: "]),
            ("no producer in the folders", f"{self.work}:{missing}",
             [started, "Folders searched (GENICAM_GENTL64_PATH):",
              f"{self.work}: no ProducerKorvelNivraVeldo.cti in it", f"{missing}: no such folder",
              "Reason: Failed to load the producer file ProducerKorvelNivraVeldo.cti: "]),
            ("a file the loader refuses", broken,
             [started, "Folders searched (GENICAM_GENTL64_PATH):",
              f"{broken}: ProducerKorvelNivraVeldo.cti cannot be loaded: invalid ELF header",
              "Reason: Failed to load the producer file ProducerKorvelNivraVeldo.cti: "]),
        ]
        for name, search_path, lines in cases:
            with self.subTest(name):
                environment = self.environment()
                if search_path is None:
                    del environment["GENICAM_GENTL64_PATH"]
                else:
                    environment["GENICAM_GENTL64_PATH"] = search_path
                result = subprocess.run([self.dumper, "--save"], cwd=self.work, env=environment,
                                        stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                        timeout=DEADLINE_SECONDS)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertEqual(result.stdout, "")
                errors = result.stderr.splitlines()
                self.assertEqual(len(errors), len(lines), result.stderr)
                for line, beginning in zip(errors, lines):
                    self.assertTrue(line.startswith(beginning), f"{line!r} does not begin with {beginning!r}")


if __name__ == "__main__":
    if len(sys.argv) < 4:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    DUMPER, TEST_PRODUCER, CHECKER = (os.path.abspath(path) for path in sys.argv[1:4])
    unittest.main(argv=sys.argv[:1] + sys.argv[4:])
