#!/usr/bin/env python3
"""Settings-file names by an independent path splitter.

Reads lines "count<TAB>path" and prints, for each, the per-result settings
file "<drive><folder><name>_<count>.ini" with the path split by ntpath
(drive, folder with its separator, name without its last extension). Names
beginning with a dot are split differently by the views' path splitter
(".tb5" is all extension there), so the caller leaves them out.
"""
import ntpath
import sys

for line in sys.stdin:
    line = line.rstrip("\n")
    if not line:
        continue
    count, path = line.split("\t", 1)
    head, tail = ntpath.split(path)
    folder = path[: len(path) - len(tail)]
    root, _ = ntpath.splitext(tail)
    print("%s%s_%d.ini" % (folder, root, int(count)))
