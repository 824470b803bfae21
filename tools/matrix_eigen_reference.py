#!/usr/bin/python3
"""Reference eigenvalues for the matrix pack's tests.

Computes the eigenvalues of a few named matrices and matrix pencils with
numpy/scipy (LAPACK underneath) and writes packs/matrix/tests/data/eigen.txt:
for each case a line "case NAME KIND N" (KIND eig or gen), the matrix (and for
gen the second matrix) as N lines of N numbers each, then "values K" and K
lines "re im". Infinite generalized eigenvalues are left out. Numbers carry
17 significant digits. Run from anywhere: /usr/bin/python3 tools/matrix_eigen_reference.py
"""
import os

import numpy as np
import scipy.linalg as sl

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, '..', 'packs', 'matrix', 'tests', 'data', 'eigen.txt')


def frank(n):
    # Upper Hessenberg with ill-conditioned small eigenvalues.
    return np.array([[n + 1 - max(i, j) if j >= i - 1 else 0 for j in range(1, n + 1)]
                     for i in range(1, n + 1)], dtype=float)


def companion(coeffs):
    # Monic polynomial x^n + c1 x^(n-1) + ... + cn.
    n = len(coeffs)
    c = np.zeros((n, n))
    c[0, :] = -np.asarray(coeffs, dtype=float)
    c[1:, :-1] = np.eye(n - 1)
    return c


def cases():
    yield 'jordan3', 'eig', np.array([[2.0, 1, 0], [0, 2, 1], [0, 0, 2]]), None
    # (x - 1)^2 (x + 2): a defective double root.
    yield 'companion_double_root', 'eig', companion([0.0, -3.0, 2.0]), None
    yield 'frank6', 'eig', frank(6), None
    yield 'rotation_scaled', 'eig', np.array([[0.0, -2, 0], [2, 0, 0], [0, 0, 3]]), None
    yield 'graded', 'eig', np.array([[1.0, 1e6, 0], [1e-6, 1, 1e6], [0, 1e-6, 1]]), None
    yield 'isolated', 'eig', np.array([[4.0, 1, 2, 3], [0, 5, 0, 0], [1, 2, 3, 4], [0, 0, 0, 6]]), None
    yield 'cyclic4', 'eig', np.roll(np.eye(4), 1, axis=0), None
    yield 'gen_spd', 'gen', np.array([[4.0, 1, 0], [1, 3, 1], [0, 1, 2]]), \
        np.array([[2.0, 0.5, 0], [0.5, 2, 0.5], [0, 0.5, 2]])
    yield 'gen_complex', 'gen', np.array([[0.0, 1], [-1, 0]]), np.array([[2.0, 1], [0, 1]])
    yield 'gen_singular_b', 'gen', np.array([[1.0, 2, 0], [3, 4, 1], [0, 1, 5]]), \
        np.array([[1.0, 0, 0], [0, 1, 0], [0, 0, 0]])


def fmt(x):
    return repr(float(x))


def main():
    lines = ['# eigenvalues by numpy %s / scipy %s' % (np.__version__, __import__('scipy').__version__)]
    for name, kind, a, b in cases():
        n = a.shape[0]
        lines.append('case %s %s %d' % (name, kind, n))
        for m in (a,) if b is None else (a, b):
            for row in m:
                lines.append(' '.join(fmt(x) for x in row))
        if kind == 'eig':
            w = np.linalg.eigvals(a)
        else:
            alpha, beta = sl.eig(a, b, right=False, homogeneous_eigvals=True)
            scale = np.abs(b).max()
            keep = np.abs(beta) > 1e-12 * scale
            w = alpha[keep] / beta[keep]
        lines.append('values %d' % len(w))
        for z in w:
            lines.append('%s %s' % (fmt(np.real(z)), fmt(np.imag(z))))
    with open(OUT, 'w') as f:
        f.write('\n'.join(lines) + '\n')


if __name__ == '__main__':
    main()
