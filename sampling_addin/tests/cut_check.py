#!/usr/bin/env python3
"""Checks a time-range drill-down's subset database against the raw file.

The sqlite3 command line reads the marks database: the raw-data sample
counts of the two marks (the range, smaller first) and their elapsed times.
The data engine's independent raw reader counts the samples of that range
per process; the sqlite3 command line groups the subset database's samples
by process. Both must agree, and the subset's collection time must be the
time between the two marks.

usage: cut_check.py ORACLE_DIR RAW MARKS_DB SUBSET_DB FIRST_MARK SECOND_MARK
(ORACLE_DIR: the folder of the data engine's velmora_oracle.py)
Exit status 0 when everything agrees; 1 with what differs on standard output.
"""

import collections
import subprocess
import sys


def sqlite(db, sql):
    """The rows the sqlite3 command line prints, as lists of texts."""
    out = subprocess.run(["sqlite3", "-batch", "-separator", "|", db, sql], capture_output=True, text=True,
                         check=True).stdout
    return [line.split("|") for line in out.splitlines() if line]


def main(argv):
    if len(argv) != 7:
        print(__doc__)
        return 2
    oracle_dir, raw_path, marks_db, subset_db = argv[1:5]
    first_mark, second_mark = int(argv[5]), int(argv[6])
    sys.path.insert(0, oracle_dir)
    import velmora_oracle as oracle  # noqa: E402

    counts = sqlite(marks_db,
                    "SELECT tblDataMarks.fldSampleCount FROM tblDataMarks INNER JOIN tblDataTypes ON "
                    "tblDataMarks.fldDataTypeIndex = tblDataTypes.fldDataTypeIndex WHERE "
                    "tblDataTypes.fldClipboardFormatString = 'Corvane Pelorin Sampling Raw Data' AND "
                    "tblDataMarks.fldMarkIndex IN (%d, %d) ORDER BY tblDataMarks.fldSampleCount"
                    % (first_mark, second_mark))
    times = sqlite(marks_db, "SELECT fldMarkIndex, fldElapsedTimeInMilliseconds FROM tblMarks WHERE "
                             "fldMarkIndex IN (%d, %d)" % (first_mark, second_mark))
    failures = []
    if len(counts) != 2 or len(times) != 2:
        print("marks %d and %d not both in %s" % (first_mark, second_mark, marks_db))
        return 1
    low, high = int(counts[0][0]), int(counts[1][0])
    elapsed = abs(int(times[0][1]) - int(times[1][1]))

    raw = oracle.read_raw(raw_path)
    expected = collections.Counter()
    for s in raw.samples[low:high]:
        expected[raw.processes[raw.threads[s.thread][0]][0]] += 1
    got = {int(pid) & 0xFFFFFFFF: int(n) for pid, n in sqlite(
        subset_db, "SELECT p.FldPID, SUM(s.FldTotalSamples) FROM TblSamples s JOIN TblProcesses p "
                   "ON s.FldProcessIndex = p.FldProcessIndex GROUP BY p.FldPID")}
    if got != dict(expected):
        failures.append("samples per process: raw file %r, subset %r" % (dict(expected), got))
    duration = sqlite(subset_db, "SELECT FldCollectionDurationInMilliseconds FROM TblActivitySummary")
    if duration != [[str(elapsed)]]:
        failures.append("collection time %r, marks %d ms apart" % (duration, elapsed))
    for f in failures:
        print(f)
    if not failures:
        print("%d samples from %d to %d in %d processes, %d ms" % (high - low, low, high, len(got), elapsed))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
