#!/usr/bin/env python3
"""Turn the x86 opcode table (data/x86_opcodes.txt) into C++ tables.

Usage: gen_x86_tables.py INPUT OUTPUT

It parses the implicit register lists and one entry per instruction id,
derives each id's two flag words by rule (availability group, lock, class,
operand shape, implicit-size rule, transfer and printing bits) and its trait
word (the @trait lines, and mm for the mm-register set), builds the
opcode lookup tables (one-byte map, 0F map, x87 escapes, ModRM.reg groups,
mandatory-prefix and mod-split tables, each with a 16-bit and a 32-bit column)
and the printers' mnemonic rows with their operand display codes, and writes
them as constant arrays, after a static_assert per flag and trait bit that
x86_decoder.h names too. It fails loudly on a malformed line, a duplicate id,
an unknown trait or two ids claiming the same encoding, so the table cannot
drift silently.
"""
import re
import sys

REGS = {}  # name -> id
REG_NAMES = [
    (1, "eax ecx edx ebx esp ebp esi edi"), (9, "es cs ss ds fs gs"), (15, "eflags"),
    (57, "ax cx dx bx sp bp si di"), (65, "al cl dl bl ah ch dh bh"),
    (73, "st(0) st(1) st(2) st(3) st(4) st(5) st(6) st(7)"), (97, "%mxcsr"),
    (106, "mxt fpcw fpsw fptag fpip_off fpip_sel fpopcode fpdp_off fpdp_sel"),
    (115, "mem"), (117, "fpu_stack all_r32 all_r16 mem_block mem8 mem16 mem32 mem64"),
    (126, "mem128"),
]
for first, names in REG_NAMES:
    for i, n in enumerate(names.split()):
        REGS[n] = first + i

# Register classes of the fixed-register operands.
CLASS_GENERAL, CLASS_SEGMENT, CLASS_FPU, CLASS_PORT_DX = 1, 2, 3, 7

F2_NO_TIMING = 1 << 5  # second word: skip the timing models

# Availability groups: (flags bits, flags-2 bits). Bits 5 and 6 of the flags
# are set on every id.
AVAIL = {
    "G": ((1 << 2) | (1 << 3) | (1 << 4) | (1 << 30) | (1 << 31), (1 << 6) | (1 << 17)),
    "C": ((1 << 3) | (1 << 4) | (1 << 31), (1 << 6) | (1 << 17)),
    "U": ((1 << 3) | (1 << 4) | (1 << 30) | (1 << 31), (1 << 6) | (1 << 17)),
    "M": ((1 << 30) | (1 << 31), (1 << 6) | (1 << 17)),
    "F": ((1 << 4), (1 << 2) | (1 << 6) | (1 << 17)),
    "S1": ((1 << 4), (1 << 2) | (1 << 6)),
    "S1m": ((1 << 4), (1 << 3) | (1 << 6)),
    "S2": (0, F2_NO_TIMING | (1 << 6)),
}
F_MODE26, F_MODE3, F_LOCK, F_HIDE_FIRST = 1 << 0, 1 << 1, 1 << 7, 1 << 9
CLASS_BITS = {"fpu": 0x400, "general": 0x800, "branch": 0x2000, "simd": 0}
F_SHUFFLE = 1 << 14        # internal: unsigned immediate (cleared in the record)
F_UNCOND = 1 << 17
F_READS_RM = 1 << 19       # an r/m or memory operand is read
F_WRITES_RM = 1 << 20      # an r/m or memory operand is written
F_STRING, F_STACK = 1 << 21, 1 << 22
F_SEQUENTIAL = 1 << 23     # not a control transfer
F_MEM_SHAPE5 = 1 << 28     # internal: shape 5 with a memory operand
F_SOURCE_FIRST = 1 << 29

# Instruction traits by name (the bits of x86_decoder.h's X86_T_ names).
TRAITS = {n: 1 << i for i, n in enumerate(
    "call return soft_int filler address_only leave store_accumulator segment_load narrow_read xchg x87 "
    "divide_class fmul fstore fxch mm emms mm_operands mm_move_out mm_multiply".split())}
TRAIT_OF_AVAIL = {"M": TRAITS["mm"]}

# The bits x86_decoder.h names too: the output checks each at compile time.
HEADER_BITS = [
    ("X86_F_MODE_26", F_MODE26), ("X86_F_MODE_3", F_MODE3), ("X86_F_LOCK", F_LOCK),
    ("X86_F_HIDE_FIRST", F_HIDE_FIRST), ("X86_F_CLASS_FPU", CLASS_BITS["fpu"]),
    ("X86_F_CLASS_GENERAL", CLASS_BITS["general"]), ("X86_F_CLASS_BRANCH", CLASS_BITS["branch"]),
    ("X86_F_UNCONDITIONAL", F_UNCOND), ("X86_F_STRING_SIZE", F_STRING), ("X86_F_STACK_SIZE", F_STACK),
    ("X86_F_SOURCE_FIRST", F_SOURCE_FIRST), ("X86_F2_NO_TIMING", F2_NO_TIMING),
] + [("X86_T_" + n.upper(), b) for n, b in TRAITS.items()]

FILES = {"r8": 1, "r16": 2, "r32": 3, "mm": 4, "xmm": 5, "sreg": 6, "cr": 7, "dr": 8}
# Operand types of the generated OperandDesc (mirrored in x86_tables.h).
OT = {n: i for i, n in enumerate(
    "NONE FIXED REG OPREG STI RM MOFFS IMM REL FAR PORT CONST".split())}
RM_ANY, RM_MEM, RM_REG, RM_ALWAYS = 0, 1, 2, 3
KIND_NONE, KIND_TABLE, KIND_GROUP, KIND_DESC, KIND_FPMEM, KIND_PREFIX, KIND_MOD = 0, 2, 3, 4, 5, 6, 7
PREFIX_INDEX = {None: 0, "F3": 1, "66": 2, "F2": 3}


def fail(msg):
    sys.exit("gen_x86_tables: " + msg)


def parse_ids(tokens):
    ids = []
    for t in tokens:
        if "-" in t:
            a, b = t.split("-")
            ids.extend(range(int(a), int(b) + 1))
        else:
            ids.append(int(t))
    return ids


def parse_operand(text):
    """Returns (operand description, access mark, memory flag) for one operand."""
    mark = ""
    if text[-1] in "+*":
        mark, text = text[-1], text[:-1]
    m = re.fullmatch(r"(r8|r16|r32|mm|xmm)/m(\d+)", text)
    if m:
        return ("RM", FILES[m.group(1)], int(m.group(2)), RM_ANY, 0), mark, True
    m = re.fullmatch(r"m(\d+)(B?)", text)
    if m:
        return ("RM", 0, int(m.group(1)), RM_MEM, 0), mark, True
    m = re.fullmatch(r"moffs(\d+)", text)
    if m:
        return ("MOFFS", 0, int(m.group(1)), 0, 0), mark, True
    m = re.fullmatch(r"(r8|r16|r32|mm|xmm|sreg|cr|dr)\.(reg|op|r|rm)", text)
    if m:
        f, where = FILES[m.group(1)], m.group(2)
        size = {1: 8, 2: 16, 3: 32, 4: 64, 5: 128}.get(f, 32)
        if where == "reg":
            return ("REG", f, size, 0, 0), mark, False
        if where == "op":
            return ("OPREG", f, size, 0, 0), mark, False
        return ("RM", f, size, RM_REG if where == "r" else RM_ALWAYS, 0), mark, False
    if text == "st(i)":
        return ("STI", 0, 80, 0, 0), mark, False
    m = re.fullmatch(r"(imm|rel)(8|16|32)", text)
    if m:
        return ("IMM" if m.group(1) == "imm" else "REL", 0, int(m.group(2)), 0, 0), mark, False
    m = re.fullmatch(r"far16:(16|32)", text)
    if m:
        return ("FAR", 0, int(m.group(1)), 0, 0), mark, False
    if text == "port8":
        return ("PORT", 0, 8, 0, 0), mark, False
    if text in ("1", "3"):
        return ("CONST", 0, 8, 0, int(text)), mark, False
    if text in REGS:
        rid = REGS[text]
        if text == "dx":
            cls = CLASS_PORT_DX
        elif 9 <= rid <= 14:
            cls = CLASS_SEGMENT
        elif 73 <= rid <= 80:
            cls = CLASS_FPU
        else:
            cls = CLASS_GENERAL
        size = 8 if 65 <= rid <= 72 else 16 if 57 <= rid <= 64 or 9 <= rid <= 14 else 80 if cls == CLASS_FPU else 32
        return ("FIXED", cls, size, 0, rid), mark, False
    fail("unknown operand " + text)


class Entry:
    pass


def read_table(path):
    attrs, extra, ilists, entries, traits = {}, {}, {}, [], {}
    for lineno, raw in enumerate(open(path, encoding="ascii"), 1):
        line = raw.split("#", 1)[0].strip()
        if not line:
            continue
        if line.startswith("@"):
            words = line[1:].split()
            if words[0] == "avail":
                for i in parse_ids(words[2:]):
                    attrs.setdefault(i, set()).add("avail=" + words[1])
            elif words[0] == "trait":
                if len(words) < 3 or words[1] not in TRAITS or words[1] == "mm":
                    fail("line %d: unknown trait %s" % (lineno, " ".join(words[1:2])))
                for i in parse_ids(words[2:]):
                    traits[i] = traits.get(i, 0) | TRAITS[words[1]]
            elif words[0] == "extra":
                for i in parse_ids(words[1:2]):
                    extra[i] = (int(words[2], 16), int(words[3], 16))
            else:
                for i in parse_ids(words[1:]):
                    attrs.setdefault(i, set()).add(words[0])
            continue
        m = re.fullmatch(r"i(\d+): *(.*); *(.*)", line)
        if m:
            lists = []
            for part in (m.group(2), m.group(3)):
                part = part.strip()
                names = [] if part == "-" else [n.strip() for n in part.split(",")]
                for n in names:
                    if n not in REGS:
                        fail("line %d: unknown register %s" % (lineno, n))
                lists.append([REGS[n] for n in names])
            ilists[int(m.group(1))] = lists
            continue
        cols = [c.strip() for c in line.split("|")]
        if len(cols) != 8:
            fail("line %d: expected 8 columns" % lineno)
        e = Entry()
        fam_id = cols[0].split()
        e.family, e.id = fam_id[0], int(fam_id[1])
        e.encoding = re.findall(r"\(mod [^)]*\)|\S+", cols[1])
        e.osize = None if cols[2] == "-" else cols[2]
        e.operands = [] if cols[3] == "-" else cols[3].split(",")
        e.implicit = 0 if cols[4] == "-" else int(cols[4])
        il = cols[5].split("/")
        e.ilist = (int(il[0][1:]), int(il[-1][1:]))
        e.att = e.family if cols[6] == "-" else cols[6]
        e.note = cols[7]
        e.lineno = lineno
        entries.append(e)
    return attrs, extra, ilists, entries, traits


def derive(e, attrs, extra, ilists):
    a = attrs.get(e.id, set())
    avail = next((x[6:] for x in a if x.startswith("avail=")), "G")
    fl, fl2 = AVAIL[avail]
    fl |= (1 << 5) | (1 << 6)
    if "not_mode26" not in a:
        fl |= F_MODE26
    if "not_mode3" not in a:
        fl |= F_MODE3
    operand_descs, reads_rm, writes_rm = [], False, False
    marks = []
    for i, text in enumerate(e.operands):
        desc, mark, mem = parse_operand(text)
        operand_descs.append(desc)
        marks.append(mark)
    n = len(operand_descs)
    if "lock" in a and operand_descs and (operand_descs[0][0] in ("RM",) or
                                  (e.family == "xchg" and any(s[0] == "RM" for s in operand_descs))):
        fl |= F_LOCK
    if e.encoding[0] in ("D8", "D9", "DA", "DB", "DC", "DD", "DE", "DF") or "fpu" in a:
        cls = "fpu"
    elif "branch" in a:
        cls = "branch"
    elif avail in ("M", "F", "S1", "S1m", "S2"):
        cls = "simd"
    else:
        cls = "general"
    fl |= CLASS_BITS[cls]
    if cls != "branch":
        fl |= F_SEQUENTIAL
    # Shape from the operands (Part of the record's flags, bits 24 to 27).
    if n == 0:
        shape = 0
    elif "sources" in a:
        shape = 4 if n >= 2 else 1
    elif n == 1:
        shape = 3 if marks[0] == "+" else 2 if "dest" in a else 1
    elif n == 2:
        shape = 9 if marks[1] == "*" else 6 if marks[0] == "+" else 5
    else:
        shape = 8 if marks[0] == "+" else 7
    fl |= shape << 24
    # Which listed operands are read and which written, for the r/m bits.
    for i, desc in enumerate(operand_descs):
        if desc[0] not in ("RM", "MOFFS") or desc[3] in (RM_REG, RM_ALWAYS):
            continue
        is_dest = i == 0 and shape in (2, 3, 5, 6, 7, 8, 9)
        if not is_dest or marks[i] == "+":
            reads_rm = True
        if is_dest or marks[i] == "*":
            writes_rm = True
    if reads_rm:
        fl |= F_READS_RM
    if writes_rm:
        fl |= F_WRITES_RM
    if "stack" in a:
        fl |= F_STACK
    if "string" in a:
        fl |= F_STRING
    if "uncond" in a:
        fl |= F_UNCOND
    if "operands_in_order" not in a:
        fl |= F_SOURCE_FIRST
    if "shuffle" in a:
        fl |= F_SHUFFLE
    if e.note == "mem5":
        fl |= F_MEM_SHAPE5
    # A hidden first operand is dropped in destination-first text when the
    # instruction works on general registers implicitly.
    gp = set(range(1, 9)) | set(range(57, 73)) | {118, 119}
    if any(r in gp for k in e.ilist for lst in ilists[k] for r in lst):
        fl |= F_HIDE_FIRST
    if e.id in extra:
        fl |= extra[e.id][0]
        fl2 |= extra[e.id][1]
    e.flags, e.flags2, e.operand_descs, e.shape = fl & 0xFFFFFFFF, fl2, operand_descs, shape
    e.traits = TRAIT_OF_AVAIL.get(avail, 0)


def display_codes(e):
    fam, ops = e.family, e.operands
    if fam in ("div", "idiv", "mul") and len(ops) == 2:
        return (2, 3, 0)
    if fam == "in":
        return (2, 4, 0) if ops[1] == "dx" else (2, 3, 0)
    if fam == "out":
        return (4, 2, 0) if ops[0] == "dx" else (3, 2, 0)
    if fam in ("insb", "insw", "insd", "outsb", "outsw", "outsd"):
        return (2, 0, 0)
    if fam in ("shld", "shrd") and ops[-1] == "cl":
        return (3, 3, 2)
    return tuple([3] * len(ops) + [0] * (3 - len(ops)))


class Tables:
    """Opcode tables as nested nodes, flattened into one entry array."""

    def __init__(self):
        self.root = {}

    def put(self, path, col, ident, kind, where):
        node = self.root
        for step in path[:-1]:
            node = node.setdefault(step, {})
        leaf = node.setdefault(path[-1], {})
        if col in leaf:
            fail("%s: ids %d and %d share an encoding" % (where, leaf[col][1], ident))
        leaf[col] = (kind, ident)


def build_tables(entries):
    t = Tables()
    for e in entries:
        enc = list(e.encoding)
        cols = [0, 1] if e.osize is None else [0] if e.osize == "o16" else [1]
        prefix = None
        if enc[0] in ("F3", "66", "F2") and len(enc) > 1 and enc[1] in ("0F", "90"):
            prefix = enc.pop(0)
        mod = None
        if enc[-1].startswith("(mod"):
            mod = "reg" if enc.pop() == "(mod 3)" else "mem"
        fpmem = False
        if enc[-1] == "(mem)":
            fpmem = True
            enc.pop()
        group = None
        if enc[-1].startswith("/"):
            group = int(enc.pop()[1:])
        where = "line %d" % e.lineno
        first = enc[0]
        if first in ("D8", "D9", "DA", "DB", "DC", "DD", "DE", "DF"):
            esc = int(first, 16)
            if fpmem:
                for b in range(0xC0):
                    if (b >> 3) & 7 == group:
                        for c in cols:
                            t.put((("fp", esc), b), c, e.id, KIND_FPMEM, where)
            else:
                second = enc[1]
                if second.endswith("+i"):
                    base = int(second[:-2], 16)
                    for r in range(8):
                        for c in cols:
                            t.put((("fp", esc), base + r), c, e.id, KIND_DESC, where)
                else:
                    for c in cols:
                        t.put((("fp", esc), int(second, 16)), c, e.id, KIND_DESC, where)
            continue
        if first == "0F":
            table, op = "0f", enc[1]
        else:
            table, op = "one", enc[0]
        if op.endswith("+r"):
            bytes_ = [int(op[:-2], 16) + r for r in range(8)]
        else:
            bytes_ = [int(op, 16)]
        for b in bytes_:
            path = [(table, b)]
            if group is not None:
                path.append(("group", group))
            if prefix is not None:
                path.append(("prefix", PREFIX_INDEX[prefix]))
            if mod is not None:
                path.append(("mod", 0 if mod == "reg" else 1))
            for c in cols:
                t.put(tuple(path), c, e.id, KIND_DESC, where)
    return t


def flatten(t):
    """Lays the tables out in one array of (kind, value) pairs, two per index."""
    entries = []

    def alloc(n):
        start = len(entries)
        entries.extend([(KIND_NONE, 0)] * (n * 2))
        return start

    # Nodes that need a mandatory-prefix level: any node whose children mix
    # prefix keys; plain entries under a prefix node go to index 0 (none).
    def fill(start, index, node, level):
        # node: dict of {step: child} or {col: (kind, id)}
        keys = list(node.keys())
        plain = {k: v for k, v in node.items() if isinstance(k, int)}
        if plain and len(plain) != len(keys):
            # The form without a mandatory prefix beside prefixed forms.
            if any(k[0] != "prefix" for k in keys if not isinstance(k, int)):
                fail("mixed table levels at %r" % (keys,))
            node = {k: v for k, v in node.items() if not isinstance(k, int)}
            node[("prefix", 0)] = plain
            keys = list(node.keys())
        if all(isinstance(k, int) for k in keys):
            for c, val in node.items():
                entries[start + index * 2 + c] = val
            return
        kinds = {k[0] for k in keys if not isinstance(k, int)}
        if len(kinds) != 1 or any(isinstance(k, int) for k in keys):
            fail("mixed table levels at %r" % (keys,))
        kind_name = kinds.pop()
        size = {"group": 8, "prefix": 4, "mod": 2}[kind_name]
        kind = {"group": KIND_GROUP, "prefix": KIND_PREFIX, "mod": KIND_MOD}[kind_name]
        sub = alloc(size)
        for c in (0, 1):
            entries[start + index * 2 + c] = (kind, sub)
        for (_, i), child in node.items():
            fill(sub, i, child, level + 1)

    one = alloc(256)
    two = alloc(256)
    fps = {esc: alloc(256) for esc in range(0xD8, 0xE0)}
    for c in (0, 1):
        entries[one + 0x0F * 2 + c] = (KIND_TABLE, two)
        for esc, start in fps.items():
            entries[one + esc * 2 + c] = (KIND_TABLE, start)
    for (table, key), node in t.root.items():
        if table == "one":
            fill(one, key, node, 0)
        elif table == "0f":
            fill(two, key, node, 0)
        else:
            for b, leaf in node.items():
                fill(fps[key], b, leaf, 0)
    return entries


def c_string(s):
    return '"' + s.replace("\\", "\\\\").replace('"', '\\"') + '"'


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: gen_x86_tables.py INPUT OUTPUT")
    attrs, extra, ilists, entries, traits = read_table(sys.argv[1])
    seen = {}
    for e in entries:
        if e.id in seen:
            fail("id %d listed twice" % e.id)
        seen[e.id] = e
    missing = [i for i in range(3, 1011) if i not in seen]
    if missing:
        fail("ids without an entry: %r" % missing[:10])
    unknown = sorted(i for i in traits if i not in seen)
    if unknown:
        fail("traits of ids without an entry: %r" % unknown[:10])
    for e in entries:
        derive(e, attrs, extra, ilists)
        e.traits |= traits.get(e.id, 0)
    flat = flatten(build_tables(entries))
    if len(flat) >= 65536:
        fail("entry table too large")

    out = []
    w = out.append
    w("// Generated by code_analyzer/x86_decoder/tools/gen_x86_tables.py from")
    w("// code_analyzer/x86_decoder/data/x86_opcodes.txt. Do not edit.")
    w("")
    # Implicit register lists.
    for name, bit in HEADER_BITS:
        w("static_assert(%s == 0x%08xu, \"%s differs from the generator\");" % (name, bit, name))
    w("")
    w("namespace x86tables {")
    w("")
    w("const uint32_t kImplicitRegisterIds[] = {")
    offsets, pos, body = {}, 0, []
    for k in sorted(ilists):
        offs = []
        for lst in ilists[k]:
            offs.append(pos)
            body.append(", ".join(str(r) for r in lst))
            pos += len(lst)
        offsets[k] = offs
    w("  " + ", ".join(b for b in body if b) + ",")
    w("};")
    w("const x86_implicit_register_use kImplicitUse[] = {")
    w("  {0, 0, nullptr, nullptr},")
    for k in sorted(ilists):
        r, wr = ilists[k]
        w("  {%d, %d, kImplicitRegisterIds + %d, kImplicitRegisterIds + %d},  // i%d" % (
            len(r), len(wr), offsets[k][0], offsets[k][1], k))
    w("};")
    w("const uint32_t kImplicitUseCount = %d;" % (len(ilists) + 1))
    w("")
    w("const Descriptor kDescriptors[%d] = {" % 1011)
    for i in range(1011):
        e = seen.get(i)
        if e is None:
            w("  {},")
            continue
        ops = []
        for s in e.operand_descs:
            ops.append("{OT_%s, %d, %d, %d, %d}" % (s[0], s[1], s[2], s[3], s[4]))
        while len(ops) < 3:
            ops.append("{}")
        w("  {0x%08x, 0x%08x, %d, %d, %d, %d, {%s}},  // %s" % (
            e.flags, e.flags2, e.implicit, len(e.operand_descs), e.ilist[0] + 1, e.ilist[1] + 1,
            ", ".join(ops), e.family))
    w("};")
    w("")
    w("const uint32_t kTraits[%d] = {" % 1011)
    words = [seen[i].traits if i in seen else 0 for i in range(1011)]
    for i in range(0, 1011, 8):
        w("  " + " ".join("0x%05x," % x for x in words[i:i + 8]))
    w("};")
    w("")
    w("const TableEntry kEntries[%d] = {" % len(flat))
    for i in range(0, len(flat), 8):
        w("  " + " ".join("{%d, %d}," % x for x in flat[i:i + 8]))
    w("};")
    w("")
    w("const MnemonicRow kMnemonicRows[] = {")
    w("  {0, {0, 0, 0}, \"\", \"\"},")
    for i in range(3, 1011):
        e = seen[i]
        d = display_codes(e)
        w("  {%d, {%d, %d, %d}, %s, %s}," % (i, d[0], d[1], d[2], c_string(e.att), c_string(e.family)))
    w("};")
    w("const uint32_t kMnemonicRowCount = %d;" % (1 + 1008))
    w("const uint32_t kMnemonicRowOfId[1011] = {")
    w("  " + ", ".join(["0", "0", "0"] + [str(i - 2) for i in range(3, 1011)]))
    w("};")
    w("")
    w("}  // namespace x86tables")
    open(sys.argv[2], "w").write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
