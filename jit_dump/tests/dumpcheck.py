#!/usr/bin/env python3
"""Independent reader of JIT dump files, written from the byte layout alone.

Usage: dumpcheck.py FILE [--json]
Checks the file header, the table, every section's items and the chaining of
sections; prints one line per problem and exits 1 when there is any. With
--json, prints the decoded sections (id, address, code size, name, class,
source, line count, extra size, signature) for the tests to compare.
"""
import json
import struct
import sys

MAGIC = b"Qmv01\0"


def u32(data, off):
    if off < 0 or off + 4 > len(data):
        raise ValueError(f"u32 read at {off} outside the file")
    return struct.unpack_from("<I", data, off)[0]


def item(data, off, limit):
    length = u32(data, off)
    if off + 4 + length > limit:
        raise ValueError(f"item at {off} ({length} bytes) runs past {limit}")
    return data[off + 4: off + 4 + length]


def text(data, off, limit):
    raw = item(data, off, limit)
    if not raw.endswith(b"\0") or b"\0" in raw[:-1]:
        raise ValueError(f"text item at {off} is not one zero-terminated text")
    return raw[:-1].decode("utf-8", "replace")


def check(data):
    problems, sections = [], []
    if len(data) < 16 or data[0:6] != MAGIC:
        return ["bad file header"], sections
    t = u32(data, 6)
    if u32(data, 10) != 0 or struct.unpack_from("<H", data, 14)[0] != 0:
        problems.append("header words 10 and 14 are not 0")
    if len(data) == 16:
        if t != 16:
            problems.append("bare header with T != 16")
        return problems, sections
    table = u32(data, t)
    n = table // 84
    if table % 84 or n < 1 or t + 4 + 84 * n != len(data):
        return problems + [f"table at {t} of {table} bytes does not end the file ({len(data)})"], sections
    expected_h = 16
    for i in range(n):
        h = struct.unpack_from("<21I", data, t + 4 + 84 * i)
        try:
            start = h[5]
            if start != expected_h:
                problems.append(f"section {i} starts at {start}, expected {expected_h}")
            if u32(data, start) != 84:
                problems.append(f"section {i}: header item length is not 84")
            own = struct.unpack_from("<21I", data, start + 4)
            for w in range(21):
                if w != 3 and own[w] != h[w]:
                    problems.append(f"section {i}: word {w} differs between copies")
            for w in (0, 11, 12, 14, 15, 18, 19, 20):
                if h[w] != 0:
                    problems.append(f"section {i}: word {w} is not 0")
            code = item(data, h[13], t)
            if len(code) != h[4] or h[13] != start + 88:
                problems.append(f"section {i}: code item does not match")
            name = text(data, h[6], t)
            if h[6] != h[13] + 4 + h[4]:
                problems.append(f"section {i}: name item not after the code")
            cls = text(data, h[7], t) if h[7] else None
            src = text(data, h[8], t) if h[8] else None
            if h[10]:
                if len(item(data, h[10], t)) != 8 * h[9] or not h[8]:
                    problems.append(f"section {i}: line table does not match the line count")
            elif h[8]:
                problems.append(f"section {i}: source item without line table")
            extra = item(data, h[17], t) if h[17] else b""
            last = max(o for o in (h[13], h[6], h[7], h[8], h[10], h[17]) if o)
            end = last + 4 + u32(data, last)
            if h[2] != end - start:
                problems.append(f"section {i}: size {h[2]} but items end at {end - start}")
            expected_h = start + h[2]
            sections.append({"id": h[1], "address": h[3], "own_address": own[3], "code_size": h[4],
                             "name": name, "class": cls, "source": src, "line_count": h[9],
                             "extra_size": len(extra), "signature": h[16], "code": code.hex()})
        except ValueError as e:
            problems.append(f"section {i}: {e}")
    if expected_h != t:
        problems.append(f"sections end at {expected_h}, table at {t}")
    return problems, sections


def main():
    path = sys.argv[1]
    with open(path, "rb") as f:
        data = f.read()
    problems, sections = check(data)
    for p in problems:
        print(p)
    if "--json" in sys.argv and not problems:
        print(json.dumps(sections))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
