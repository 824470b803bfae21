#!/usr/bin/python3
"""numpy and scipy doing the work of bench/stats_fits.cpp on the same data:
least squares of degree 3 in two factors (design matrix built as regress
builds it), a not-a-knot cubic spline, polynomial roots, a median. Prints
"name milliseconds", the best of five runs of each."""
import timeit

import numpy as np
from scipy.interpolate import CubicSpline


def U(i):
    return ((np.asarray(i, dtype=np.int64) * 7919) % 10007) / 10007.0


def best(f, number):
    return min(timeit.repeat(f, number=number, repeat=5)) / number * 1e3


n = 100000
i = np.arange(n)
a, b = 4 * U(i) - 2, 4 * U(i + n) - 2
y = 1 + a - 2 * b + a * b * b + 0.1 * U(3 * i)
# The ten monomials of degree <= 3 in a and b.
exps = [(p, q) for p in range(4) for q in range(4) if p + q <= 3]


def regress():
    X = np.column_stack([a ** p * b ** q for p, q in exps])
    return np.linalg.lstsq(X, y, rcond=None)[0]


xs = i + U(i) / 2
ys = np.sin(xs / 10) + U(i + 1)
c = 2 * U(np.arange(100)) - 1
v = U(np.arange(1000000)) + 1e-7 * (np.arange(1000000) % 1000)
print("regress/100000", best(regress, 5))
print("cspline/100000", best(lambda: CubicSpline(xs, ys), 5))
print("polyroots/99", best(lambda: np.roots(c[::-1]), 20))
print("median/1000000", best(lambda: np.median(v), 5))
