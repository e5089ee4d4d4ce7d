#!/usr/bin/env python3
"""An agent that writes the frames AX_FAKE_FRAMES names (separated by "|",
"<declared length>:<bytes of body>" or "text:<json>") and then waits for its
input to end."""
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
sys.stdin.buffer.read()
