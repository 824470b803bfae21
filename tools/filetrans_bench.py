#!/usr/bin/python3
"""Times the peers of bench/dataio_files.cpp on the same 1000 x 1000 data:
numpy savetxt/loadtxt (comma-separated, 15 digits), scipy savemat/loadmat,
pandas to_stata/read_stata; best of 3, milliseconds.

Usage: /usr/bin/python3 tools/filetrans_bench.py
"""
import os, tempfile, time
import numpy as np, pandas as pd, scipy.io

n = 1000
m = ((np.arange(n * n) % 9973) * 0.001 - 3.5).reshape((n, n), order="F")
d = tempfile.mkdtemp()


def best(fn):
    t = []
    for _ in range(3):
        s = time.perf_counter()
        fn()
        t.append((time.perf_counter() - s) * 1000)
    return min(t)


csv, mat, dta = (os.path.join(d, x) for x in ("p.csv", "p.mat", "p.dta"))
df = pd.DataFrame(m, columns=[f"V{i + 1}" for i in range(n)])
rows = [
    ("text write (numpy.savetxt)", best(lambda: np.savetxt(csv, m, delimiter=",", fmt="%.15g"))),
    ("text read (numpy.loadtxt)", best(lambda: np.loadtxt(csv, delimiter=","))),
    ("MAT write (scipy.io.savemat)", best(lambda: scipy.io.savemat(mat, {"x": m}))),
    ("MAT read (scipy.io.loadmat)", best(lambda: scipy.io.loadmat(mat))),
    ("Stata write (pandas.to_stata)", best(lambda: df.to_stata(dta, write_index=False))),
    ("Stata read (pandas.read_stata)", best(lambda: pd.read_stata(dta))),
]
for name, ms in rows:
    print(f"{name}: {ms:.1f} ms")
