"""A host written in C ends with exit(0) while a thread of its own waits in
the card PIN window: "CreateKey" behind the smart-card key storage provider
on a softhsm2 token, the window up on a private X server. The host ends at
once (within 10 s), with status 0 and no signal, and the token is as it
was: its PIN logs in and its key is there, no new one beside it. Also when
the host's own exit handler takes a while, after the library's and the
toolkit's clean-up has run with the window still up.

Usage: c_host_exit_test.py <libQelPKI2.so> <CHost> <PIN window module>
           <qel-registry-set>
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', '..', 'testing', 'support', 'python'))
from qel_xsession import Xvfb  # noqa: E402

CARD_KSP = 'Microsoft Smart Card Key Storage Provider'
CARD_KSP_KEY = 'SOFTWARE\\Qel\\Key Storage\\' + CARD_KSP
SOFTHSM = '/usr/lib/softhsm/libsofthsm2.so'
PIN = '907531'


class ExitInPinWindow(unittest.TestCase):
    LIBRARY = HOST = PIN_WINDOW = REGISTRY_SET = None

    def setUp(self):
        if os.geteuid() != 0:
            self.skipTest('needs root to own the machine registry file')
        self.root = tempfile.mkdtemp(prefix='pki2-c-host-exit-')
        self.addCleanup(shutil.rmtree, self.root, True)
        self.env = dict(os.environ)
        self.env.update(QEL_PROGRAMDATA=os.path.join(self.root, 'programdata'), HOME=self.root,
                        XDG_CONFIG_HOME=os.path.join(self.root, 'config'),
                        XDG_DATA_HOME=os.path.join(self.root, 'data'), TMPDIR=self.root,
                        SOFTHSM2_CONF=os.path.join(self.root, 'softhsm2.conf'))
        os.makedirs(self.env['QEL_PROGRAMDATA'])
        tokens = os.path.join(self.root, 'tokens')
        os.makedirs(tokens)
        with open(self.env['SOFTHSM2_CONF'], 'w') as f:
            f.write('directories.tokendir = %s\nobjectstore.backend = file\n' % tokens)
        self.run_checked(['softhsm2-util', '--init-token', '--free', '--label', 'exit host', '--pin', PIN,
                          '--so-pin', '24681357'])
        self.run_checked(['pkcs11-tool', '--module', SOFTHSM, '--token-label', 'exit host', '--login', '--pin',
                          PIN, '--keypairgen', '--key-type', 'rsa:1024', '--label', 'kept key', '--id', '01'])
        for value, data in (('Pkcs11Module', SOFTHSM), ('PinWindowModule', os.path.abspath(self.PIN_WINDOW))):
            self.run_checked([self.REGISTRY_SET, 'HKLM', CARD_KSP_KEY, value, 'sz', data])
        self.xvfb = Xvfb()
        self.addCleanup(self.xvfb.close)
        self.env['DISPLAY'] = self.xvfb.display

    def run_checked(self, command):
        done = subprocess.run(command, env=self.env, capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, command[0] + ': ' + done.stdout + done.stderr)
        return done.stdout

    def private_keys(self):
        return self.run_checked(['pkcs11-tool', '--module', SOFTHSM, '--token-label', 'exit host', '--login',
                                 '--pin', PIN, '--list-objects', '--type', 'privkey'])

    def test_ends_at_once_with_the_window_up(self):
        # The host's own exit handler, registered before the library is
        # loaded, may take a while: the exit clean-up of the library and of
        # the toolkit it loaded has then run while the window is still up.
        for slow_end_ms in (None, 1500):
            with self.subTest(slow_end_ms=slow_end_ms):
                self.exit_with_the_window_up(slow_end_ms)

    def exit_with_the_window_up(self, slow_end_ms):
        request = json.dumps({'Method': 'CreateKey', 'IN': {
            'ProviderName': CARD_KSP, 'ContainerName': 'exit host key', 'KeyGenAlgorithm': 'RSA', 'KeyGenFlag': 1,
            'RSAKeyLength': 2048}})
        command = [self.HOST, self.LIBRARY, 'exit', request]
        if slow_end_ms is not None:
            command.append(str(slow_end_ms))
        host = subprocess.Popen(command, env=self.env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True)
        try:
            window = subprocess.run(['timeout', '30', 'xdotool', 'search', '--sync', '--onlyvisible', '--name',
                                     '^Card PIN$'], env=self.env, capture_output=True, text=True).stdout.split()
            self.assertTrue(window, 'no PIN window')
            host.stdin.write('end\n')
            host.stdin.flush()
            try:
                out, err = host.communicate(timeout=10)
            except subprocess.TimeoutExpired:
                self.fail('the host did not end within 10 s with the PIN window up')
        finally:
            if host.poll() is None:
                host.kill()
                host.wait()
        self.assertIn('initialize 0\n', out)
        self.assertIn('exiting\n', out)
        self.assertEqual(host.returncode, 0, 'status %d (negative: the signal); %s' % (host.returncode, err[-3000:]))
        keys = self.private_keys()
        self.assertIn('kept key', keys)
        self.assertNotIn('exit host key', keys)


if __name__ == '__main__':
    import qel_unittest
    (ExitInPinWindow.LIBRARY, ExitInPinWindow.HOST, ExitInPinWindow.PIN_WINDOW,
     ExitInPinWindow.REGISTRY_SET) = sys.argv[1:5]
    sys.argv[1:] = []
    qel_unittest.main()
