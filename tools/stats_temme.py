#!/usr/bin/env python3
"""Prints the coefficient table kTemme of packs/stats/distributions/special.cpp:
the Taylor coefficients in eta of C_0 .. C_{K-1} of the uniform asymptotic
expansion of the incomplete gamma function for large shapes,
  Q(a, x) = erfc(eta sqrt(a / 2)) / 2 + exp(-a eta^2 / 2) / sqrt(2 pi a) sum_k C_k(eta) a^-k,
with lambda = x / a, eta^2 / 2 = lambda - 1 - ln lambda (eta of the sign of
lambda - 1), C_0 = 1 / (lambda - 1) - 1 / eta and
C_k = C_{k-1}'(eta) / eta + (-1)^k g_k / (lambda - 1), g_k the coefficients of
Gamma*(a) = sum g_k a^-k (Stirling's series). Series are carried in 60-digit
arithmetic (Debian's python3-mpmath) and checked against the closed forms.
Run: /usr/bin/python3 tools/stats_temme.py  and paste the table."""
import mpmath as mp

mp.mp.dps = 60
N = 48   # order of the series of mu(eta)
K = 10   # number of C_k
M = 26   # Taylor coefficients kept per C_k


def mul(a, b):
    n = min(len(a), len(b))
    return [mp.fsum(a[i] * b[k - i] for i in range(k + 1)) for k in range(n)]


def inv(a):
    out = [1 / a[0]]
    for k in range(1, len(a)):
        out.append(-mp.fsum(a[i] * out[k - i] for i in range(1, k + 1)) / a[0])
    return out


def mu_series():
    """s(eta) with mu = eta s(eta): mu - ln(1 + mu) = eta^2 / 2."""
    # h(mu)^2 = 2 (mu - ln(1 + mu)) / mu^2 = sum_{n>=0} 2 (-1)^n mu^n / (n + 2)
    h2 = [mp.mpf(2) * (-1) ** n / (n + 2) for n in range(N)]
    # h = sqrt(h2) by Newton on series
    h = [mp.mpf(1)] + [mp.mpf(0)] * (N - 1)
    for _ in range(8):
        h = [(x + y) / 2 for x, y in zip(h, mul(h2, inv(h)))]
    # eta = mu h(mu); invert: mu = eta s, iterate s = 1 / h(eta s)
    s = [mp.mpf(1)] + [mp.mpf(0)] * (N - 1)
    for _ in range(N + 2):
        # compose h(mu) with mu = eta s as a series in eta
        mu = [mp.mpf(0)] + s[:N - 1]
        comp = [mp.mpf(0)] * N
        power = [mp.mpf(1)] + [mp.mpf(0)] * (N - 1)
        for c in h:
            comp = [x + c * y for x, y in zip(comp, power)]
            power = mul(power, mu)
        s = inv(comp)
    return s


def stirling(k_max):
    """g_k of Gamma*(a) = exp(sum B_2n / (2n (2n - 1) a^(2n-1)))."""
    ln = [mp.mpf(0)] * (k_max + 1)
    for n in range(1, k_max // 2 + 2):
        if 2 * n - 1 <= k_max:
            ln[2 * n - 1] = mp.bernoulli(2 * n) / (2 * n * (2 * n - 1))
    g = [mp.mpf(1)] + [mp.mpf(0)] * k_max
    # exp of a series with zero constant term: g' = ln' g
    for k in range(1, k_max + 1):
        g[k] = mp.fsum(j * ln[j] * g[k - j] for j in range(1, k + 1)) / k
    return g


def main():
    s = mu_series()
    g = stirling(K)
    rs = inv(s)                        # 1 / s; 1 / mu = rs / eta
    c = [x for x in rs[1:]]            # C_0 = (rs - 1) / eta
    table = [c]
    for k in range(1, K):
        d = [(i + 1) * c[i + 1] for i in range(len(c) - 1)]    # C'
        # C'/eta + (-1)^k g_k rs / eta: the 1/eta parts cancel
        pole = d[0] + (-1) ** k * g[k] * rs[0]
        assert abs(pole) < mp.mpf(10) ** -40, (k, pole)
        c = [d[i + 1] + (-1) ** k * g[k] * rs[i + 1] for i in range(len(d) - 1)]
        table.append(c)
    # check C_0 and C_1 against their closed forms at eta = 0.3
    eta = mp.mpf("0.3")
    lam = mp.findroot(lambda l: l - 1 - mp.log(l) - eta ** 2 / 2, 1.35)
    m = lam - 1
    closed = [1 / m - 1 / eta, 1 / eta ** 3 - 1 / m ** 3 - 1 / m ** 2 - g[1] / m]
    for k in range(2):
        series = mp.fsum(table[k][i] * eta ** i for i in range(len(table[k])))
        assert abs(series - closed[k]) < mp.mpf(10) ** -25, (k, series, closed[k])
    print("constexpr double kTemme[%d][%d] = {" % (K, M))
    for row in table:
        print("    {%s}," % ", ".join(mp.nstr(x, 17, min_fixed=0, max_fixed=0) for x in row[:M]))
    print("};")
    print("// first coefficients:", [mp.nstr(table[k][0], 10) for k in range(K)])


if __name__ == "__main__":
    main()
