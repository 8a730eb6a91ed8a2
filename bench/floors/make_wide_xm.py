#!/usr/bin/env python3
"""A made-up module with more channels than any free module on hand: an XM
(the format of up to 64 channels that libxmp reads) whose CHANNELS channels
all play one looped sample, a note on every fourth row of each channel, so
that at any moment every channel sounds. For the sound kit's cost beside
libxmp alone at widths the real modules do not reach:

    bench/floors/make_wide_xm.py 64 wide64.xm
    scripts/measure-kit.sh build 20 wide64.xm
"""
import math
import struct
import sys


def wide_xm(channels):
    rows, patterns = 64, 4
    out = bytearray(b'Extended Module: ' + b'wide'.ljust(20, b' ') + b'\x1a' +
                    b'make_wide_xm.py'.ljust(20, b' ') + struct.pack('<H', 0x0104))
    orders = list(range(patterns))
    # Header size, song length, restart, channels, patterns, instruments,
    # linear frequencies, speed 6, 125 BPM; the order table.
    out += struct.pack('<IHHHHHHHH', 276, len(orders), 0, channels, patterns, 1, 1, 6, 125)
    out += bytes(orders + [0] * (256 - len(orders)))
    for p in range(patterns):
        data = bytearray()
        for r in range(rows):
            for c in range(channels):
                if (r + c + p) % 4 == 0:
                    # Packed: a note and the instrument.
                    data += bytes([0x83, 37 + (c * 5 + r + p) % 24, 1])
                else:
                    data += bytes([0x80])
        out += struct.pack('<IBHH', 9, 0, rows, len(data)) + data
    n = 512
    wave = bytes(int(60 * math.sin(2 * math.pi * i / n * 4) + 20 * math.sin(2 * math.pi * i / n * 9)) & 255
                 for i in range(n))
    # One instrument of one sample: no envelopes, every note to sample 1.
    body = bytearray(b'wave'.ljust(22, b'\0')) + bytes([0]) + struct.pack('<H', 1)
    body += struct.pack('<I', 40) + bytes(96 + 48 + 48 + 14) + struct.pack('<H', 0) + bytes(22)
    out += struct.pack('<I', 4 + len(body)) + body
    # The sample, 8-bit, looped forwards throughout, full volume, centred.
    out += struct.pack('<IIIBbBBbB', n, 0, n, 48, 0, 1, 128, 0, 0) + b'wave'.ljust(22, b'\0')
    previous = 0
    for b in wave:  # stored as differences
        out.append((b - previous) & 255)
        previous = b
    return bytes(out)


if __name__ == '__main__':
    if len(sys.argv) != 3 or not sys.argv[1].isdigit() or not 1 <= int(sys.argv[1]) <= 64:
        sys.exit('usage: make_wide_xm.py CHANNELS(1..64) OUTPUT')
    with open(sys.argv[2], 'wb') as f:
        f.write(wide_xm(int(sys.argv[1])))
