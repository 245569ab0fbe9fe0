#!/usr/bin/env python3
"""An independent model of the computed-column calculators.

Reads lines "rate total v0 v1 ..." (one event column each) from standard
input and prints, per column, the count cells and the percentage cells the
calculators must store: counts are factor x value truncated toward zero
(factor 1 for rate 0), percentages the truncated entries over the untruncated
total x 100 (0.0 for a zero total), for rows 0 to the last row given.
"""
import math
import sys

for line in sys.stdin:
    fields = line.split()
    if not fields:
        continue
    rate = int(fields[0])
    values = [float(v) for v in fields[2:]]
    factor = rate if rate != 0 else 1
    counts = [math.trunc(factor * v) for v in values]
    total = sum(values)
    entries = [max(0, min(0xFFFFFFFF, math.trunc(v))) for v in values]
    percents = [0.0 if total == 0 else e / total * 100.0 for e in entries]
    print("counts", " ".join(str(c) for c in counts))
    print("percents", " ".join(repr(p) for p in percents))
