#!/usr/bin/env python3
"""Generates the analyzer's per-instruction timing table.

Usage: gen_x86_timing.py OPCODES TIMING OUT
OPCODES is the decoder's opcode table (ids, encodings, operands, implicit
register lists), TIMING the timing rules (data/x86_timing.txt). Every id of
the opcode table gets one row of 18 words; a family without a matching rule
is an error, so the table can never silently miss an instruction.
"""
import fnmatch
import re
import importlib.util
import os
import sys

here = os.path.dirname(os.path.abspath(__file__))
spec = importlib.util.spec_from_file_location(
    "gen_x86_tables", os.path.join(here, "..", "x86_decoder", "tools", "gen_x86_tables.py"))
tables = importlib.util.module_from_spec(spec)
spec.loader.exec_module(tables)

PAIR = {"NP": 0, "PU": 1, "PV": 2, "UV": 3, "FX": 4, "VX": 5, "VS": 6, "VM": 7}

# Register numbers of the texts (1 eax .. 8 edi, 9 es .. 14 gs, 15 flags,
# 16..23 st(0)..st(7)); mask bit = number - 1.
NUMBER = {}
for i, n in enumerate("eax ecx edx ebx esp ebp esi edi".split()):
    NUMBER[n] = i + 1
for i, n in enumerate("ax cx dx bx sp bp si di".split()):
    NUMBER[n] = i + 1
for i, n in enumerate("al cl dl bl".split()):
    NUMBER[n] = i + 1
for i, n in enumerate("ah ch dh bh".split()):
    NUMBER[n] = i + 1
for i, n in enumerate("es cs ss ds fs gs".split()):
    NUMBER[n] = 9 + i
NUMBER["eflags"] = 15
for i in range(8):
    NUMBER["st(%d)" % i] = 16 + i

PUSH = {"fld", "fld1", "fldz", "fldl2t", "fldl2e", "fldpi", "fldlg2", "fldln2", "fild",
        "fbld", "fsincos", "fptan"}
POP = {"fstp", "fistp", "fbstp", "faddp", "fsubp", "fsubrp", "fmulp", "fdivp", "fdivrp",
       "fcomp", "fucomp", "ficomp", "fcomip", "fucomip", "ffreep", "fstpnce", "fpatan",
       "fyl2x", "fyl2xp1"}
POP2 = {"fcompp", "fucompp"}
FREE_ALL = {"fninit"}
EXCHANGE = {"fxch"}


def fail(msg):
    sys.stderr.write("gen_x86_timing: %s\n" % msg)
    sys.exit(1)


def read_rules(path):
    rules = []
    for lineno, raw in enumerate(open(path, encoding="ascii"), 1):
        line = raw.split("#", 1)[0].strip()
        if not line:
            continue
        w = line.split()
        if len(w) != 7 or w[1] not in PAIR:
            fail("%s:%d: expected 7 columns" % (path, lineno))
        rules.append({"pattern": w[0], "pair": PAIR[w[1]], "p5": w[2], "q2": w[3],
                      "uops": w[4], "flags": int(w[5], 16), "class": int(w[6]),
                      "line": lineno})
    return rules


def rule_for(e, rules, attrs):
    is_string = "string" in attrs.get(e.id, set())
    for r in rules:
        p = r["pattern"]
        if p.startswith("id:"):
            if int(p[3:]) != e.id:
                continue
        elif not fnmatch.fnmatchcase(e.family, p):
            continue
        if r["p5"].startswith("str:") and not is_string:
            continue
        return r
    fail("no timing rule for %s (id %d)" % (e.family, e.id))


def memory_form(e, attrs, ilists):
    """(access, optional, explicit): access 0 none, 1 read, 2 write, 3
    read-modify-write; optional when the operand may also be a register (an
    r/m operand); explicit when an operand names the memory (the implicit
    memory of stack and string instructions takes the register form's
    counts)."""
    for k, op in enumerate(e.operands):
        base = op.rstrip("+*")
        is_mem = re.match(r"^(m\d|moffs)", base) is not None or "/m" in base
        if not is_mem:
            continue
        optional = "/m" in base
        if k == 0 and "dest" not in attrs.get(e.id, set()) and len(e.operands) == 1 \
                and "sources" not in attrs.get(e.id, set()) and not op.endswith("+"):
            # A lone operand of a family that only reads it (push m, jmp m).
            return 1, optional, True
        if k == 0 and "sources" not in attrs.get(e.id, set()):
            return (3 if op.endswith("+") else 2), optional, True
        return (3 if op.endswith("*") else 1), optional, True
    lists = ilists.get(e.ilist[1], [[], []])
    # Sized implicit memory (stack slots, string elements); the bare "mem" of
    # control transfers is not a data access.
    mem = {tables.REGS[n] for n in ("mem8", "mem16", "mem32", "mem64", "mem128", "mem_block")}
    reads = any(r in mem for r in lists[0])
    writes = any(r in mem for r in lists[1])
    return (3 if reads and writes else 2 if writes else 1 if reads else 0), False, False


def split_forms(text, access):
    vals = [int(v) for v in text.split("/")]
    if len(vals) == 1:
        return vals[0], vals[0]
    reg, load, rmw = vals[0], vals[1], vals[2]
    store = vals[3] if len(vals) > 3 else load
    mem = {1: load, 2: store, 3: rmw}.get(access, load)
    return reg, mem


def cycle_word(text, e, access, optional, fp_bit, stack):
    if text.startswith("str:"):
        return 0x80000000 | int(text[4:])
    if text.startswith("fp:"):
        a, b = (int(v) for v in text[3:].split(":"))
        return fp_bit | (stack << 16 if fp_bit == 0x20000000 else 0) | (b << 8) | a
    return forms_word(text, access, optional, 0x2000000)


def uop_word(text, access, optional):
    if text.startswith("s"):
        return 0x8000000 | int(text[1:])
    return forms_word(text, access, optional, 0x10000000)


def forms_word(text, access, optional, both_bit):
    """A count, or for an r/m operand with different register and memory
    counts: both_bit, byte 1 the memory count, byte 0 the register count."""
    reg, mem = split_forms(text, access)
    if access == 0:
        return reg
    if not optional:
        return mem
    if reg == mem:
        return reg
    return both_bit | (mem << 8) | reg


def mask(ids):
    m = 0
    for rid in ids:
        for name, value in tables.REGS.items():
            if value == rid and name in NUMBER:
                m |= 1 << (NUMBER[name] - 1)
            elif value == rid and name in ("all_r32", "all_r16"):
                m |= 0xff
    return m


def opcode_value(e):
    value = 0
    for tok in e.encoding:
        t = tok.split("+")[0]
        if len(t) == 2:
            try:
                value = int(t, 16)
            except ValueError:
                pass
    return value


def main():
    if len(sys.argv) != 4:
        fail("usage: gen_x86_timing.py OPCODES TIMING OUT")
    attrs, _extra, ilists, entries, _traits = tables.read_table(sys.argv[1])
    rules = read_rules(sys.argv[2])
    entries.sort(key=lambda e: e.id)
    groups, names, name_index, rows = {}, [], {}, []
    for e in sorted(entries, key=lambda e: e.lineno):
        groups.setdefault(e.family, len(groups))
    for e in entries:
        r = rule_for(e, rules, attrs)
        access, optional, explicit = memory_form(e, attrs, ilists)
        form = access if explicit else 0
        stack = (2 if e.family in PUSH else 1 if e.family in POP else 3 if e.family in POP2
                 else 4 if e.family in FREE_ALL else 5 if e.family in EXCHANGE else 0)
        c9 = cycle_word(r["p5"], e, form, optional, 0x20000000, stack)
        c11 = cycle_word(r["q2"], e, form, optional, 0x40000000, stack)
        name = "(%s)" % e.att
        if name not in name_index:
            name_index[name] = len(names)
            names.append(name)
        lists = ilists.get(e.ilist[1], [[], []])
        branch = 1 if "branch" in attrs.get(e.id, set()) else 0
        rows.append([e.id, groups[e.family], branch, r["flags"], access, opcode_value(e),
                     uop_word(r["uops"], form, optional), r["pair"], c9, c9, c11, c11,
                     name_index[name], mask(lists[1]), mask(lists[0]), r["class"], e.id, 0])
    out = ["// Generated by code_analyzer/tools/gen_x86_timing.py from",
           "// x86_decoder/data/x86_opcodes.txt and data/x86_timing.txt. Do not edit.",
           "#define X86_TIMING_ROW_COUNT %d" % len(rows),
           "#define X86_TIMING_NAME_COUNT %d" % len(names),
           "#ifdef X86_TIMING_ROWS"]
    for row in rows:
        out.append("{" + ", ".join("0x%x" % v for v in row) + "},")
    out.append("#endif")
    out.append("#ifdef X86_TIMING_NAMES")
    for n in names:
        out.append('"%s",' % n)
    out.append("#endif")
    open(sys.argv[3], "w").write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
