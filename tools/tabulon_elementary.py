#!/usr/bin/python3
"""Reference values for tabulon's elementary functions and powers, computed
with numpy in complex arithmetic. Writes one line per case:
expression<TAB>real part<TAB>imaginary part (17 significant digits).

    /usr/bin/python3 tools/tabulon_elementary.py > hosts/engine/tabulon/tests/elementary_reference.tsv
"""
import numpy as np

args = [("0.5", 0.5), ("-2", -2.0), ("10", 10.0), ("1+1i", 1 + 1j), ("-3+0.5i", -3 + 0.5j),
        ("2i", 2j), ("-1-1i", -1 - 1j), ("0.25-4i", 0.25 - 4j)]
functions = [("sin", np.sin), ("cos", np.cos), ("tan", np.tan), ("exp", np.exp), ("ln", np.log),
             ("log", np.log10), ("sqrt", np.sqrt), ("abs", np.abs)]
powers = [("(-8) ^ (1/3)", complex(-8), 1 / 3), ("(1+2i) ^ (0.5+1i)", 1 + 2j, 0.5 + 1j),
          ("2 ^ 0.5", complex(2), 0.5), ("(-2) ^ 2.5", complex(-2), 2.5), ("(3-1i) ^ -1.5", 3 - 1j, -1.5)]

def line(expr, z):
    z = complex(z)
    print("%s\t%.17g\t%.17g" % (expr, z.real, z.imag))

for name, f in functions:
    for text, x in args:
        line("%s(%s)" % (name, text), f(np.complex128(x)))
for text, a, b in powers:
    line(text, np.power(np.complex128(a), np.complex128(b)))

# A complex matrix product.
A = np.array([[1 + 2j, -0.5, 3j], [2, 1 - 1j, 0.25], [-1j, 4, 1 + 1j]])
B = np.array([[0.5 - 1j], [2 + 0.5j], [-3]])
P = A @ B
for i in range(3):
    line("([1+2i, -0.5, 3i; 2, 1-1i, 0.25; -1i, 4, 1+1i] * [0.5-1i; 2+0.5i; -3])[%d]" % i, P[i, 0])
