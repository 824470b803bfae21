#!/usr/bin/python3
"""Reference texts of the grid's number display, made with Python's own %e
and %f formatting: random magnitudes over the whole range of doubles, with
precisions, thresholds and zero tolerances across theirs.

    /usr/bin/python3 tools/grid_format_reference.py > components/dataio/grid/tests/data/format_reference.tsv

Columns: x as a hex float, precision, threshold, zero tolerance, the digits,
the exponent shown after them (0: none)."""
import math
import random


def format_number(x, p, t, z):
    if x != 0 and math.log10(x) < -z:
        x = 0.0
    e = 0 if x == 0 else math.floor(math.log10(x))
    if abs(e) - t in (-1, 0, 1):
        e = int(("%.*e" % (p, x)).split("e")[1])
    k = p + e - 15 if (e > 0 and p + e >= 16) else 0
    if k >= p:
        k = 0
    if -t < e < t:
        return ("%.*f" % (p - k, x)) + "0" * k, 0
    s = "%.*e" % (p, x)
    digits, exp = s.split("e")
    return digits, int(exp)


def main():
    rng = random.Random(20270104)
    cases = []
    # Powers of ten and their neighbours, where rounding decides the exponent.
    for e in range(-8, 20):
        for m in (1.0, 9.999, 9.9999999, 0.99995):
            cases.append(m * 10.0 ** e)
    cases += [0.0, 2.5, 1234567.0, 99999.7, 0.0001234, 25.0, 5e-324, 1.7976931348623157e308]
    for _ in range(200):
        cases.append(10.0 ** rng.uniform(-320, 308) * rng.uniform(1, 10))
    settings = [(2, 5, 307), (0, 0, 307), (15, 15, 307), (6, 3, 10), (3, 15, 5), (10, 12, 100), (1, 1, 0)]
    for x in cases:
        if not math.isfinite(x):
            continue
        for p, t, z in settings:
            digits, exp = format_number(x, p, t, z)
            print("%s\t%d\t%d\t%d\t%s\t%d" % (x.hex(), p, t, z, digits, exp))


main()
