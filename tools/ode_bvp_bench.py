#!/usr/bin/python3
"""The peers of bench/ode_bvp.cpp on the same problems: scipy's solve_bvp on
Bratu's problem (y'' + exp(y) = 0, y(0) = y(1) = 0) and a sparse direct solve
(scipy.sparse.linalg.spsolve) of the five-point Poisson system on a 257 x 257
grid whose discrete solution is sin(pi x) sin(2 pi y). Prints the best of
several runs, in milliseconds, with the error reached.
Run: /usr/bin/python3 tools/ode_bvp_bench.py
"""
import time

import numpy as np
import scipy
from scipy.integrate import solve_bvp
from scipy.sparse import diags, identity, kron
from scipy.sparse.linalg import spsolve

SLOPE = 0.54935272877527075  # y'(0), packs/ode/tests/data/bratu.txt


def best(f, repeat=7):
    times = []
    out = None
    for _ in range(repeat):
        t = time.perf_counter()
        out = f()
        times.append(time.perf_counter() - t)
    return min(times) * 1e3, out


def bratu(tol):
    x = np.linspace(0.0, 1.0, 11)
    s = solve_bvp(lambda t, y: np.vstack([y[1], -np.exp(y[0])]), lambda ya, yb: np.array([ya[0], yb[0]]),
                  x, np.zeros((2, x.size)), tol=tol, max_nodes=100000)
    assert s.success
    return s.sol(0.0)[1]


def poisson(n):
    h = 1.0 / (n - 1)
    m = n - 2
    t = diags([np.ones(m - 1), -2 * np.ones(m), np.ones(m - 1)], [-1, 0, 1])
    a = (kron(identity(m), t) + kron(t, identity(m))).tocsc() / (h * h)
    s = np.arange(1, n - 1) * h
    u = np.outer(np.sin(np.pi * s), np.sin(2 * np.pi * s))  # rows by x, columns by y
    rhs = a @ u.ravel()
    return a, rhs, u.ravel()


def main():
    print('scipy', scipy.__version__)
    for tol in (1e-6, 1e-10):
        ms, slope = best(lambda: bratu(tol))
        print("solve_bvp Bratu tol %g: %.3f ms, |y'(0) error| %.2e" % (tol, ms, abs(slope - SLOPE)))
    a, rhs, u = poisson(257)
    ms, x = best(lambda: spsolve(a, rhs), repeat=3)
    print('spsolve 257 x 257 Poisson: %.1f ms, max error %.2e' % (ms, np.max(np.abs(x - u))))


if __name__ == '__main__':
    main()
