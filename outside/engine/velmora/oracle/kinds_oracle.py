"""An independent check of the data engine's rows, cell by cell.

Reads the sampling databases with sqlite3 (counts come from GROUP BY
aggregates, never from the engine's grouping), the module binaries' symbols
with readelf -sW / -SW / -lW and c++filt, computes the rows of every request
kind the way the engine documents them (kinds.def, builder.h, selection.h),
and compares them with what velmora-dump prints for the same request.

  kinds_oracle.py --dump VELMORA_DUMP --sample FOLDER [--tool VELMORA_TOOL]

Exit status 0 when every case agrees; the first difference is printed.
"""

import argparse
import collections
import os
import re
import shutil
import sqlite3
import subprocess
import sys
import tempfile

ERRORS = {"module": 0x80320002, "functions": 0x80320003, "classes": 0x80320004, "sources": 0x80320005,
          "many": 0x80320008}

# The columns of each grouping: (name, role, cell); ids and ProcessID are the
# per-source ones.
COLUMNS = {
    "processes": [("*PelorinID0*", "S", "process_index"), ("ProcessName", "L", "process_name"),
                  ("ProcessID", "S", "pid"), ("ProcessPath", "L", "process_path")],
    "threads": [("*PelorinID0*", "S", "thread_index"), ("ThreadName", "L", "thread_name"), ("ThreadID", "S", "tid"),
                ("ThreadUserDefined", "L", "thread_user"), ("*PelorinID1*", "S", "process_index"),
                ("ProcessName", "L", "process_name"), ("ProcessID", "S", "pid"), ("ProcessPath", "L", "process_path")],
    "modules": [("*PelorinID0*", "S", "module_index"), ("ModuleName", "L", "module_name"),
                ("SectionName", "L", "section_name"), ("ModulePath", "L", "module_path"),
                ("ResolvedModulePath", "L", "resolved"), ("CodeMode", "L", "code_mode"),
                ("*PelorinID1*", "S", "process_index"), ("ProcessName", "L", "process_name"),
                ("ProcessID", "S", "pid"), ("ProcessPath", "L", "process_path")],
}
MODULE_LABELS = [("ModuleName", "L", "module_name"), ("ModulePath", "L", "module_path"),
                 ("ModuleID", "L", "symbol_id"), ("CodeMode", "L", "code_mode")]
COLUMNS["rva"] = [("*PelorinID0*", "S", "module_index"), ("DisplayName", "L", "display"), ("RVA", "L", "rva"),
                  ("Size", "L", "size")] + MODULE_LABELS
COLUMNS["functions"] = [("*PelorinID0*", "S", "module_index"), ("DisplayName", "L", "display"), ("RVA", "L", "rva"),
                        ("Size", "L", "size"), ("Segment", "L", "segment"), ("Offset", "L", "offset"),
                        ("Class", "L", "klass"), ("File Name", "L", "file")] + MODULE_LABELS
COLUMNS["classes"] = [("*PelorinID0*", "S", "module_index"), ("Class", "L", "klass")] + MODULE_LABELS
COLUMNS["sources"] = [("*PelorinID0*", "S", "module_index"), ("File Name", "L", "file")] + MODULE_LABELS
COLUMNS["locations"] = [("*PelorinID0*", "S", "module_index"), ("DisplayName", "L", "display"), ("RVA", "L", "rva"),
                        ("Size", "L", "size"), ("Segment", "L", "segment"), ("Offset", "L", "offset"),
                        ("Class", "L", "klass"), ("File Name", "L", "file")] + MODULE_LABELS
GROUPING = {0: "processes", 1: "threads", 2: "modules", 3: "rva", 4: "functions", 5: "classes", 6: "sources",
            7: "locations", 9: "processes", 10: "threads", 11: "modules", 13: "modules"}
NUMERIC = {"process_index", "pid", "thread_index", "tid", "module_index", "code_mode", "rva", "size", "segment",
           "offset"}


def folder(path):
    return path if not path or path[-1] in "/\\" else path + "/"


def class_of(name):
    """The demangled name before its last "::", outside parentheses and template brackets."""
    depth, end = 0, len(name)
    for i, c in enumerate(name):
        if c == "<":
            depth += 1
        elif c == ">" and depth:
            depth -= 1
        elif c == "(" and depth == 0:
            end = i
            break
    depth, last, i = 0, -1, 0
    while i + 1 < end:
        c = name[i]
        if c == "<":
            depth += 1
        elif c == ">" and depth:
            depth -= 1
        elif depth == 0 and name[i:i + 2] == "::":
            last = i
            i += 1
        i += 1
    return name[:last] if last >= 0 else ""


def run(cmd, **kw):
    return subprocess.run(cmd, capture_output=True, text=True, check=True, **kw).stdout


_symbols = {}


def symbols_of(path):
    """Functions of an ELF binary: (rva, size, segment, offset, demangled, class, file), by rva; None: no file."""
    if path in _symbols:
        return _symbols[path]
    if not path or not os.path.isfile(path):
        _symbols[path] = None
        return None
    try:
        headers = run(["readelf", "-lW", path])
        sections = run(["readelf", "-SW", path])
        table = run(["readelf", "-sW", path])
    except subprocess.CalledProcessError:
        _symbols[path] = None
        return None
    base = None
    for line in headers.splitlines():
        parts = line.split()
        if parts and parts[0] == "LOAD":
            vaddr = int(parts[2], 16) & ~0xFFF
            base = vaddr if base is None else min(base, vaddr)
    base = base or 0
    addr = {}
    for line in sections.splitlines():
        if "]" not in line or "[" not in line:
            continue
        head, rest = line.split("]", 1)
        number = head.split("[")[1].strip()
        if not number.isdigit():
            continue
        parts = rest.split()
        if len(parts) >= 4:
            addr[int(number)] = int(parts[2], 16)
    found, source = [], ""
    for line in table.splitlines():
        parts = line.split()
        if len(parts) < 8 or not parts[0].endswith(":") or not parts[0][:-1].isdigit():
            continue
        value, size, kind, ndx, name = int(parts[1], 16), int(parts[2], 0), parts[3], parts[6], parts[7]
        if kind == "FILE":
            source = name
        elif kind == "FUNC" and ndx.isdigit():
            found.append((value - base, size, int(ndx), value - addr.get(int(ndx), 0), name, source))
    names = run(["c++filt"], input="\n".join(f[4] for f in found) + "\n").splitlines() if found else []
    funcs, seen = [], set()
    for (rva, size, seg, off, _, src), dem in sorted(zip(found, names), key=lambda p: p[0][0]):
        if rva in seen:
            continue
        seen.add(rva)
        funcs.append([rva, size, seg, off, dem, class_of(dem), src])
    for i, f in enumerate(funcs):
        if f[1] == 0:
            f[1] = funcs[i + 1][0] - f[0] if i + 1 < len(funcs) and funcs[i + 1][2] == f[2] else 1
    _symbols[path] = funcs
    return funcs


def function_at(funcs, rva):
    for f in funcs or []:
        if f[0] <= rva < f[0] + f[1]:
            return f
    return None


class Source:
    def __init__(self, path):
        con = sqlite3.connect(path)
        q = lambda sql: list(con.execute(sql))
        self.processes = {i: (pid, p or "", n or "") for i, pid, p, n in
                          q("SELECT FldProcessIndex, FldPID, FldPath, FldName FROM TblProcesses")}
        self.threads = {i: (p, tid, un or "", u or "") for i, p, tid, un, u in
                        q("SELECT FldThreadIndex, FldProcessIndex, FldTID, FldUserDefinedName, FldUserDefined "
                          "FROM TblThreads")}
        self.modules = {i: (p or "", n or "", b or "", s or "") for i, p, n, b, s in
                        q("SELECT FldModuleNameIndex, FldPath, FldName, FldBinaryPath, FldModuleSymbolId "
                          "FROM TblModuleNames")}
        self.sections = {i: (m, p, n or "", mode) for i, m, p, n, mode in
                         q("SELECT FldModuleSectionIndex, FldModuleNameIndex, FldProcessIndex, FldSectionName, "
                           "FldCodeMode FROM TblModuleSections")}
        self.events = [n for _, n in q("SELECT FldEventIndex, FldEventName FROM TblEvents ORDER BY FldEventIndex")]
        self.event_at = {i: k for k, (i, _) in
                         enumerate(q("SELECT FldEventIndex, FldEventName FROM TblEvents ORDER BY FldEventIndex"))}
        self.cpus = [c for (c,) in q("SELECT DISTINCT FldCPU FROM TblSamples ORDER BY FldCPU")]
        # The counts, aggregated by SQL over every column the groupings use.
        self.rows = q("SELECT FldModuleSectionIndex, FldModuleNameIndex, FldProcessIndex, FldThreadIndex, "
                      "FldEventIndex, FldLoadOffset, FldCodeMode, FldCPU, Sum(FldTotalSamples) FROM TblSamples "
                      "GROUP BY 1, 2, 3, 4, 5, 6, 7, 8")
        con.close()

    def binary(self, module):
        m = self.modules.get(module)
        if not m:
            return ""
        return m[2] if m[2] else (folder(m[0]) + m[1] if m[1] else "")

    def thread_name(self, t):
        th = self.threads.get(t)
        if not th:
            return "Unknown"
        return th[2] if th[2] else "Thread %d" % th[1]


def parse_ids(texts):
    out = set()
    for t in texts:
        t = t.strip(" \t")
        try:
            out.add(int(t))
        except ValueError:
            return None
    return out if texts else None


def selection(params):
    def first(*names):
        for n in names:
            if params.get(n):
                return params[n]
        return []
    low = lambda texts: {t.lower() for t in texts} if texts else None
    sel = {}
    sel["pids"] = parse_ids(first("Pr Process Indexes", "Pelorin5 Process Indexes"))
    sel["pnames"] = None if sel["pids"] is not None else low(first("Pr Process Names", "Pelorin5 Process Names"))
    sel["tpairs"] = sel["tnamepairs"] = sel["tnames"] = None
    pairs = params.get("Pelorin5 Process Thread Indexes") or []
    if pairs:
        ids = [(parse_ids([a]), parse_ids([b])) for a, b in pairs]
        if all(a is not None and b is not None for a, b in ids):
            sel["tpairs"] = {(min(a), min(b)) for a, b in ids}
    names = params.get("Pelorin5 Process Thread Names") or []
    if sel["tpairs"] is None and names:
        sel["tnamepairs"] = {(a.lower(), b.lower()) for a, b in names}
    if sel["tpairs"] is None and sel["tnamepairs"] is None:
        sel["tnames"] = low(first("Pr Thread Names"))
    sel["tuser"] = low(first("Pr Thread User Defined"))
    sel["mids"] = parse_ids(first("Pr Module Indexes", "Pelorin5 Module Indexes", "Pr Module IDs"))
    sel["mnames"] = None if sel["mids"] is not None else low(first("Pr Module Names", "Module Names"))
    sel["sections"] = low(first("Pr Section Names"))
    sel["functions"] = low(first("DEFunctionSelected"))
    sel["classes"] = low(first("DEClassSelected"))
    sel["files"] = low(first("DESourceSelected"))
    return sel


def compute(kind, databases, params, processor):
    grouping = GROUPING[kind]
    sel = selection(params)
    if any(len(v) > 65536 for v in params.values()):
        return ERRORS["many"]
    per_cpu = kind in (9, 10, 11) or processor == -1
    only = processor if processor is not None and processor >= 0 else None
    symbolic = grouping in ("functions", "classes", "sources", "locations")
    zoom = sel["functions"] or sel["classes"] or sel["files"]
    sources = [Source(d) for d in databases]
    groups_of, states = [], {}
    for s in sources:
        cpus = [only] if only is not None else (s.cpus if per_cpu else [])
        stride = 1 + len(cpus) if per_cpu else 1
        groups = collections.OrderedDict()
        for sec, mod, proc, thr, ev, off, mode, cpu, n in s.rows:
            rva = off & 0xFFFFFFFF
            if only is not None and cpu != only:
                continue
            if ev not in s.event_at:
                continue
            p = s.processes.get(proc)
            th = s.threads.get(thr)
            m = s.modules.get(mod)
            if sel["pids"] is not None and proc not in sel["pids"]:
                continue
            if sel["pnames"] is not None and (p[2] if p else "Unknown").lower() not in sel["pnames"]:
                continue
            owner = th[0] if th else proc
            if sel["tpairs"] is not None and (owner, thr) not in sel["tpairs"]:
                continue
            if sel["tnamepairs"] is not None:
                op = s.processes.get(owner)
                if ((op[2] if op else "Unknown").lower(), s.thread_name(thr).lower()) not in sel["tnamepairs"]:
                    continue
            if sel["tnames"] is not None and s.thread_name(thr).lower() not in sel["tnames"]:
                continue
            if sel["tuser"] is not None and (th[3] if th else "").lower() not in sel["tuser"]:
                continue
            if sel["mids"] is not None and mod not in sel["mids"]:
                continue
            if sel["mnames"] is not None and (m[1] if m else "Unknown").lower() not in sel["mnames"]:
                continue
            if sel["sections"] is not None and (sec not in s.sections or s.sections[sec][2].lower() not in sel["sections"]):
                continue
            f = None
            if symbolic or zoom:
                funcs = symbols_of(s.binary(mod))
                states[(id(s), mod)] = funcs
                f = function_at(funcs, rva)
                if zoom:
                    if f is None:
                        continue
                    if sel["functions"] is not None and f[4].lower() not in sel["functions"]:
                        continue
                    if sel["classes"] is not None and (f[5] or "[no class]").lower() not in sel["classes"]:
                        continue
                    if sel["files"] is not None and f[6].lower() not in sel["files"]:
                        continue
            if grouping == "processes":
                key = (proc,)
            elif grouping == "threads":
                key = (thr,)
            elif grouping == "modules":
                key = (sec,) if sec in s.sections else (-1, mod, proc)
            elif grouping in ("rva", "locations"):
                key = (mod, rva, mode)
            elif grouping == "functions":
                key = (mod, f[0] if f else -1, mode)
            elif grouping == "classes":
                key = (mod, "[unknown]" if not f else (f[5] or "[no class]"))
            else:
                key = (mod, f[6] if f and f[6] else "[unknown]")
            if key not in groups:
                g = {"process": proc, "thread": thr, "module": mod, "section": sec, "mode": mode,
                     "rva": f[0] if grouping == "functions" and f else rva, "f": f,
                     "counts": [0.0] * (len(s.events) * stride)}
                if grouping == "threads" and th:
                    g["process"] = th[0]
                if grouping == "modules" and sec in s.sections:
                    g["module"], g["process"], _, g["mode"] = s.sections[sec]
                if grouping in ("classes", "sources"):
                    g["text"] = key[1]
                groups[key] = g
            g = groups[key]
            base = s.event_at[ev] * stride
            g["counts"][base] += n
            if stride > 1 and cpu in cpus:
                g["counts"][base + 1 + cpus.index(cpu)] += n
        groups_of.append((s, cpus, stride, list(groups.values())))
    if symbolic and states:
        found = [v for v in states.values()]
        if all(v is None for v in found):
            return ERRORS["module"]
        ready = [v for v in found if v]
        if not ready:
            return ERRORS["functions"]
        if grouping == "classes" and not any(f[5] for v in ready for f in v):
            return ERRORS["classes"]
        if grouping == "sources" and not any(f[6] for v in ready for f in v):
            return ERRORS["sources"]

    def cell(name, g, s):
        p = s.processes.get(g["process"])
        th = s.threads.get(g["thread"])
        m = s.modules.get(g["module"])
        sec = s.sections.get(g["section"])
        f = g["f"]
        if name == "process_index": return g["process"]
        if name == "process_name": return p[2] if p else "Unknown"
        if name == "pid": return p[0] if p else -1
        if name == "process_path": return folder(p[1]) if p else ""
        if name == "thread_index": return g["thread"]
        if name == "thread_name": return s.thread_name(g["thread"])
        if name == "tid": return th[1] if th else -1
        if name == "thread_user": return th[3] if th else ""
        if name == "module_index": return g["module"]
        if name == "module_name": return m[1] if m else "Unknown"
        if name == "section_name": return sec[2] if sec else ""
        if name == "module_path": return folder(m[0]) if m else ""
        if name == "resolved": return s.binary(g["module"]) if m else ""
        if name == "code_mode": return g["mode"]
        if name == "symbol_id": return m[3] if m else ""
        if name == "display":
            if grouping == "rva": return "0x%08X" % g["rva"]
            if grouping == "functions": return f[4] if f else "[unknown]"
            if f and g["rva"] != f[0]: return "%s+0x%X" % (f[4], g["rva"] - f[0])
            return f[4] if f else "0x%08X" % g["rva"]
        if name == "rva": return 0 if grouping == "functions" and not f else g["rva"]
        if name == "size": return (f[1] if f else 0) if grouping == "functions" else 1
        if name == "segment": return f[2] if f else 0
        if name == "offset":
            if not f: return 0 if grouping == "functions" else g["rva"]
            return f[3] + (g["rva"] - f[0])
        if name == "klass":
            if grouping == "classes": return g["text"]
            if grouping == "functions": return f[5] if f else ""
            return "[unknown]" if not f else (f[5] or "[no class]")
        if name == "file": return g["text"] if grouping == "sources" else (f[6] if f else "")
        raise KeyError(name)

    spec = COLUMNS[grouping]
    names, where, event_base = [], [], []
    for k, (s, cpus, stride, _) in enumerate(groups_of):
        for c in spec:
            if k > 0 and c[1] == "L":
                continue
            names.append(c[0])
            where.append((c, -1 if c[1] == "L" else k))
        event_base.append(len(names))
        for e in s.events:
            names.append(e)
            where.append(("event", k))
            if stride > 1:
                for cpu in cpus:
                    names.append(str(cpu))
                    where.append(("event", k))
    if not groups_of:
        names = [c[0] for c in spec]
        where = [(c, -1 if c[1] == "L" else 0) for c in spec]
    rows, row_of = [], {}
    for k, (s, cpus, stride, groups) in enumerate(groups_of):
        for g in groups:
            label = tuple(cell(c[2], g, s) for c in spec if c[1] == "L")
            if label not in row_of:
                row_of[label] = len(rows)
                rows.append([None] * len(names))
                for i, (c, src) in enumerate(where):
                    if c == "event":
                        rows[-1][i] = 0.0
                    elif src == -1:
                        rows[-1][i] = cell(c[2], g, s)
            row = rows[row_of[label]]
            for i, (c, src) in enumerate(where):
                if src == k and c != "event":
                    row[i] = cell(c[2], g, s)
            for j, v in enumerate(g["counts"]):
                row[event_base[k] + j] += v
    label_at = [i for i, (c, src) in enumerate(where) if c != "event" and src == -1]
    first_event = event_base[0] if groups_of and groups_of[0][0].events else None

    def order(row):
        key = []
        if first_event is not None:
            key.append(-row[first_event])
        for i in label_at:
            key.append((0, row[i]))
        key.append((0, -1) if row[0] is None else (1, row[0]))
        return key
    rows.sort(key=order)
    text = lambda v: "NULL" if v is None else ("%.17g" % v if isinstance(v, float) else str(v))
    return [names] + [[text(v) for v in r] for r in rows]


def engine(dump, kind, databases, params, processor):
    cmd = [dump, str(kind)] + databases
    if processor is not None:
        cmd += ["--processor", str(processor)]
    for name, values in params.items():
        if values and isinstance(values[0], tuple):
            cmd += ["--pairs", name + "=" + ",".join(a + ":" + b for a, b in values)]
        else:
            cmd += ["--param", name + "=" + ",".join(values)]
    out = run(cmd)
    if out.startswith("ERROR "):
        return int(out.split()[1], 16)
    return [line.split("\t") for line in out.rstrip("\n").split("\n")]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dump", required=True)
    parser.add_argument("--sample", required=True)
    parser.add_argument("--tool")
    args = parser.parse_args()
    run_db = os.path.join(args.sample, "run.sdb")
    compare_db = os.path.join(args.sample, "compare.sdb")
    if args.tool and not os.path.exists(compare_db):
        run([args.tool, "convert", os.path.join(args.sample, "compare.tb5")])
    con = sqlite3.connect(run_db)
    pname = con.execute("SELECT FldName FROM TblProcesses ORDER BY FldProcessIndex").fetchone()[0]
    mname = con.execute("SELECT FldName FROM TblModuleNames ORDER BY FldModuleNameIndex").fetchone()[0]
    con.close()
    cases = []
    for kind in (0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 13):
        cases.append((kind, [run_db], {}, None))
    cases += [
        (1, [run_db], {"Pr Process Indexes": ["         1"]}, None),
        (2, [run_db], {"Pr Process Names": [pname.upper()], "Pr Process Indexes": ["x"]}, None),
        (4, [run_db], {"Pr Module Indexes": ["1", " 2"]}, None),
        (3, [run_db], {"Module Names": [mname]}, None),
        (4, [run_db], {}, 1),
        (0, [run_db], {}, -1),
        (3, [run_db], {}, -1),
    ]
    # The themes' parameter sequences: identifiers as the tables show them
    # ("%10d"), names, pair arrays, repeated names, empty 8-bit arrays.
    con = sqlite3.connect(run_db)
    procs = con.execute("SELECT FldProcessIndex, FldName FROM TblProcesses ORDER BY FldProcessIndex").fetchall()[:2]
    threads = con.execute("SELECT t.FldThreadIndex, t.FldTID, t.FldProcessIndex, p.FldName FROM TblThreads t JOIN "
                          "TblProcesses p ON p.FldProcessIndex = t.FldProcessIndex ORDER BY 1").fetchall()[:3]
    mods = con.execute("SELECT FldModuleNameIndex, FldName, FldPath FROM TblModuleNames ORDER BY 1").fetchall()[:2]
    con.close()
    pad = lambda n: "%10d" % n
    p_ids, p_names = [pad(i) for i, _ in procs], [n for _, n in procs]
    tp_ids, tp_names = [pad(t[2]) for t in threads], [t[3] for t in threads]
    tt_ids, tt_names = [pad(t[0]) for t in threads], ["Thread %d" % t[1] for t in threads]
    m_ids, m_names = [pad(i) for i, _, _ in mods], [n for _, n, _ in mods]
    process_params = {"Pelorin5 Process Indexes": p_ids, "Pelorin5 Process Names": p_names,
                      "Pr Process Indexes": p_ids, "Pr Process Names": p_names}
    thread_params = {"Pelorin5 Process Thread Indexes": list(zip(tp_ids, tt_ids)),
                     "Pelorin5 Process Thread Names": list(zip(tp_names, tt_names)),
                     "Pr Process Indexes": tp_ids, "Pr Process Names": tp_names,
                     "Pr Thread Names": tt_names, "Pr Thread User Defined": ["" for _ in threads]}
    module_params = {"Pr Process Indexes": tp_ids[:2], "Pr Process Names": tp_names[:2],
                     "Pr Thread Names": tt_names[:2], "Pr Thread User Defined": ["", ""],
                     "Pr Module Indexes": m_ids, "Pr Module Names": m_names, "Pr Module IDs": m_ids,
                     "Pr Module Pathes": [p for _, _, p in mods], "Pelorin5 Module Indexes": m_ids,
                     "Module Full Path": [p + n for _, n, p in mods],
                     "Pelorin5 Process Thread Indexes": list(zip(tp_ids[:2], tt_ids[:2])),
                     "Pelorin5 Process Thread Names": list(zip(tp_names[:2], tt_names[:2])),
                     "Module Names": m_names}
    cases += [
        (1, [run_db], process_params, None),
        (10, [run_db], process_params, None),
        (2, [run_db], thread_params, None),
        (2, [run_db], {"Pr Process Indexes": tp_ids, "Pr Process Names": tp_names}, None),
        (4, [run_db], module_params, None),
        (3, [run_db], module_params, None),
        (1, [run_db], {"Pelorin5 Process Indexes": [], "Pelorin5 Process Names": []}, None),
        (2, [run_db], {"Pelorin5 Process Thread Names": list(zip(tp_names, tt_names))}, None),
    ]
    # Threads with user-defined texts, on a copy of the sample: "Pr Thread User
    # Defined" narrows the rows by itself and beside the names and pairs.
    scratch = tempfile.TemporaryDirectory(prefix="velmora-oracle-")
    named_db = os.path.join(scratch.name, "named.sdb")
    shutil.copyfile(run_db, named_db)
    con = sqlite3.connect(named_db)
    con.execute("UPDATE TblThreads SET FldUserDefined = CASE FldThreadIndex % 3 WHEN 0 THEN 'ui' "
                "WHEN 1 THEN 'Worker' ELSE '' END")
    con.commit()
    user = {i: u for i, u in con.execute("SELECT FldThreadIndex, FldUserDefined FROM TblThreads")}
    con.close()
    tt_user = [user[t[0]] for t in threads]
    cases += [
        (1, [named_db], {"Pr Thread User Defined": ["UI"]}, None),
        (0, [named_db], {"Pr Thread User Defined": ["worker", "nobody"]}, None),
        (3, [named_db], {"Pr Thread Names": tt_names, "Pr Thread User Defined": ["ui", "x"]}, None),
        (2, [named_db], dict(thread_params, **{"Pr Thread User Defined": tt_user[:2]}), None),
        (1, [named_db], dict(thread_params, **{"Pr Thread User Defined": ["x", "y"]}), None),
    ]
    if os.path.exists(compare_db):
        for kind in (0, 1, 2, 4):
            cases.append((kind, [run_db, compare_db], {}, None))
    # The zoom: the hottest function of the first kind-4 rows.
    rows = compute(4, [run_db], {}, None)
    names = [r[rows[0].index("DisplayName")] for r in rows[1:]] if isinstance(rows, list) else []
    names = [n for n in names if n != "[unknown]"]
    if names:
        cases.append((3, [run_db], {"DEFunctionSelected": [names[0]]}, None))
        cases.append((1, [run_db], {"DEFunctionSelected": names[:2]}, None))
    classes = compute(5, [run_db], {}, None)
    if isinstance(classes, list) and len(classes) > 1:
        cases.append((4, [run_db], {"DEClassSelected": [classes[1][classes[0].index("Class")]]}, None))
    failed = 0
    if args.tool:
        # velmora-tool top lists the hottest functions: the first rows of kind 4.
        top = run([args.tool, "top", run_db, "--count", "5"]).rstrip("\n").split("\n")
        want = [r[rows[0].index("DisplayName")] + "  [" + r[rows[0].index("ModuleName")] + "]" for r in rows[1:6]]
        got = [re.sub(r"^(\s*\d+)+\s+", "", line) for line in top[1:]]
        if got != want:
            failed += 1
            print("DIFFERS: velmora-tool top: %r\n  oracle %r" % (top, want))
        else:
            print("agrees: velmora-tool top: %d functions" % len(got))
    for kind, dbs, params, processor in cases:
        want = compute(kind, dbs, params, processor)
        got = engine(args.dump, kind, dbs, params, processor)
        what = "kind %d over %d result(s), parameters %r, processor %r" % (kind, len(dbs), params, processor)
        if want != got:
            failed += 1
            print("DIFFERS: " + what)
            if isinstance(want, int) or isinstance(got, int):
                print("  oracle %r, engine %r" % (want if isinstance(want, int) else "rows",
                                                   got if isinstance(got, int) else "rows"))
            else:
                if want[0] != got[0]:
                    print("  columns: oracle %r\n           engine %r" % (want[0], got[0]))
                for i, (a, b) in enumerate(zip(want, got)):
                    if a != b:
                        print("  row %d: oracle %r\n         engine %r" % (i, a, b))
                        break
                if len(want) != len(got):
                    print("  rows: oracle %d, engine %d" % (len(want) - 1, len(got) - 1))
        else:
            n = want if isinstance(want, int) else len(want) - 1
            print("agrees: %s: %s" % (what, "answer 0x%08X" % n if isinstance(want, int) else "%d rows" % n))
    print("%d passed, %d failed" % (len(cases) + (1 if args.tool else 0) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
