#!/usr/bin/env python3
"""Runs the main job (pelorin-host) and checks what it writes with tools of
its own: pngcheck for every picture, Pillow for what each shows (never one
colour; the hotspot bars ranked and scaled like the sqlite3 command line's
counts on the same database; the legend's swatches in the colours the
colour broker deals), LibreOffice for the workbook (converted to CSV: the
visible then the computed columns, the selected rows, sqlite3's values),
and the program's own contract: --help, and a bad path that exits non-zero
with a clear message, writing nothing.

usage: check_main_job.py --host PELORIN_HOST --work FOLDER
"""
import argparse
import csv
import os
import re
import shutil
import subprocess
import sys
import tempfile

from PIL import Image

# The engine's independent oracle reads the modules' symbols (readelf, c++filt).
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "engine", "velmora", "oracle"))
import kinds_oracle  # noqa: E402

# The colour broker's palette (0x00BBGGRR), dealt from slot 1 on.
PALETTE = [0xFFFF80, 0xFF9999, 0x663399, 0x00FFFF, 0xBBBB44, 0x660066, 0x8080FF, 0xCC6600, 0xFFCCCC,
           0x800000, 0xFF00FF, 0xFFFF00, 0x800080, 0x000080, 0x808000, 0xFF0000, 0x808080]


def rgb(colorref):
    return (colorref & 0xFF, (colorref >> 8) & 0xFF, (colorref >> 16) & 0xFF)


DEALT = [rgb(PALETTE[(1 + i) % len(PALETTE)]) for i in range(len(PALETTE))]

THEMES = ["processes", "threads", "modules"]
PAGES = 5
EXPORTED = 5  # the hotspot rows the main job selects and exports

failures = []


def fail(text):
    failures.append(text)
    print("FAIL: " + text)


def run(argv, **kw):
    return subprocess.run(argv, capture_output=True, text=True, **kw)


def sqlite(db, sql):
    out = run(["sqlite3", "-batch", "-separator", "\t", db, sql])
    if out.returncode != 0:
        raise RuntimeError("sqlite3: " + out.stderr)
    return [line.split("\t") for line in out.stdout.splitlines() if line]


def top(db, column, where):
    """The value of `column` with the most samples of the first event under
    `where`: the top row of a table sorted by its first event's samples."""
    rows = sqlite(db, "SELECT %s, Sum(FldTotalSamples) s FROM TblSamples WHERE FldEventIndex = 1%s "
                      "GROUP BY 1 ORDER BY s DESC, 1 LIMIT 1" % (column, where))
    return int(rows[0][0])


def counts(db, column, where, events):
    """Per value of `column` under `where`, the samples of each event."""
    out = {}
    for key, event, n in sqlite(db, "SELECT %s, FldEventIndex, Sum(FldTotalSamples) FROM TblSamples WHERE 1 = 1%s "
                                    "GROUP BY 1, 2" % (column, where)):
        out.setdefault(key, [0] * events)[int(event) - 1] += int(n)
    return out


def function_counts(db, where, events, functions):
    """Per function of `functions` (rva, size, ...; -1 outside them) under
    `where`, the samples of each event, from sqlite3's counts per address."""
    out = {}
    for offset, n in counts(db, "FldLoadOffset", where, events).items():
        rva = int(offset) & 0xFFFFFFFF
        f = next((f for f in functions if f[0] <= rva < f[0] + f[1]), None)
        row = out.setdefault(f[0] if f else -1, [0] * events)
        for e in range(events):
            row[e] += n[e]
    return out


def symbol_counts(db, where, events, functions, label):
    """Per label of a function (`label` of its symbols entry: the class or
    the source file) under `where`, the samples of each event; addresses
    outside every function count as "[unknown]", functions without a class
    as "[no class]"."""
    out = {}
    for key, n in function_counts(db, where, events, functions).items():
        f = next((f for f in functions if f[0] == key), None)
        text = "[unknown]" if not f else (f[label] or ("[no class]" if label == 5 else "[unknown]"))
        row = out.setdefault(text, [0] * events)
        for e in range(events):
            row[e] += n[e]
    return out


def drilled(db):
    """The selections of the walk: the top process, its top thread, that
    thread's top module."""
    process = top(db, "FldProcessIndex", "")
    thread = top(db, "FldThreadIndex", " AND FldProcessIndex = %d" % process)
    where = " AND FldProcessIndex = %d AND FldThreadIndex = %d" % (process, thread)
    section = top(db, "FldModuleSectionIndex", where)
    module = int(sqlite(db, "SELECT FldModuleNameIndex FROM TblModuleSections WHERE FldModuleSectionIndex = %d"
                        % section)[0][0])
    return {"processes": "", "threads": " AND FldProcessIndex = %d" % process, "modules": where,
            "hotspots": where + " AND FldModuleNameIndex = %d" % module, "module": module}


def expected_pictures():
    """Every picture the walk must write: per theme the selection summary
    beside the view, the view with its legend, the table and the bar chart;
    the hotspots by function, address, source file and class (the sample's
    module has every symbol they need); the marked range."""
    names = []
    for theme in THEMES + ["hotspots"]:
        names += [theme + "-summary", theme + "-legend"]
        if theme != "hotspots":
            names += [theme + "-table", theme + "-bar-chart"]
    for g in ("function", "rva", "source-file", "class"):
        names += ["hotspots-table-" + g, "hotspots-bar-chart-" + g]
    names.append("time-range-view")
    return names


def check_help(host):
    out = run([host, "--help"])
    if out.returncode != 0 or "usage: pelorin-host" not in out.stdout:
        fail("--help: exit %d, %r" % (out.returncode, out.stdout[:200]))


def check_bad_path(host, work):
    target = os.path.join(work, "bad")
    out = run([host, "--out", target, os.path.join(work, "nowhere", "run.tb5")])
    if out.returncode == 0:
        fail("a missing result exits 0")
    if "no result file" not in out.stderr:
        fail("a missing result is not named clearly: %r" % out.stderr)
    if os.path.exists(target) or out.stdout:
        fail("a missing result wrote something")
    out = run([host, "--size", "12"])
    if out.returncode == 0 or "--size" not in out.stderr:
        fail("a bad --size is not refused clearly: %r" % out.stderr)


def one_colour(path):
    with Image.open(path) as im:
        im = im.convert("RGB")
        return im.getcolors(1) is not None


def check_picture(path):
    out = run(["pngcheck", "-q", path])
    if out.returncode != 0:
        fail("pngcheck %s: %s" % (path, out.stdout + out.stderr))
    if one_colour(path):
        fail("%s is one colour" % path)


def solid_block(im, colour, size=6):
    """True when the picture holds a size x size block of exactly `colour`."""
    w, h = im.size
    px = im.load()
    for y in range(0, h - size, 2):
        run_len = 0
        for x in range(w):
            if px[x, y] == colour:
                run_len += 1
                if run_len >= size and all(px[x - size + 1 + dx, y + dy] == colour
                                           for dx in range(size) for dy in range(size)):
                    return True
            else:
                run_len = 0
    return False


def check_legend(path, rows):
    with Image.open(path) as im:
        im = im.convert("RGB")
        for i in range(rows):
            if not solid_block(im, DEALT[i]):
                fail("%s: no swatch in the dealt colour %s of row %d" % (path, DEALT[i], i + 1))


def bands(path, colour):
    """The bars of `colour`, top down: (length in pixels, or None for a row
    drawn hatched as the selected one)."""
    with Image.open(path) as im:
        im = im.convert("RGB")
        w, h = im.size
        px = im.load()
        rows = []
        for y in range(h):
            xs = [x for x in range(w) if px[x, y] == colour]
            rows.append((min(xs), max(xs), len(xs)) if xs else None)
    found, band = [], []
    for r in rows + [None]:
        if r:
            band.append(r)
        elif band:
            left = min(b[0] for b in band)
            right = max(b[1] for b in band)
            filled = max(b[2] for b in band)
            found.append((left, right - left + 1 if filled >= 0.9 * (right - left + 1) else None))
            band = []
    # Bars start at the chart's axis; anything else of the colour (the
    # legend's swatch) starts elsewhere.
    lefts = [left for left, _ in found]
    axis = max(set(lefts), key=lefts.count) if lefts else 0
    return [length for left, length in found if abs(left - axis) <= 1]


def fits(pairs):
    """Whether lengths follow counts as a*count + b within 2 px, with the
    bars' offset b (their edge under the axis) at most 3 px."""
    low, high = min(pairs, key=lambda p: p[1]), max(pairs, key=lambda p: p[1])
    if high[1] == low[1]:
        return all(abs(g - high[0]) <= 2 for g, _ in pairs)
    a = (high[0] - low[0]) / (high[1] - low[1])
    b = high[0] - a * high[1]
    return abs(b) <= 3 and all(abs(g - (a * c + b)) <= 2 for g, c in pairs)


def check_bars(path, rows):
    """rows: one list of counts per chart row, an entry per event. The first
    event's bars rank like its counts; every event's bars scale like its
    counts (within 2 px), for a run of consecutive rows in the chart's order
    (rows of equal first counts in any order)."""
    bars = [bands(path, DEALT[e]) for e in range(len(rows[0]))] if rows else []
    plain = [g for g in bars[0] if g] if bars else []
    if len(plain) < 2:
        fail("%s: %d bars" % (path, len(plain)))
        return
    ascending = plain[0] < plain[-1]
    if plain != sorted(plain, reverse=not ascending):
        fail("%s: the bars of the first event do not rank: %s" % (path, bars[0]))
        return
    ranked = sorted(rows, key=lambda r: r[0], reverse=not ascending)
    n = len(bars[0])
    for start in range(0, len(ranked) - n + 1):
        window = ranked[start:start + n]
        ok = True
        for e, got in enumerate(bars):
            if len(got) != n:
                ok = False
                break
            # Within a run of equal first counts, lengths and counts pair up in sorted order.
            # A run cut by the window's edge may show any of its rows: only
            # the first event's bars (all equal) are paired there.
            pairs, i = [], 0
            while i < n:
                j = i
                while j < n and window[j][0] == window[i][0]:
                    j += 1
                cut = (i == 0 and start > 0 and ranked[start - 1][0] == window[0][0]) or \
                      (j == n and start + n < len(ranked) and ranked[start + n][0] == window[-1][0])
                lengths = sorted(g for g in got[i:j] if g)
                wanted = sorted(r[e] for r in window[i:j])
                if len(lengths) == j - i and (e == 0 or not cut):
                    pairs += list(zip(lengths, wanted))
                i = j
            if len(pairs) < 2 or not fits(pairs):
                ok = False
                break
        if ok:
            return
    fail("%s: the bars %s do not scale like sqlite3's counts %s" % (path, bars, ranked[:24]))


def check_workbook(path, work, db, sel, functions, events, exported):
    """The report sheet as LibreOffice reads it: the visible columns, then the
    computed ones (each event's samples first), one line per selected row,
    the hottest functions in order, each with sqlite3's counts."""
    outdir = os.path.join(work, "csv")
    os.makedirs(outdir, exist_ok=True)
    profile = "file://" + os.path.join(work, "lo-profile")
    sheets = "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1"
    out = run(["soffice", "-env:UserInstallation=" + profile, "--headless", "--norestore", "--convert-to", sheets,
               "--outdir", outdir, path], timeout=300)
    csv_path = os.path.join(outdir, os.path.splitext(os.path.basename(path))[0] + "-Report 1.csv")
    if out.returncode != 0 or not os.path.exists(csv_path):
        fail("LibreOffice did not read %s: %s" % (path, out.stdout + out.stderr))
        return
    with open(csv_path, newline="", encoding="utf-8") as f:
        rows = list(csv.reader(f))
    header, body = rows[0], rows[1:]
    computed = ["%s Samples" % e for e in events]
    if header[:3] != ["DisplayName", "RVA", "Size"]:
        fail("the workbook's visible columns are %s" % header[:5])
    where = [header.index(c) if c in header else -1 for c in computed]
    if -1 in where or min(where) < header.index("CodeMode"):
        fail("the workbook's computed columns %s do not follow the visible ones: %s" % (computed, header))
        return
    if len(body) != exported:
        fail("the workbook holds %d rows, not the %d selected" % (len(body), exported))
    samples = function_counts(db, sel["hotspots"], len(events), functions)
    per_event = [{k: v[e] for k, v in samples.items()} for e in range(len(events))]
    hottest = sorted(functions, key=lambda f: -per_event[0].get(f[0], 0))
    for i, row in enumerate(body):
        f = hottest[i]
        if row[0] != f[4] or int(row[1]) != f[0] or int(row[2]) != f[1]:
            fail("workbook row %d is %s, sqlite3 and the symbols say %s at %d size %d" % (i + 1, row[:3], f[4], f[0], f[1]))
        for e, column in enumerate(where):
            if int(float(row[column])) != per_event[e].get(f[0], 0):
                fail("workbook row %d (%s): %s %s, sqlite3 says %d" % (i + 1, row[0], header[column], row[column],
                                                                     per_event[e].get(f[0], 0)))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--host", required=True)
    ap.add_argument("--work", required=True)
    a = ap.parse_args()
    os.makedirs(a.work, exist_ok=True)
    work = tempfile.mkdtemp(prefix="main-job-", dir=a.work)
    try:
        check_help(a.host)
        check_bad_path(a.host, work)
        out_dir = os.path.join(work, "out")
        job = run([a.host, "--out", out_dir], timeout=1500)
        sys.stderr.write(job.stderr)
        if job.returncode != 0:
            fail("the main job exits %d" % job.returncode)
            return 1
        written = job.stdout.splitlines()
        for path in written:
            if not os.path.isfile(path):
                fail("named but not written: " + path)
        pictures = [p for p in written if p.endswith(".png")]
        shown = {}
        for p in pictures:
            m = re.fullmatch(r"(\d\d)-(.+)\.png", os.path.basename(p))
            if not m:
                fail("a picture named out of order: " + p)
                continue
            shown[m.group(2)] = p
            check_picture(p)
        for name in expected_pictures():
            if name not in shown:
                fail("no picture " + name)
        options = [n for n in shown if n.startswith("options-")]
        if len(options) != PAGES:
            fail("%d option pages rendered, not %d" % (len(options), PAGES))
        db = os.path.join(out_dir, "home", "results", "run.sdb")
        sel = drilled(db)
        events = [r[0] for r in sqlite(db, "SELECT FldEventName FROM TblEvents ORDER BY FldEventIndex")]
        binary = kinds_oracle.Source(db).binary(sel["module"])
        functions = kinds_oracle.symbols_of(binary) or []
        if not functions:
            fail("no symbols in " + binary)
        # Each chart's bars, every event, against sqlite3's counts.
        charts = {"processes-bar-chart": counts(db, "FldProcessIndex", sel["processes"], len(events)),
                  "threads-bar-chart": counts(db, "FldThreadIndex", sel["threads"], len(events)),
                  "modules-bar-chart": counts(db, "FldModuleSectionIndex", sel["modules"], len(events)),
                  "hotspots-bar-chart-function": function_counts(db, sel["hotspots"], len(events), functions),
                  "hotspots-bar-chart-rva": counts(db, "FldLoadOffset", sel["hotspots"], len(events)),
                  "hotspots-bar-chart-source-file": symbol_counts(db, sel["hotspots"], len(events), functions, 6),
                  "hotspots-bar-chart-class": symbol_counts(db, sel["hotspots"], len(events), functions, 5)}
        for name, rows in charts.items():
            if name in shown:
                check_bars(shown[name], list(rows.values()))
        for name, path in shown.items():
            if name.endswith("-legend"):
                check_legend(path, len(events))
        books = [p for p in written if p.endswith(".xlsx")]
        if len(books) != 1:
            fail("%d workbooks written, not one" % len(books))
        else:
            check_workbook(books[0], work, db, sel, functions, events, EXPORTED)
    finally:
        if not failures:
            shutil.rmtree(work, ignore_errors=True)
    print("main job: %s" % ("%d checks failed" % len(failures) if failures else "every check passed"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
