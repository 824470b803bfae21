#!/usr/bin/env python3
"""Prints the constant tables of packs/stats/distributions/special.cpp from
high-precision values (Debian's python3-mpmath):
  - kStirlingHalves: ln Gamma(n + 1) - (n + 1/2) ln n + n - ln sqrt(2 pi) at
    n = 1/2, 1, ..., 15;
  - kQuantileCentre and kQuantileTail: Chebyshev fits (degree 11 in the
    centre, 14 in the tails, padded to 16 coefficients) of the normal quantile, u / d against d^2 in the centre (d = 1/2 - q, u = |x|)
    and x against t = sqrt(-2 ln q) in the tails, each with its fit error.
Run: /usr/bin/python3 tools/stats_constants.py  and paste the tables."""
import mpmath as mp

mp.mp.dps = 40


def stirling_halves():
    out = []
    for k in range(1, 31):
        n = mp.mpf(k) / 2
        v = mp.loggamma(n + 1) - (n + mp.mpf(1) / 2) * mp.log(n) + n - mp.log(mp.sqrt(2 * mp.pi))
        out.append(mp.nstr(v, 17, min_fixed=-1, max_fixed=0))
    return out


def upper_quantile(t):
    """x > 0 with erfc(x / sqrt 2) / 2 = exp(-t^2 / 2)."""
    lq = -t * t / 2
    f = lambda x: mp.log(mp.erfc(x / mp.sqrt(2)) / 2) - lq
    start = t - (mp.log(t) + mp.log(2 * mp.pi) / 2) / t if t > 2 else t * 0.8
    return mp.findroot(f, start, tol=mp.mpf(10) ** -35)


def fit(g, n):
    """n coefficients, highest power first, padded with zeros to 16."""
    poly, err = mp.chebyfit(g, [-1, 1], n, error=True)
    return ["0"] * (16 - n) + [mp.nstr(c, 20) for c in poly], err


def main():
    print("kStirlingHalves = {%s}" % ", ".join(stirling_halves()))
    for lo, hi in [(0, 0.1), (0.1, 0.2)]:
        L, H = mp.mpf(lo) ** 2, mp.mpf(hi) ** 2

        def g(s):
            d2 = (s * (H - L) + (H + L)) / 2
            if d2 == 0:
                return mp.sqrt(2 * mp.pi)
            d = mp.sqrt(d2)
            return mp.sqrt(2) * mp.erfinv(2 * d) / d

        c, err = fit(g, 12)
        print("centre d in [%s, %s] (error %s): {%s}" % (lo, hi, mp.nstr(err, 3), ", ".join(c)))
    edges = [1.5, 2, 2.6, 3.4, 4.5, 6, 8, 11, 16, 24, 38.7]
    for a, b in zip(edges[:-1], edges[1:]):
        c, err = fit(lambda s: upper_quantile((s * (b - a) + (a + b)) / 2), 15)
        print("tail t in [%s, %s] (error %s): {%s}" % (a, b, mp.nstr(err, 3), ", ".join(c)))


if __name__ == "__main__":
    main()
