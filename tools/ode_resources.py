#!/usr/bin/env python3
"""Writes the RCDATA resources of vornp3 into packs/ode/resources/.

Resources 1..13 hold, per function (resource number = function index + 1),
three NUL-terminated texts: name, parameter text, description. Resource 14
holds the 72 message texts, NUL-terminated, in index order. Run from the
repository root after changing a text; the written files are committed."""
import os

FUNCTIONS = [
    ('Rkadapt', 'v, x1, x2, n, F',
     'A matrix of solution values for the differential equation specified by F having initial conditions v on the interval [x1,x2] using an adaptive step Runge-Kutta method.'),
    ('Stiffr', 'v, x1, x2, n, F, J',
     'A matrix of solution values for the stiff differential equation specified by F and the Jacobian function J, having initial conditions v on the interval [x1,x2]  using a Rosenbrock method.'),
    ('Stiffb', 'v, x1, x2, n, F, J',
     'A matrix of solution values for the stiff differential equation specified by F and the Jacobian function J, having initial conditions v on the interval [x1,x2]  using a Bulirsch-Stoer method.'),
    ('Bulstoer', 'v, x1, x2, n, F',
     'A matrix of solution values for the differential equation specified by F having initial conditions v on the interval [x1,x2] using a Bulirsch-Stoer method.'),
    ('rkfixed', 'v, x1, x2, n, F',
     'A matrix of solution values for the differential equation specified by F having initial conditions v on the interval [x1,x2] using a fixed step Runge-Kutta method.'),
    ('rkadapt', 'v, x1, x2, acc, F, k, s',
     'A matrix of solution values for the differential equation specified by F having initial conditions v on the interval [x1,x2] using a variable step Runge-Kutta method. k and s govern the step-size.'),
    ('stiffr', 'v, x1, x2, acc, F, J, k, s',
     'A matrix of solution values for the stiff differential equation specified by F and the Jacobian function J, having initial conditions v on the interval [x1,x2]  using a variable step Rosenbrock method.  k and s govern the step-size.'),
    ('stiffb', 'v, x1, x2, acc, F, J, k, s',
     'A matrix of solution values for the stiff differential equation specified by F and the Jacobian function J, having initial conditions v on the interval [x1,x2]  using a variable step Bulirsch-Stoer method.  k and s govern the step-size.'),
    ('bulstoer', 'v, x1, x2, acc, F, k, s',
     'A matrix of solution values for the differential equation specified by F having initial conditions v on the interval [x1,x2] using a variable step Bulirsch-Stoer method. k and s govern the step-size.'),
    ('bvalfit', 'v1, v2, x1, x2, xi, F, L1, L2, S',
     'A set of initial conditions for the boundary value problem specified by F, v1, and v2 on the interval [x1, x2] where the solution is known at the intermediate point xi.'),
    ('sbval', 'v, x1, x2, F, L, S',
     'A set of initial conditions for the boundary value problem specified by F and v on the interval [x1, x2].'),
    ('relax', 'M1, M2, M3, M4, M5, A, U, x',
     "A matrix of solution values for Poisson's equation where A contains values for the source term and U specifies the initial boundary condition and approximate interior values."),
    ('multigrid', 'M, n',
     "A matrix of solution values for Poisson's equation where the solution is assumed to be 0 on the boundary."),
]

MESSAGES = [
    'floating point error',  # 0
    'not enough memory',  # 1
    'must be square',  # 2
    'must be vector',  # 3
    'too few elements',  # 4
    'wrong size',  # 5
    'array size mismatch',  # 6
    'must be positive',  # 7
    'must be non-zero',  # 8
    'must be integer',  # 9
    'must be real',  # 10
    'interrupted',  # 11
    'too few arguments',  # 12
    'too many arguments',  # 13
    'must be non-negative',  # 14
    'must be negative',  # 15
    'must be non-positive',  # 16
    'incorrect tensor dimensions',  # 17
    'incorrect column dimensions',  # 18
    'incorrect row dimensions',  # 19
    'Tabulon Null Pointer error ',  # 20
    'all vector elements must be >= 0',  # 21
    'all vector elements must be <= 0',  # 22
    'all vector elements must be > 0',  # 23
    'all vector elements must be < 0',  # 24
    'must have one nonzero element',  # 25
    'all elements must be integers',  # 26
    'all matrix elements must be >= 0',  # 27
    'all matrix elements must be <= 0',  # 28
    'all matrix elements must be > 0',  # 29
    'all matrix elements must be < 0',  # 30
    'must have one nonzero element',  # 31
    'all elements must be integers',  # 32
    'must be scalar',  # 33
    'must be array',  # 34
    'must be vector',  # 35
    'must be function',  # 36
    'illegal function',  # 37
    'integer too large',  # 38
    'integer magnitude is too large',  # 39
    'integer element is too large',  # 40
    'magnitude of an integer element is too large',  # 41
    'invalid array',  # 42
    'significance lost',  # 43
    'TOL must be >= 10.0^-16',  # 44
    'root finder failed',  # 45
    'step size too small',  # 46
    'step size too small',  # 47
    'too many integrator steps',  # 48
    'stepsize too small',  # 49
    'root finder failed',  # 50
    'root finder failed',  # 51
    '(rows - 1) must be a power of 2',  # 52
    'matrix too large',  # 53
    'step size too small',  # 54
    'too many iterations',  # 55
    'step size too small',  # 56
    'step size too small',  # 57
    'not converging',  # 58
    'cannot solve more than 8 equations',  # 59
    'cannot solve more than 8 equations',  # 60
    'too many unknowns',  # 61
    'shooting failed: try different initial guess',  # 62
    'fitting point must be between end points',  # 63
    'shooting failed: try different initial guess',  # 64
    'cannot solve more than 8 equations',  # 65
    'cannot solve more than 8 equations',  # 66
    'dimensions must be > 4',  # 67
    'must be >= 2',  # 68
    'must be <= 10000',  # 69
    'end points cannot be the same',  # 70
    'must be >= 10.0^-16',  # 71
]

def main():
    here = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'packs', 'ode', 'resources')
    assert len(FUNCTIONS) == 13 and len(MESSAGES) == 72
    manifest = ['# type id file (written by tools/ode_resources.py)']
    for i, (name, params, desc) in enumerate(FUNCTIONS):
        fname = 'function%02d.bin' % (i + 1)
        with open(os.path.join(here, fname), 'wb') as f:
            f.write(b''.join(t.encode('ascii') + b'\0' for t in (name, params, desc)))
        manifest.append('RCDATA %d %s' % (i + 1, fname))
    with open(os.path.join(here, 'messages.bin'), 'wb') as f:
        f.write(b''.join(m.encode('ascii') + b'\0' for m in MESSAGES))
    manifest.append('RCDATA 14 messages.bin')
    with open(os.path.join(here, 'vornp3.rc'), 'w') as f:
        f.write('\n'.join(manifest) + '\n')


if __name__ == '__main__':
    main()
