"""A private X server for a Python test, and a user at the card providers'
PIN window ("Card PIN") on it who types the PIN with xdotool."""
import os
import subprocess
import threading
import time


class Xvfb:
    """A private X server on a display it picks itself, stopped by its own process.
    It listens on the abstract socket only: a server of the same display
    number in another network namespace (a pcscd harness's), ending, removes
    the socket file of that number from the shared /tmp."""

    def __init__(self):
        read, write = os.pipe()
        self.proc = subprocess.Popen(['Xvfb', '-displayfd', str(write), '-screen', '0', '1024x768x24',
                                      '-nolisten', 'tcp', '-nolisten', 'unix'], pass_fds=(write,),
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as f:
            self.display = ':' + f.readline().strip()

    def close(self):
        self.proc.terminate()
        self.proc.wait()


class PinTypist(threading.Thread):
    """Types the PIN into every card PIN window that appears, as a user would.
    With `pin_file` the PIN comes from that file, so that no command line
    carries it."""

    def __init__(self, env, pin=None, pin_file=None):
        super().__init__(daemon=True)
        self.env, self.pin, self.pin_file = env, pin, pin_file
        self.answered, self.stopping = 0, threading.Event()

    def xdotool(self, *args):
        return subprocess.run(['xdotool', *args], env=self.env, capture_output=True, text=True, timeout=20).stdout

    def run(self):
        while not self.stopping.is_set():
            windows = self.xdotool('search', '--onlyvisible', '--name', '^Card PIN$').split()
            if not windows:
                time.sleep(0.1)
                continue
            time.sleep(0.3)
            self.xdotool('windowfocus', '--sync', windows[0])
            if self.pin_file is not None:
                self.xdotool('type', '--delay', '20', '--file', self.pin_file)
            else:
                self.xdotool('type', '--delay', '20', self.pin)
            self.xdotool('key', 'Return')
            self.answered += 1
            while self.xdotool('search', '--onlyvisible', '--name', '^Card PIN$').split() and \
                    not self.stopping.is_set():
                time.sleep(0.1)

    def stop(self):
        self.stopping.set()
        self.join(timeout=30)
