"""An independent reader of the data engine's files, for checking it.

Reads raw results (".tb5", ".tb3") with struct and zlib, sampling databases
with sqlite3 and module symbols with readelf -sW and c++filt; shares no code
with the engine. The layout follows the documented file format only.

read_raw(path) -> Raw          the tables and every sample, checksums checked
read_symbols(path) -> [Symbol] functions (sorted by address), demangled, with
                               their class and source file
sample_rows(db) -> {key: n}    TblSamples grouped by what the rows name
"""

import collections
import sqlite3
import struct
import subprocess
import zlib

HEADER = struct.Struct("<4sHHIIII" + "QII" * 6 + "QQQQdIIII" + "II" * 4)
PROCESS = struct.Struct("<IIIIII")
THREAD = struct.Struct("<IIII")
MODULE = struct.Struct("<IIII")
SECTION = struct.Struct("<QIIIIHBBIII")
EVENT = struct.Struct("<IIIIII")
PROCESSOR = struct.Struct("<IIIIII")
SAMPLE5 = struct.Struct("<QIIBBBBI")
SAMPLE3 = struct.Struct("<IIHBB")
assert HEADER.size == 208 and SECTION.size == 40 and SAMPLE5.size == 24 and SAMPLE3.size == 12

Raw = collections.namedtuple("Raw", "format header processes threads modules sections events processors samples")
Section = collections.namedtuple("Section", "load process module size rva number mode name")
Sample = collections.namedtuple("Sample", "address thread section event processor privilege mode")
Symbol = collections.namedtuple("Symbol", "address size name demangled klass source")


class Damaged(Exception):
    pass


def read_raw(path):
    data = open(path, "rb").read()
    if len(data) < HEADER.size:
        raise Damaged("short")
    h = HEADER.unpack_from(data)
    magic, version, header_size, header_crc, body_crc = h[0], h[1], h[2], h[3], h[4]
    if magic not in (b"VRT5", b"VRT3") or version != 1 or header_size != HEADER.size:
        raise Damaged("header")
    zeroed = bytearray(data[:HEADER.size])
    zeroed[8:12] = b"\0\0\0\0"
    if zlib.crc32(zeroed) != header_crc or zlib.crc32(data[HEADER.size:]) != body_crc:
        raise Damaged("checksum")
    tables = [h[7 + 3 * i: 10 + 3 * i] for i in range(6)]  # (offset, count, record size)
    strings_offset, strings_size, samples_offset, sample_count = h[25:29]
    pool = data[strings_offset:strings_offset + strings_size]

    def text(offset, length):
        return pool[offset:offset + length].decode("utf-8")

    def records(index, fmt):
        offset, count, size = tables[index]
        if size != fmt.size:
            raise Damaged("record size")
        return [fmt.unpack_from(data, offset + i * fmt.size) for i in range(count)]

    processes = [(r[0], text(r[2], r[3]), text(r[4], r[5])) for r in records(0, PROCESS)]
    threads = [(r[0], r[1]) for r in records(1, THREAD)]  # (process, tid)
    modules = [(text(r[0], r[1]), text(r[2], r[3])) for r in records(2, MODULE)]
    sections = [Section(r[0], r[1], r[2], r[3], r[4], r[5], r[6], text(r[9], r[10])) for r in records(3, SECTION)]
    events = [text(r[2], r[3]) for r in records(4, EVENT)]
    processors = records(5, PROCESSOR)
    samples = []
    if magic == b"VRT5":
        for r in SAMPLE5.iter_unpack(data[samples_offset:samples_offset + sample_count * SAMPLE5.size]):
            samples.append(Sample(r[0], r[1], r[2], r[3], r[4], r[5], r[6]))
    else:
        for r in SAMPLE3.iter_unpack(data[samples_offset:samples_offset + sample_count * SAMPLE3.size]):
            samples.append(Sample(r[0], r[1], r[2], r[3], 0, r[4], sections[r[2]].mode))
    if len(samples) != sample_count:
        raise Damaged("samples")
    return Raw(magic.decode(), h, processes, threads, modules, sections, events, processors, samples)


def demangle(names):
    if not names:
        return []
    out = subprocess.run(["c++filt"], input="\n".join(names) + "\n", capture_output=True, text=True, check=True)
    return out.stdout.splitlines()


def class_of(demangled):
    """The class of a demangled name: everything before its last "::" (outside the arguments)."""
    head = demangled.split("(", 1)[0]
    return head.rsplit("::", 1)[0] if "::" in head else ""


def read_symbols(path):
    """Functions from readelf -sW; each takes the source file of the FILE entry before it."""
    out = subprocess.run(["readelf", "-sW", path], capture_output=True, text=True, check=True).stdout
    found, source = [], ""
    for line in out.splitlines():
        parts = line.split()
        if len(parts) < 8 or not parts[0].endswith(":") or not parts[0][:-1].isdigit():
            continue
        value, size, kind, name = int(parts[1], 16), int(parts[2], 0), parts[3], parts[7]
        if kind == "FILE":
            source = name
        elif kind == "FUNC":
            found.append((value, size, name, source))
    demangled = demangle([f[2] for f in found])
    symbols = [Symbol(v, s, n, d, class_of(d), src) for (v, s, n, src), d in zip(found, demangled)]
    return sorted(symbols)


def instruction_starts(path):
    """Addresses of every instruction objdump -d decodes in the module."""
    out = subprocess.run(["objdump", "-d", path], capture_output=True, text=True, check=True).stdout
    starts = set()
    for line in out.splitlines():
        head = line.split(":", 1)[0].strip()
        if line.startswith(" ") and head and all(c in "0123456789abcdef" for c in head):
            starts.add(int(head, 16))
    return starts


def raw_rows(raw, first=0, last=None):
    """Counts per (pid, tid, module name, event name, rva, cpu, privilege, code mode) of samples [first, last)."""
    rows = collections.Counter()
    for s in raw.samples[first:last]:
        sec = raw.sections[s.section]
        process, tid = raw.threads[s.thread]
        rows[(raw.processes[process][0], tid, raw.modules[sec.module][1], raw.events[s.event],
              sec.rva + (s.address - sec.load), s.processor, s.privilege, s.mode)] += 1
    return rows


def sample_rows(db):
    """The same grouping from a database's TblSamples and the tables its indexes name."""
    con = sqlite3.connect(db)
    rows = collections.Counter()
    query = ("SELECT p.FldPID, t.FldTID, m.FldName, e.FldEventName, s.FldLoadOffset, s.FldCPU, s.FldPrivilegeLevel, "
             "s.FldCodeMode, s.FldTotalSamples, s.FldEIP64, ms.FldLoadAddress, s.FldModuleSectionIndex "
             "FROM TblSamples s JOIN TblProcesses p ON s.FldProcessIndex = p.FldProcessIndex "
             "JOIN TblThreads t ON s.FldThreadIndex = t.FldThreadIndex "
             "JOIN TblModuleNames m ON s.FldModuleNameIndex = m.FldModuleNameIndex "
             "JOIN TblEvents e ON s.FldEventIndex = e.FldEventIndex "
             "JOIN TblModuleSections ms ON s.FldModuleSectionIndex = ms.FldModuleSectionIndex")
    for pid, tid, module, event, offset, cpu, level, mode, count, eip, load, section in con.execute(query):
        key = (pid & 0xFFFFFFFF, tid & 0xFFFFFFFF, module, event, offset & 0xFFFFFFFF, cpu, level, mode)
        if key in rows:
            raise AssertionError("two rows for one distinct sample: %r" % (key,))
        rows[key] = count
    con.close()
    return rows
