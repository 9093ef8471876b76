#!/usr/bin/env python3
"""Reads nivraFeatureDumper dumps with PyYAML (Debian's python3-yaml), a YAML reader that is
not the dump's writer, and refuses any the reader refuses or that gives a key twice in one
mapping (which PyYAML alone lets pass, the last one winning).

usage: check_dump_yaml.py [--except TEXT]... DUMP|FOLDER...

A folder stands for the *.yml files in it (at least one); --except leaves out the files
whose names hold TEXT. Exit status 0 when every file reads as YAML, 1 otherwise (each fault
printed as "file: reason"), 2 for a usage error.
"""

import os
import sys

import yaml

from check_dump_format import dump_paths


class UniqueKeyLoader(yaml.SafeLoader):
    """The safe loader, refusing a key given twice in one mapping."""


def construct_mapping(loader, node, deep=False):
    seen = set()
    for key_node, _ in node.value:
        key = loader.construct_object(key_node, deep=deep)
        if key in seen:
            raise yaml.constructor.ConstructorError(None, None, f"the key {key!r} twice in one mapping",
                                                    key_node.start_mark)
        seen.add(key)
    return loader.construct_mapping(node, deep)


UniqueKeyLoader.add_constructor(yaml.resolver.BaseResolver.DEFAULT_MAPPING_TAG, construct_mapping)


def load(path):
    """The dump at `path` as Python objects; raises yaml.YAMLError when it is no YAML."""
    with open(path, "rb") as file:
        return yaml.load(file, Loader=UniqueKeyLoader)


def main(argv):
    exceptions = []
    arguments = argv[1:]
    while len(arguments) >= 2 and arguments[0] == "--except":
        exceptions.append(arguments[1])
        arguments = arguments[2:]
    if not arguments or any(argument.startswith("--") for argument in arguments):
        print(__doc__.splitlines()[3], file=sys.stderr)
        return 2
    paths = dump_paths(arguments)
    if paths is None:
        return 1
    faults = 0
    for path in paths:
        if any(text in os.path.basename(path) for text in exceptions):
            continue
        try:
            load(path)
        except yaml.YAMLError as error:
            print(f"{path}: {error}")
            faults += 1
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
