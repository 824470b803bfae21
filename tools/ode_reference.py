#!/usr/bin/python3
"""Reference solutions for the differential-equation pack's tests.

Integrates the test problems with scipy's solve_ivp at tight tolerances and
writes one table per problem into packs/ode/tests/data/: a comment line, then
one line per output point, "x y0 y1 ..." with 17 significant digits.
Run from anywhere: /usr/bin/python3 tools/ode_reference.py
"""
import os

import numpy as np
import scipy
from scipy.integrate import solve_ivp

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, '..', 'packs', 'ode', 'tests', 'data')


def predator_prey(t, y):
    # Prey y0 grows at 1.2 and is eaten at 0.6 y0 y1; predators y1 die at
    # 0.8 and grow at 0.3 y0 y1.
    return [1.2 * y[0] - 0.6 * y[0] * y[1], -0.8 * y[1] + 0.3 * y[0] * y[1]]


def robertson(t, y):
    return [-0.04 * y[0] + 1.0e4 * y[1] * y[2],
            0.04 * y[0] - 1.0e4 * y[1] * y[2] - 3.0e7 * y[1] ** 2,
            3.0e7 * y[1] ** 2]


def robertson_jac(t, y):
    return [[-0.04, 1.0e4 * y[2], 1.0e4 * y[1]],
            [0.04, -1.0e4 * y[2] - 6.0e7 * y[1], -1.0e4 * y[1]],
            [0.0, 6.0e7 * y[1], 0.0]]


def write(name, comment, t, y):
    with open(os.path.join(OUT, name), 'w') as f:
        f.write('# %s (scipy %s)\n' % (comment, scipy.__version__))
        for i, ti in enumerate(t):
            f.write(' '.join('%.17g' % v for v in [ti] + list(y[:, i])) + '\n')


def main():
    os.makedirs(OUT, exist_ok=True)
    t = np.linspace(0.0, 10.0, 11)
    s = solve_ivp(predator_prey, (0.0, 10.0), [2.0, 1.0], method='DOP853', t_eval=t,
                  rtol=1e-13, atol=1e-13)
    assert s.success
    write('predator_prey.txt', 'predator-prey, v = (2, 1), DOP853 rtol 1e-13 atol 1e-13', t, s.y)

    t = np.linspace(0.0, 40.0, 11)
    s = solve_ivp(robertson, (0.0, 40.0), [1.0, 0.0, 0.0], method='Radau', t_eval=t,
                  jac=robertson_jac, rtol=1e-11, atol=1e-15)
    assert s.success
    write('robertson.txt', 'Robertson, v = (1, 0, 0), Radau rtol 1e-11 atol 1e-15', t, s.y)


if __name__ == '__main__':
    main()
