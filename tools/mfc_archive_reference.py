#!/usr/bin/python3
"""Writes the archive encodings the class library's archives must produce,
computed independently with Python's struct, to
platform/mfc/tests/archive_reference.txt (one case a line: name, hex)."""
import os
import struct


def string(s: bytes) -> bytes:
    n = len(s)
    if n < 0xFF:
        head = struct.pack('<B', n)
    elif n < 0xFFFE:
        head = struct.pack('<BH', 0xFF, n)
    else:
        head = struct.pack('<BHI', 0xFF, 0xFFFF, n)
    return head + s


def count(n: int) -> bytes:
    return struct.pack('<H', n) if n < 0xFFFF else struct.pack('<HI', 0xFFFF, n)


def new_class(name: bytes, schema: int) -> bytes:
    return struct.pack('<HHH', 0xFFFF, schema, len(name)) + name


def sample(value: int, text: bytes) -> bytes:
    # CArchiveSample::Serialize: a 32-bit value, then a string.
    return struct.pack('<i', value) + string(text)


def long_string(ch: bytes, n: int):
    # Only the length prefix is written out; the test appends n copies of ch.
    full = string(ch * n)
    return full[:len(full) - n], ch, n


cases = [
    ('string_empty', string(b'')),
    ('string_abc', string(b'abc')),
    ('string_254', long_string(b'x', 254)),
    ('string_255', long_string(b'y', 255)),
    ('string_65533', long_string(b'z', 65533)),
    ('string_65534', long_string(b'w', 65534)),
    ('string_70000', long_string(b'v', 70000)),
    ('count_0', count(0)),
    ('count_65534', count(65534)),
    ('count_65535', count(65535)),
    ('count_70000', count(70000)),
    ('numbers', struct.pack('<BHiIqfd', 7, 0xBEEF, -2, 0xDEADBEEF, -5, 1.5, -0.1)),
    ('string_array', count(3) + string(b'in0') + string(b'in1') + string(b'')),
    # Two objects of one class, the first again, and a null: the class is
    # written once (index 1), objects take indices 2 and 3, the repeat is
    # its index, the second object names its class as 0x8000 | 1.
    ('objects', new_class(b'CArchiveSample', 1) + sample(10, b'ten') +
     struct.pack('<H', 0x8001) + sample(-20, b'') +
     struct.pack('<H', 2) + struct.pack('<H', 0)),
]

out = os.path.join(os.path.dirname(__file__), '..', 'platform', 'mfc', 'tests', 'archive_reference.txt')
with open(out + '.tmp', 'w') as f:
    f.write('# name hex, written by tools/mfc_archive_reference.py\n')
    for name, data in cases:
        if isinstance(data, tuple):
            head, ch, n = data
            f.write(f'{name} {head.hex()} {ch.decode()} {n}\n')
        else:
            f.write(f'{name} {data.hex()}\n')
os.replace(out + '.tmp', out)
