#!/usr/bin/env python3
"""An agent that writes the frames AX_FAKE_FRAMES names (separated by "|",
"<declared length>:<bytes of body>" or "text:<json>"), then reads frames
until its input ends; with AX_FAKE_RECEIVED set, it appends each frame it
received to that file, one JSON line per frame."""
import json
import os
import struct
import sys

out = sys.stdout.buffer
for item in os.environ.get('AX_FAKE_FRAMES', '').split('|'):
    kind, _, value = item.partition(':')
    if kind == 'text':
        data = value.encode()
        out.write(struct.pack('<I', len(data)) + data)
    elif kind:
        out.write(struct.pack('<I', int(kind, 0)) + b'{' * int(value or 0))
    out.flush()


def read_exactly(n):
    data = b''
    while len(data) < n:
        part = sys.stdin.buffer.read(n - len(data))
        if not part:
            return None
        data += part
    return data


received = os.environ.get('AX_FAKE_RECEIVED')
while True:
    head = read_exactly(4)
    if head is None:
        break
    body = read_exactly(struct.unpack('<I', head)[0])
    if body is None:
        break
    if received:
        with open(received, 'a') as f:
            f.write(json.dumps(body.decode('utf-8', 'replace')) + '\n')
