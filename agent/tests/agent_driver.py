"""Drives a native-messaging host over its standard input and output."""
import base64
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'testing', 'support',
                                'python'))
from qel_xsession import Xvfb  # noqa: E402,F401


def frame(text):
    data = text.encode() if isinstance(text, str) else text
    return struct.pack('<I', len(data)) + data


def message(obj):
    return frame(json.dumps(obj, separators=(',', ':')))


class Sandbox:
    """Fresh ProgramData (with the log folder) and user configuration folders."""

    def __init__(self, registry_set):
        self.root = tempfile.mkdtemp(prefix='agent-driver-')
        self.registry_set = registry_set
        self.env = dict(os.environ)
        self.env['QEL_PROGRAMDATA'] = os.path.join(self.root, 'programdata')
        self.env['XDG_CONFIG_HOME'] = os.path.join(self.root, 'config')
        os.makedirs(os.path.join(self.env['QEL_PROGRAMDATA'], 'Qel REVOduroruVodu'))
        os.makedirs(self.env['XDG_CONFIG_HOME'])

    def set(self, name, kind, *data):
        subprocess.run([self.registry_set, 'machine', name, kind, *data], env=self.env, check=True)

    def machine_file(self):
        return os.path.join(self.env['QEL_PROGRAMDATA'], 'qel-registry', 'HKEY_LOCAL_MACHINE.json')

    def log(self):
        path = os.path.join(self.env['QEL_PROGRAMDATA'], 'Qel REVOduroruVodu', 'log.txt')
        with open(path, 'rb') as f:
            return f.read().decode('utf-8', 'replace')

    def wait_for_line(self, proc, text, seconds=20):
        """Waits until the host's log holds a line with the text; False when
        the host ended or the time ran out first."""
        tag = '[%d-' % proc.pid
        deadline = time.monotonic() + seconds
        while proc.poll() is None and time.monotonic() < deadline:
            try:
                log = self.log()
            except FileNotFoundError:
                log = ''
            if any(tag in line and text in line for line in log.splitlines()):
                return True
            time.sleep(0.01)
        return False

    def wait_checked(self, proc):
        """Waits until the host has checked its caller (or ended): a caller
        that closed its input before that would be no caller at all."""
        tag = '[%d-' % proc.pid
        deadline = time.monotonic() + 20
        while proc.poll() is None and time.monotonic() < deadline:
            try:
                log = self.log()
            except FileNotFoundError:
                log = ''
            if any(tag in line and ('GetBrowser: detected browser' in line or 'HostException' in line)
                   for line in log.splitlines()):
                return
            time.sleep(0.01)

    def close(self):
        shutil.rmtree(self.root, ignore_errors=True)


class Host:
    def __init__(self, argv, box, stdin=subprocess.PIPE):
        self.box = box
        self.proc = subprocess.Popen(argv, stdin=stdin, stdout=subprocess.PIPE, env=box.env)

    def send(self, data):
        self.proc.stdin.write(data)
        self.proc.stdin.flush()

    def read(self):
        header = self.proc.stdout.read(4)
        if len(header) < 4:
            return None
        (length,) = struct.unpack('<I', header)
        data = self.proc.stdout.read(length)
        assert len(data) == length, 'frame cut short'
        return json.loads(data)

    def finish(self):
        """Closes the input, reads what is left; returns (messages, exit code)."""
        if self.proc.stdin:
            self.box.wait_checked(self.proc)
            try:
                self.proc.stdin.close()
            except BrokenPipeError:
                pass
        messages = []
        while True:
            m = self.read()
            if m is None:
                break
            messages.append(m)
        self.proc.stdout.close()
        return messages, self.proc.wait(timeout=20)


def error_of(m):
    """(code, text) of an error message."""
    assert m['type'] == 'error', m
    return m['number'], base64.b64decode(m['content']).decode()


