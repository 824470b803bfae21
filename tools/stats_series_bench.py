#!/usr/bin/python3
"""scipy's curve_fit (method "lm", analytic Jacobian) on the genfit data of
bench/stats_series.cpp. Prints "name milliseconds" (the best of five runs)."""
import time

import numpy as np
from scipy.optimize import curve_fit


def model(t, a, b, c, d):
    return a * np.exp(-b * t) * np.cos(c * t) + d


def jac(t, a, b, c, d):
    e, co, s = np.exp(-b * t), np.cos(c * t), np.sin(c * t)
    return np.column_stack((e * co, -a * t * e * co, -a * t * e * s, np.ones_like(t)))


n = 10000
i = np.arange(n)
x = 6.0 * i / n
y = 3 * np.exp(-0.4 * x) * np.cos(2.1 * x) + 0.2 + 0.05 * (((i * 7919) % 1000) / 500.0 - 1)
times = []
for _ in range(5):
    t0 = time.perf_counter()
    curve_fit(model, x, y, p0=[2, 0.5, 2, 0], method="lm", jac=jac)
    times.append(time.perf_counter() - t0)
print("genfit/10000", min(times) * 1000)
