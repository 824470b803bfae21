#!/usr/bin/python3
"""Reference values for vornp1's descriptive statistics, polynomial roots,
linear and polynomial regression and splines, from numpy and scipy.

Writes packs/stats/tests/data/fit_reference.txt. Each case:
  case NAME FUNCTION TOLERANCE
  arg KIND ...          one line per argument, in order
  expect N v...         real results (expectc N re... im... for complex)
  end
Argument kinds: real R C v... (row-major), complex R C re... im...,
col N v..., ccol N re... im..., scalar v, int v, func NAME (a basis
function the test defines). Tolerance is relative to max(1, |expected|).
"""
import os
import sys

import numpy as np
from scipy.interpolate import CubicSpline

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "packs", "stats", "tests", "data",
                   "fit_reference.txt")
rng = np.random.default_rng(20270104)
lines = []


def num(v):
    return repr(float(v))


def real(m):
    m = np.atleast_2d(np.asarray(m, dtype=float))
    return "real %d %d %s" % (m.shape[0], m.shape[1], " ".join(num(v) for v in m.ravel()))


def cplx(m):
    m = np.atleast_2d(np.asarray(m, dtype=complex))
    return "complex %d %d %s %s" % (m.shape[0], m.shape[1], " ".join(num(v) for v in m.real.ravel()),
                                    " ".join(num(v) for v in m.imag.ravel()))


def col(v):
    v = np.asarray(v, dtype=float).ravel()
    return "col %d %s" % (len(v), " ".join(num(x) for x in v))


def ccol(v):
    v = np.asarray(v, dtype=complex).ravel()
    return "ccol %d %s %s" % (len(v), " ".join(num(x) for x in v.real), " ".join(num(x) for x in v.imag))


def case(name, function, tol, args, expect):
    lines.append("case %s %s %r" % (name, function, tol))
    for a in args:
        lines.append("arg " + a)
    e = np.atleast_1d(np.asarray(expect))
    if np.iscomplexobj(e):
        lines.append("expectc %d %s %s" % (len(e), " ".join(num(v) for v in e.real),
                                           " ".join(num(v) for v in e.imag)))
    else:
        lines.append("expect %d %s" % (len(e), " ".join(num(v) for v in e)))
    lines.append("end")


# --- descriptive statistics -------------------------------------------------
def cov(a, b):
    # population covariance sum(a conj(b)) / N over all elements
    return np.cov(np.ravel(a), np.ravel(b), bias=True)[0, 1]


A = rng.normal(3, 2, (3, 4))
B = rng.normal(-1, 5, (3, 4))
Ac = rng.normal(0, 1, (2, 3)) + 1j * rng.normal(2, 1, (2, 3))
Bc = rng.normal(1, 3, (2, 3)) + 1j * rng.normal(0, 2, (2, 3))
case("cvar_real", "cvar", 1e-13, [real(A), real(B)], np.complex128(cov(A, B)))
case("cvar_complex", "cvar", 1e-13, [cplx(Ac), cplx(Bc)], np.complex128(cov(Ac, Bc)))
case("cvar_real_with_complex", "cvar", 1e-13, [real(A[:2, :3]), cplx(Bc)], np.complex128(cov(A[:2, :3], Bc)))
case("corr_real", "corr", 1e-13, [real(A), real(B)], np.complex128(np.corrcoef(A.ravel(), B.ravel())[0, 1]))
case("corr_complex", "corr", 1e-13, [cplx(Ac), cplx(Bc)],
     np.complex128(np.corrcoef(Ac.ravel(), Bc.ravel())[0, 1]))
case("var_real", "var", 1e-13, [real(A)], np.var(A))
case("var_complex", "var", 1e-13, [cplx(Ac)], np.var(Ac))
case("stdev_real", "stdev", 1e-13, [real(B)], np.std(B))
case("stdev_complex", "stdev", 1e-13, [cplx(Bc)], np.std(Bc))
v = rng.normal(10, 3, 25)
vc = rng.normal(0, 1, 17) + 1j * rng.normal(5, 2, 17)
case("Var_real", "Var", 1e-13, [col(v)], np.var(v, ddof=1))
case("Var_complex", "Var", 1e-13, [ccol(vc)], np.var(vc, ddof=1))
case("Stdev_real", "Stdev", 1e-13, [col(v)], np.std(v, ddof=1))
case("Stdev_complex", "Stdev", 1e-13, [ccol(vc)], np.std(vc, ddof=1))
case("Var_large_offset", "Var", 1e-9, [col(1e6 + v)], np.var(1e6 + v, ddof=1))
m = rng.normal(0, 1, 301)
case("median_odd", "median", 0, [col(m)], np.median(m))
case("median_even", "median", 0, [col(m[:300])], np.median(m[:300]))
M = rng.integers(-50, 50, (4, 6)).astype(float)
case("median_matrix", "median", 0, [real(M)], np.median(M))


# --- polynomial roots -------------------------------------------------------
def roots_case(name, coef_low_first, tol):
    c = np.asarray(coef_low_first, dtype=complex)
    r = np.roots(c[::-1])
    r = r[np.lexsort((r.imag, r.real))]
    case(name, "polyroots", tol, [ccol(c)], r.astype(complex))


roots_case("sqrt2", [-2, 0, 1], 1e-14)
roots_case("cubic_complex_coefficients", [1 + 2j, -3, 0.5j, 2], 1e-12)
roots_case("triple_root", np.polynomial.polynomial.polyfromroots([1, 1, 1, -2]), 1e-4)
roots_case("clustered", np.polynomial.polynomial.polyfromroots([1, 1.001, 0.999, 3]), 1e-7)
roots_case("double_complex_pair", np.polynomial.polynomial.polyfromroots([1j, 1j, -1j, -1j, 2]), 1e-6)
roots_case("degree99", rng.normal(0, 1, 100), 1e-8)

# --- regression -------------------------------------------------------------
def terms(k, n):
    """Rows of exponents in the fitting order."""
    if n == 0:
        return [[0] * k]
    if k == 1:
        return [[e] for e in range(n + 1)]
    if n == 1:
        return [[1 if j == i else 0 for j in range(k)] for i in range(k)] + [[0] * k]
    first = [t[:k - 1] + [t[k - 1] + 1] for t in terms(k, n - 1)]
    return first + [t + [0] for t in terms(k - 1, n)]


def design(X, n):
    T = terms(X.shape[1], n)
    return np.column_stack([np.prod(X ** np.array(t), axis=1) for t in T])


def regress_case(name, X, y, n, tol):
    coef = np.linalg.lstsq(design(X, n), y, rcond=None)[0]
    case(name, "regress", tol, [real(X), col(y), "int %d" % n], np.concatenate([[3, 3, n], coef]))
    return coef


x = np.sort(rng.uniform(-2, 3, 20))
y = 1 - 2 * x + 0.5 * x ** 3 + rng.normal(0, 0.1, 20)
case("regress_polyfit_degree3", "regress", 1e-10, [real(x[:, None]), col(y), "int 3"],
     np.concatenate([[3, 3, 3], np.polyfit(x, y, 3)[::-1]]))
X2 = rng.uniform(-1, 2, (30, 2))
y2 = 1 + X2[:, 0] - 2 * X2[:, 1] + X2[:, 0] * X2[:, 1] + rng.normal(0, 0.05, 30)
c2 = regress_case("regress_two_factors_degree2", X2, y2, 2, 1e-10)
X3 = rng.uniform(0, 1, (40, 3))
y3 = np.sin(X3.sum(axis=1)) + rng.normal(0, 0.01, 40)
regress_case("regress_three_factors_degree2", X3, y3, 2, 1e-9)
regress_case("regress_two_factors_degree3", X2, y2, 3, 1e-9)
# interp of a regression vector at a point of two factors.
p = np.array([[0.3, 1.2]])
vec = np.concatenate([[3, 3, 2], c2])
case("interp_regress_two_factors", "interp", 1e-10,
     [col(vec), real(X2), col(y2), col(p[0])], design(p, 2) @ c2)
# linfit with basis 1, x, sin x.
xl = np.linspace(0, 6, 15)
yl = 2 + 0.3 * xl - 1.5 * np.sin(xl) + rng.normal(0, 0.05, 15)
Dl = np.column_stack([np.ones_like(xl), xl, np.sin(xl)])
case("linfit_sin", "linfit", 1e-11, [col(xl), col(yl), "func one_x_sin"], np.linalg.lstsq(Dl, yl, rcond=None)[0])

# --- splines ----------------------------------------------------------------
xs = np.array([0.0, 0.7, 1.1, 2.0, 3.2, 3.5, 4.8, 6.0])
ys = np.cos(xs) + 0.1 * xs ** 2


def spline_vector(code, M):
    return np.concatenate([[0, 3, code], M])


nat = CubicSpline(xs, ys, bc_type="natural")
nak = CubicSpline(xs, ys, bc_type="not-a-knot")
case("lspline_natural", "lspline", 1e-12, [real(xs[:, None]), real(ys[:, None])], spline_vector(0, nat(xs, 2)))
case("cspline_not_a_knot", "cspline", 1e-12, [real(xs[:, None]), real(ys[:, None])], spline_vector(2, nak(xs, 2)))
# Parabolic ends: M0 = M1 and M(n-1) = M(n-2) with the interior continuity
# equations, as one dense system.
n = len(xs)
h = np.diff(xs)
S = np.zeros((n, n))
r = np.zeros(n)
S[0, 0], S[0, 1] = 1, -1
S[-1, -1], S[-1, -2] = 1, -1
for i in range(1, n - 1):
    S[i, i - 1], S[i, i], S[i, i + 1] = h[i - 1], 2 * (h[i - 1] + h[i]), h[i]
    r[i] = 6 * ((ys[i + 1] - ys[i]) / h[i] - (ys[i] - ys[i - 1]) / h[i - 1])
case("pspline_parabolic_ends", "pspline", 1e-12, [real(xs[:, None]), real(ys[:, None])],
     spline_vector(1, np.linalg.solve(S, r)))
for t in [-0.5, 0.0, 1.5, 3.5, 5.9, 7.0]:
    tag = ("%g" % t).replace("-", "m").replace(".", "p")
    case("interp_natural_at_" + tag, "interp", 1e-12,
         [col(spline_vector(0, nat(xs, 2))), real(xs[:, None]), real(ys[:, None]), "scalar %r" % t], nat(t))
    case("interp_not_a_knot_at_" + tag, "interp", 1e-12,
         [col(spline_vector(2, nak(xs, 2))), real(xs[:, None]), real(ys[:, None]), "scalar %r" % t], nak(t))
# Two-dimensional data: a tensor evaluation of the one-dimensional splines.
g1 = np.array([0.0, 0.5, 1.3, 2.0, 2.4, 3.0])
g2 = np.array([-1.0, 0.0, 0.8, 1.5, 2.5, 3.1])
Z = np.sin(g1)[:, None] * np.cos(g2)[None, :] + 0.2 * g1[:, None] * g2[None, :]
Mx = np.column_stack([g1, g2])
for fname, code, bc in [("lspline", 0, "natural"), ("cspline", 2, "not-a-knot")]:
    blocks = np.concatenate([CubicSpline(g1, Z[:, j], bc_type=bc)(g1, 2) for j in range(len(g2))])
    case(fname + "_2d", fname, 1e-12, [real(Mx), real(Z)], spline_vector(code, blocks))
    for (u, w) in [(0.7, 0.3), (2.9, -0.5), (-0.2, 3.4)]:
        rr = np.array([CubicSpline(g1, Z[:, j], bc_type=bc)(u) for j in range(len(g2))])
        val = CubicSpline(g2, rr, bc_type=bc)(w)
        tag = ("%g_%g" % (u, w)).replace("-", "m").replace(".", "p")
        case("interp_%s_2d_at_%s" % (fname, tag), "interp", 1e-12,
             [col(spline_vector(code, blocks)), real(Mx), real(Z), col([u, w])], val)

with open(OUT, "w") as f:
    f.write("# numpy %s, scipy %s; regenerate with tools/stats_fit_reference.py\n" %
            (np.__version__, __import__("scipy").__version__))
    f.write("\n".join(lines) + "\n")
print("wrote", OUT, len([l for l in lines if l.startswith("case")]), "cases", file=sys.stderr)
