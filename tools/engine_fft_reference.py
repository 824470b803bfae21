#!/usr/bin/python3
"""Reference column-wise discrete Fourier transforms for the engine's
transform slot, computed with numpy (forward: numpy.fft.fft, inverse:
numpy.fft.ifft, both along the columns).

Writes hosts/engine/tests/data/fft_reference.txt, one case per line:
  name rows cols dir | in_re | in_im | out_re | out_im
with every block column-major and numbers in repr form.
"""
import os
import numpy as np

rng = np.random.default_rng(20261219)

def case(name, rows, cols, direction, complex_input):
    re = rng.uniform(-2, 2, (rows, cols))
    im = rng.uniform(-2, 2, (rows, cols)) if complex_input else np.zeros((rows, cols))
    x = re + 1j * im
    y = np.fft.fft(x, axis=0) if direction == 1 else np.fft.ifft(x, axis=0)
    col = lambda a: " ".join(repr(float(v)) for v in a.flatten(order="F"))
    return f"{name} {rows} {cols} {direction} | {col(re)} | {col(im)} | {col(y.real)} | {col(y.imag)}"

cases = [
    case("pow2_forward", 8, 1, 1, False),
    case("pow2_inverse_complex", 16, 2, -1, True),
    case("odd_forward", 5, 1, 1, False),
    case("prime_inverse", 7, 3, -1, True),
    case("composite_forward_complex", 12, 2, 1, True),
    case("long_prime_forward", 97, 1, 1, True),
    case("single", 1, 2, 1, True),
]
here = os.path.dirname(os.path.abspath(__file__))
out = os.path.join(here, "..", "hosts", "engine", "tests", "data", "fft_reference.txt")
with open(out, "w") as f:
    f.write("\n".join(cases) + "\n")
