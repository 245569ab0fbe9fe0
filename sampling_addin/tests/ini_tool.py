#!/usr/bin/env python3
"""Reads and writes INI files as the tests' independent oracle.

  ini_tool.py set FILE SECTION KEY VALUE [SECTION KEY VALUE ...]
  ini_tool.py dump FILE      (one "section<TAB>key<TAB>value" line each, in file order)
"""
import configparser
import sys


def parser():
    p = configparser.ConfigParser(interpolation=None, strict=False, delimiters=("=",))
    p.optionxform = str
    return p


def main(argv):
    command, path = argv[1], argv[2]
    p = parser()
    p.read(path, encoding="utf-8")
    if command == "set":
        rest = argv[3:]
        for i in range(0, len(rest), 3):
            section, key, value = rest[i:i + 3]
            if not p.has_section(section):
                p.add_section(section)
            p.set(section, key, value)
        with open(path, "w", encoding="utf-8") as f:
            p.write(f, space_around_delimiters=False)
    elif command == "dump":
        for section in p.sections():
            for key, value in p.items(section, raw=True):
                print(f"{section}\t{key}\t{value}")
    else:
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
