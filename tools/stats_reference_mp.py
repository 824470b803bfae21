#!/usr/bin/env python3
"""Checks the quantile rows of packs/stats/tests/data/distributions.csv
(written by tools/stats_reference.R) for the beta, F and Student's t laws
against 50-digit mpmath solutions, and writes the rows where R's value is
off by more than 1e-13 (relative) to packs/stats/tests/data/overrides.csv
with the high-precision value. R's qbeta loses digits in far tails; the
test takes these rows from here instead. Run from the repository root with
Debian's python3-mpmath:  /usr/bin/python3 tools/stats_reference_mp.py"""
import csv
import mpmath as mp

mp.mp.dps = 50
SRC = "packs/stats/tests/data/distributions.csv"
OUT = "packs/stats/tests/data/overrides.csv"


def solve_lower(target, a, b):
    """u = ln x with I_x(a, b) = target, by bisection on [-2000, 0]."""
    lt = mp.log(target)
    lo, hi = mp.mpf(-2000), mp.mpf(0)
    for _ in range(220):
        mid = (lo + hi) / 2
        v = mp.betainc(a, b, 0, mp.exp(mid), regularized=True)
        if v > 0 and mp.log(v) < lt or v == 0:
            lo = mid
        else:
            hi = mid
    return (lo + hi) / 2


def qbeta(p, a, b):
    """(x, 1 - x) with I_x(a, b) = p, solving the smaller tail."""
    p = mp.mpf(p)
    if p <= mp.mpf(1) / 2:
        u = solve_lower(p, a, b)
        return mp.exp(u), -mp.expm1(u)
    u = solve_lower(1 - p, b, a)
    return -mp.expm1(u), mp.exp(u)


def reference(dist, p, a, b):
    if dist == "beta":
        return qbeta(p, a, b)[0]
    if dist == "F":
        x, y = qbeta(p, mp.mpf(a) / 2, mp.mpf(b) / 2)
        return b * x / (a * y)
    if dist == "t":
        p = mp.mpf(p)
        tail = 2 * min(p, 1 - p)
        if tail >= 1:
            return mp.mpf(0)
        x, y = qbeta(tail, mp.mpf(a) / 2, mp.mpf(1) / 2)
        t = mp.sqrt(a * y / x)
        return -t if p < 0.5 else t
    return None


def main():
    rows = []
    with open(SRC) as f:
        for line in f:
            if line.startswith("#") or line.startswith("kind,"):
                continue
            kind, dist, x, a, b, value = line.strip().split(",")
            if kind != "q" or dist not in ("beta", "F", "t"):
                continue
            try:
                ref = reference(dist, float(x), float(a), float(b))
            except mp.libmp.libhyper.NoConvergence:
                continue  # mpmath's series cannot reach these parameters; R's value stands
            r = float(value)
            if ref == 0:
                bad = r != 0
            else:
                bad = abs(r - ref) > 1e-13 * abs(ref)
            if bad:
                rows.append((kind, dist, x, a, b, mp.nstr(ref, 17, min_fixed=1, max_fixed=0), value))
    with open(OUT, "w") as f:
        f.write("# Written by tools/stats_reference_mp.py: 50-digit mpmath values where R's differ by more than 1e-13.\n")
        f.write("kind,dist,x,a,b,value,r_value\n")
        for r in rows:
            f.write(",".join(r) + "\n")


if __name__ == "__main__":
    main()
