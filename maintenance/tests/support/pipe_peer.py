#!/usr/bin/env python3
"""The other end of a GUI pipe for the tests, over the pipe's socket.

client SOCKET HEX...   connects (retrying for 10 s), sends each frame as one
                       packet, then waits until the other end closes.
leave SOCKET HEX...    the same, but sends the frames at once and goes
                       without waiting.
server SOCKET OUT N    listens, takes one client and writes the hex of the
                       first N packets (0: all until the client ends) to
                       OUT, one a line.
sink SOCKET SECONDS    listens for that long, takes every client and
                       drops what they send.
"""
import os
import selectors
import socket
import sys
import time


def client(path, frames, leave=False):
    deadline = time.time() + 10
    while True:
        s = socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET)
        try:
            s.connect(path)
            break
        except OSError:
            s.close()
            if time.time() > deadline:
                return 2
            time.sleep(0.05)
    for frame in frames:
        s.send(bytes.fromhex(frame))
        if not leave:
            time.sleep(0.05)
    if leave:
        s.close()
        return 0
    s.settimeout(10)
    try:
        while s.recv(4096):
            pass
    except OSError:
        pass
    return 0


def server(path, out, count):
    s = socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET)
    s.bind(path)
    os.chmod(path, 0o600)
    s.listen(1)
    s.settimeout(10)
    conn, _ = s.accept()
    conn.settimeout(60)
    lines = []
    while count == 0 or len(lines) < count:
        packet = conn.recv(8192)
        if not packet:
            break
        lines.append(packet.hex())
    with open(out + ".new", "w") as f:
        f.write("\n".join(lines) + "\n")
    os.rename(out + ".new", out)
    conn.close()
    os.unlink(path)
    return 0


def sink(path, seconds):
    s = socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET)
    s.bind(path)
    os.chmod(path, 0o600)
    s.listen(64)
    s.setblocking(False)
    chosen = selectors.DefaultSelector()
    chosen.register(s, selectors.EVENT_READ)
    deadline = time.time() + seconds
    while time.time() < deadline:
        for key, _ in chosen.select(timeout=0.2):
            if key.fileobj is s:
                try:
                    conn, _ = s.accept()
                except OSError:
                    continue
                conn.setblocking(False)
                chosen.register(conn, selectors.EVENT_READ)
                continue
            try:
                packet = key.fileobj.recv(8192)
            except OSError:
                packet = b""
            if not packet:
                chosen.unregister(key.fileobj)
                key.fileobj.close()
    os.unlink(path)
    return 0


if __name__ == "__main__":
    if sys.argv[1] == "sink":
        sys.exit(sink(sys.argv[2], float(sys.argv[3])))
    if sys.argv[1] in ("client", "leave"):
        sys.exit(client(sys.argv[2], sys.argv[3:], sys.argv[1] == "leave"))
    sys.exit(server(sys.argv[2], sys.argv[3], int(sys.argv[4])))
