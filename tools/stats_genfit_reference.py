#!/usr/bin/python3
"""Reference fits for vornp1's genfit from scipy's curve_fit (method "lm").

Writes packs/stats/tests/data/genfit.txt: one line per vector,
"case field value value ...". Run with Debian's Python: /usr/bin/python3.
"""
import os

import numpy as np
import scipy
from scipy.optimize import curve_fit

here = os.path.dirname(os.path.abspath(__file__))
out_path = os.path.join(here, "..", "packs", "stats", "tests", "data", "genfit.txt")


def exponential(x, a, b, c):
    return a * np.exp(-b * x) + c


def damped(x, a, b, c, d):
    return a * np.exp(-b * x) * np.cos(c * x) + d


rng = np.random.default_rng(20270104)
cases = []
x = np.linspace(0, 4, 50)
cases.append(("exp_decay", exponential, x, exponential(x, 2.5, 1.3, 0.5) + rng.normal(0, 0.05, x.size), [1, 1, 0]))
x = np.sort(rng.uniform(0, 10, 120))
cases.append(("exp_growth", exponential, x, exponential(x, 0.3, -0.25, -1) + rng.normal(0, 0.1, x.size), [1, -0.1, 0]))
x = np.linspace(0, 6, 80)
cases.append(("damped_cosine", damped, x, damped(x, 3, 0.4, 2.1, 0.2) + rng.normal(0, 0.05, x.size), [2, 0.5, 2, 0]))

with open(out_path, "w") as out:
    out.write("# Written by tools/stats_genfit_reference.py from scipy's curve_fit (method lm).\n")
    out.write("# scipy %s numpy %s\n" % (scipy.__version__, np.__version__))
    for name, f, x, y, p0 in cases:
        p, _ = curve_fit(f, x, y, p0=p0, method="lm", xtol=1e-15, ftol=1e-15, maxfev=100000)
        for field, v in (("x", x), ("y", y), ("a0", p0), ("params", p)):
            out.write("%s %s %s\n" % (name, field, " ".join("%.17g" % t for t in v)))
