#!/usr/bin/env python3
"""Checks the engine's conversion of the bundled sample set against the oracle.

For every raw result of the set: the database the tool builds holds exactly
the distinct rows and counts the raw file says, and its summary tables hold
their sums; per function, class and source file of every module with symbols
the counts of the database equal those of the raw file, and every sampled
address is an instruction objdump decodes. Also: the database the build made,
a cut between two sample ordinals, a damaged file (refused, nothing written)
and the marks database.

usage: check_conversion.py --tool VELMORA_TOOL --sample SAMPLE_FOLDER
"""

import argparse
import collections
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import velmora_oracle as oracle  # noqa: E402

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL", what)


def one(db, sql):
    con = sqlite3.connect(db)
    rows = con.execute(sql).fetchall()
    con.close()
    return rows


def check_database(raw, db, first=0, last=None, name=""):
    expected = oracle.raw_rows(raw, first, last)
    got = oracle.sample_rows(db)
    check(got == expected, "%s: TblSamples rows (%d expected, %d read)" % (name, len(expected), len(got)))
    n = len(raw.samples[first:last])
    check(one(db, "SELECT FldTotalSamples FROM TblActivitySummary") == [(n,)], name + ": summary total")
    per_event = collections.Counter()
    per_module = collections.Counter()
    per_level = collections.Counter()
    for key, count in expected.items():
        per_event[key[3]] += count
        per_module[key[2]] += count
        per_level[key[6]] += count
    check(dict(one(db, "SELECT FldEventName, FldTotalSamples FROM TblEvents")) ==
          {e: per_event.get(e, 0) for e in raw.events}, name + ": event totals")
    check(dict(one(db, "SELECT FldName, FldTotalSamples FROM TblModuleNames")) ==
          {m[1]: per_module.get(m[1], 0) for m in raw.modules}, name + ": module totals")
    check(dict(one(db, "SELECT FldPrivilegeLevel, FldTotalSamples FROM TblPrivilegeLevelSummary")) == per_level,
          name + ": privilege-level totals")
    return got


def check_symbols(raw, rows, name):
    """Per function, class and source: counts from the raw file equal counts from the database rows."""
    for path, module in raw.modules:
        binary = os.path.join(path, module)
        if not os.path.exists(binary):
            continue
        symbols = oracle.read_symbols(binary)
        starts = oracle.instruction_starts(binary)
        from_raw, from_db = collections.Counter(), collections.Counter()
        index = raw.modules.index((path, module))
        for s in raw.samples:
            sec = raw.sections[s.section]
            if sec.module != index:
                continue
            rva = sec.rva + (s.address - sec.load)
            check(rva in starts, "%s: %s sample at %#x is not an instruction start" % (name, module, rva))
            if symbols:
                hit = [f for f in symbols if f.address <= rva < f.address + f.size]
                check(len(hit) == 1, "%s: %s sample at %#x in %d functions" % (name, module, rva, len(hit)))
                for f in hit:
                    from_raw[("function", f.demangled)] += 1
                    from_raw[("class", f.klass)] += 1
                    from_raw[("source", f.source)] += 1
        for key, count in rows.items():
            if key[2] != module:
                continue
            for f in symbols:
                if f.address <= key[4] < f.address + f.size:
                    from_db[("function", f.demangled)] += count
                    from_db[("class", f.klass)] += count
                    from_db[("source", f.source)] += count
        check(from_raw == from_db, "%s: %s per function, class and source" % (name, module))
        if symbols:
            top = max((c, k[1]) for k, c in from_db.items() if k[0] == "function")
            print("%s: %s: %d functions, hottest %s (%d samples)" % (name, module, len(symbols), top[1], top[0]))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("--sample", required=True)
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="velmora-oracle-")
    try:
        # The database the build made beside the bundled result.
        bundled = oracle.read_raw(os.path.join(args.sample, "run.tb5"))
        check_database(bundled, os.path.join(args.sample, "run.sdb"), name="bundled run.sdb")

        for result in ("run.tb5", "compare.tb5", "compare.tb3"):
            copy = os.path.join(work, result)
            shutil.copyfile(os.path.join(args.sample, result), copy)
            out = subprocess.run([args.tool, "convert", copy], capture_output=True, text=True)
            check(out.returncode == 0, result + ": convert: " + out.stderr)
            db = out.stdout.strip()
            raw = oracle.read_raw(copy)
            rows = check_database(raw, db, name=result)
            check_symbols(raw, rows, result)

        # A cut between two sample ordinals.
        run = os.path.join(work, "run.tb5")
        out = subprocess.run([args.tool, "cut", run, "100", "900", "--folder", work, "--elapsed", "2400"],
                             capture_output=True, text=True)
        check(out.returncode == 0, "cut: " + out.stderr)
        cut = out.stdout.strip()
        check(os.path.basename(cut) == "run_100_to_900.sdb", "cut name " + cut)
        check_database(bundled, cut, 100, 900, name="cut")
        check(one(cut, "SELECT FldCollectionDurationInMilliseconds FROM TblActivitySummary") == [(2400,)],
              "cut duration")

        # A damaged file: refused, and no database appears.
        damaged = os.path.join(work, "damaged.tb5")
        data = open(run, "rb").read()
        open(damaged, "wb").write(data[:-7])
        out = subprocess.run([args.tool, "convert", damaged], capture_output=True, text=True)
        check(out.returncode == 1, "damaged file converted")
        check(not os.path.exists(os.path.join(work, "damaged.sdb")), "damaged file left a database")
        try:
            oracle.read_raw(damaged)
            check(False, "the oracle read a damaged file")
        except oracle.Damaged:
            pass

        # The marks: the raw-data counts of marks 1 and 2, smaller first.
        marks = one(os.path.join(args.sample, "run.mdb"),
                    "SELECT tblDataMarks.fldSampleCount FROM tblDataMarks INNER JOIN tblDataTypes ON "
                    "tblDataMarks.fldDataTypeIndex = tblDataTypes.fldDataTypeIndex WHERE "
                    "tblDataTypes.fldClipboardFormatString = 'Corvane Pelorin Sampling Raw Data' AND "
                    "tblDataMarks.fldMarkIndex IN (2, 1) ORDER BY tblDataMarks.fldSampleCount")
        check(marks == [(100,), (900,)], "marks counts %r" % (marks,))
    finally:
        shutil.rmtree(work, ignore_errors=True)

    if failures:
        print("%d checks failed" % len(failures))
        return 1
    print("conversion equals the oracle")
    return 0


if __name__ == "__main__":
    sys.exit(main())
