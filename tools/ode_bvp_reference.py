#!/usr/bin/python3
"""Reference values for the boundary-value and elliptic functions of the
differential-equation pack's tests, written into packs/ode/tests/data/:

- bratu.txt: y'' + lam * exp(y) = 0, y(0) = y(1) = 0, the lower branch, by
  scipy's solve_bvp at a tight tolerance: one line "lam y'(0)" per lam.
- relax_asymmetric.txt: the five-point equation with unequal neighbour
  coefficients on a 17 x 17 grid (coefficients, source and boundary as in
  the comment), solved directly with scipy.sparse.linalg.spsolve: a line
  "n", then the grid, one row per line.

Run from anywhere: /usr/bin/python3 tools/ode_bvp_reference.py
"""
import os

import numpy as np
import scipy
from scipy.integrate import solve_bvp
from scipy.sparse import lil_matrix
from scipy.sparse.linalg import spsolve

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, '..', 'packs', 'ode', 'tests', 'data')


def bratu(lam):
    x = np.linspace(0.0, 1.0, 201)
    y0 = np.zeros((2, x.size))
    s = solve_bvp(lambda t, y: np.vstack([y[1], -lam * np.exp(y[0])]),
                  lambda ya, yb: np.array([ya[0], yb[0]]), x, y0, tol=1e-12, max_nodes=200000)
    assert s.success, s.message
    return s.sol(0.0)[1]


# Grid row j, column l (from 0) at s = j / (n - 1), t = l / (n - 1).
def coefficients(n):
    s = np.arange(n)[:, None] / (n - 1.0) * np.ones((1, n))
    t = np.ones((n, 1)) * np.arange(n)[None, :] / (n - 1.0)
    a = 1.0 + 0.4 * t          # u[j+1][l]
    b = 1.0 - 0.4 * t          # u[j-1][l]
    c = 1.0 + 0.3 * s          # u[j][l+1]
    d = 1.0 - 0.2 * s          # u[j][l-1]
    e = -(a + b + c + d) - 0.5
    f = 0.01 * np.sin(np.pi * s) * (1.0 + t)
    u = s + t * t              # boundary values; interior start 0
    u[1:-1, 1:-1] = 0.0
    return a, b, c, d, e, f, u


def relax_reference(n):
    a, b, c, d, e, f, u = coefficients(n)
    m = n - 2
    index = lambda j, l: (j - 1) * m + (l - 1)
    A = lil_matrix((m * m, m * m))
    rhs = np.zeros(m * m)
    for j in range(1, n - 1):
        for l in range(1, n - 1):
            k = index(j, l)
            rhs[k] = f[j, l]
            A[k, k] = e[j, l]
            for coef, jj, ll in ((a, j + 1, l), (b, j - 1, l), (c, j, l + 1), (d, j, l - 1)):
                if 1 <= jj <= n - 2 and 1 <= ll <= n - 2:
                    A[k, index(jj, ll)] = coef[j, l]
                else:
                    rhs[k] -= coef[j, l] * u[jj, ll]
    x = spsolve(A.tocsr(), rhs)
    out = u.copy()
    for j in range(1, n - 1):
        for l in range(1, n - 1):
            out[j, l] = x[index(j, l)]
    return out


def main():
    os.makedirs(OUT, exist_ok=True)
    with open(os.path.join(OUT, 'bratu.txt'), 'w') as f:
        f.write("# Bratu y'' + lam exp(y) = 0, y(0) = y(1) = 0, lower branch: lam y'(0); "
                "solve_bvp tol 1e-12 (scipy %s)\n" % scipy.__version__)
        for lam in (0.5, 1.0, 2.0, 3.0):
            f.write('%.17g %.17g\n' % (lam, bratu(lam)))
    n = 17
    u = relax_reference(n)
    with open(os.path.join(OUT, 'relax_asymmetric.txt'), 'w') as f:
        f.write('# a = 1 + 0.4 t, b = 1 - 0.4 t, c = 1 + 0.3 s, d = 1 - 0.2 s, e = -(a + b + c + d) - 0.5, '
                'f = 0.01 sin(pi s) (1 + t), boundary s + t^2, s = j / (n - 1) by rows, t = l / (n - 1) '
                'by columns; spsolve (scipy %s)\n' % scipy.__version__)
        f.write('%d\n' % n)
        for row in u:
            f.write(' '.join('%.17g' % v for v in row) + '\n')


if __name__ == '__main__':
    main()
