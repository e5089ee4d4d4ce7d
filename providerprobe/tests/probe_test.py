"""KeyProvProbe's verdicts: the older-CSP path without a registration, the
minidriver path with the box answered Yes or No, and the ENTER prompt.

Given our PKCS#11 module as well, it runs inside the private pcscd with the
simulated card in reader 1 and checks the card-provider test on that card."""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

PROBE, MINIDRIVER_FOLDER, REGISTRY_SET = sys.argv[1:4]
PKCS11_MODULE = sys.argv[4] if len(sys.argv) > 4 else None
CARD_KEY = 'SOFTWARE\\Microsoft\\Cryptography\\Calais\\SmartCards\\Qel Starcos 3 eSign'
KSP = 'Microsoft Smart Card Key Storage Provider'
BOX = 'Test providera karty'
CARD_KEY_STORAGE = 'SOFTWARE\\Qel\\Key Storage\\' + KSP
needs_root = unittest.skipUnless(os.geteuid() == 0, 'needs root to own the machine registry file')
needs_x = unittest.skipUnless(shutil.which('Xvfb') and shutil.which('xdotool'), 'needs Xvfb and xdotool')


def verdict(out):
    return (out.split('Test instalace Tarnel minidriveru: ')[1].split('\n')[0],
            out.split('Test providera karty Tarnel: ')[1].split('\n')[0])


class ProbeRun(unittest.TestCase):
    """A fresh machine registry and user folders for each probe run."""
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix='keyprovprobe-')
        self.env = dict(os.environ, QEL_PROGRAMDATA=os.path.join(self.root, 'pd'), HOME=self.root,
                        XDG_CONFIG_HOME=os.path.join(self.root, 'cfg'), XDG_DATA_HOME=os.path.join(self.root, 'data'),
                        LD_LIBRARY_PATH=MINIDRIVER_FOLDER, LANG='C.UTF-8', LC_ALL='C.UTF-8')
        self.env.pop('DISPLAY', None)
        os.makedirs(self.env['QEL_PROGRAMDATA'])

    def tearDown(self):
        shutil.rmtree(self.root, ignore_errors=True)

    def register(self, name, value):
        subprocess.run([REGISTRY_SET, 'HKLM', CARD_KEY, name, 'sz', value], env=self.env, check=True)

    def probe(self, *args, stdin=''):
        r = subprocess.run([PROBE, *args], env=self.env, input=stdin, capture_output=True, text=True, timeout=60)
        self.assertEqual(r.returncode, 0, r.stderr)
        return r.stdout

    def answered(self, button):
        """Runs the probe under a private Xvfb and presses a button of its box."""
        read, write = os.pipe()
        server = subprocess.Popen(['Xvfb', '-displayfd', str(write), '-screen', '0', '1024x768x24', '-nolisten', 'tcp'],
                                  pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as f:
            display = ':' + f.readline().strip()
        self.addCleanup(server.wait)
        self.addCleanup(server.kill)
        # As the project's other windowed tests run the toolkit: X11, no accessibility bridge; and no GL,
        # whose driver keeps records of the display that the leak checker reports at exit.
        self.env.update(DISPLAY=display, GDK_BACKEND='x11', NO_AT_BRIDGE='1', WAYLAND_DISPLAY='', GTK_THEME='Adwaita',
                        GDK_GL='disable')
        probe = subprocess.Popen([PROBE, 'x'], env=self.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                 text=True)
        window = None
        deadline = time.monotonic() + 30
        while window is None and time.monotonic() < deadline and probe.poll() is None:
            found = subprocess.run(['xdotool', 'search', '--name', BOX], env=self.env, capture_output=True, text=True)
            window = found.stdout.split()[0] if found.stdout.split() else None
            time.sleep(0.1)
        self.assertIsNotNone(window, 'the box did not appear')
        # The box may still be laid out or moved when it is first found: the
        # button is pressed again, at the box's size then, until the probe
        # goes on.
        deadline = time.monotonic() + 30
        while probe.poll() is None and time.monotonic() < deadline:
            time.sleep(0.3)
            geometry = subprocess.run(['xdotool', 'getwindowgeometry', '--shell', window], env=self.env,
                                      capture_output=True, text=True)
            if geometry.returncode != 0:
                break  # the box is gone
            size = dict(line.split('=') for line in geometry.stdout.split())
            width, height = int(size['WIDTH']), int(size['HEIGHT'])
            x = width * 3 // 4 if button == 'Yes' else width // 4  # No stands left of Yes
            subprocess.run(['xdotool', 'mousemove', '--window', window, str(x), str(height - 16), 'click', '1'],
                           env=self.env, capture_output=True)
            try:
                probe.wait(timeout=1)
            except subprocess.TimeoutExpired:
                pass
        out, _ = probe.communicate(timeout=60)
        self.assertEqual(probe.returncode, 0)
        return out


@needs_root
class ProbeTest(ProbeRun):
    def test_without_registration_the_older_csp_is_tested(self):
        out = self.probe('x')
        lines = out.split('\n')
        self.assertEqual(lines[0], 'TarnelCSP')
        self.assertIn('Microsoft Enhanced RSA and AES Cryptographic Provider (v2.0)', lines)
        self.assertIn('TEST TarnelCSP: !!! ERROR 80090019 !!!', lines)  # the stand-in has no TarnelCSP
        self.assertEqual(lines[lines.index('TEST TarnelCSP: !!! ERROR 80090019 !!!') - 1], '')
        self.assertEqual(verdict(out), ('ERROR', 'neprovedeno'))
        self.assertNotIn('Press ENTER', out)

    def test_registered_older_csp_takes_the_older_path(self):
        self.register('Smart Card Key Storage Provider', '')
        self.register('Crypto Provider', 'TarnelCSP')
        out = self.probe('x')
        self.assertTrue(out.startswith('TarnelCSP\n'))
        self.assertEqual(verdict(out), ('ERROR', 'neprovedeno'))

    def test_only_a_single_lower_case_x_argument_skips_the_enter_prompt(self):
        for args, waits in ((['xyz'], False), (['X'], True), (['x', 'y'], True), ([], True)):
            with self.subTest(args=args):
                out = self.probe(*args, stdin='\n')
                self.assertEqual(out.endswith('\nPress ENTER to exit...'), waits, out)

    def test_minidriver_missing_is_an_installation_error(self):
        self.register('Smart Card Key Storage Provider', KSP)
        self.env['LD_LIBRARY_PATH'] = self.root
        out = self.probe('x')
        self.assertNotIn('TarnelCSP', out)
        self.assertEqual(verdict(out), ('ERROR', 'neprovedeno'))

    @needs_x
    def test_minidriver_path_asks_before_the_card_provider_test(self):
        self.register('Smart Card Key Storage Provider', KSP)
        out = self.answered('No')
        self.assertNotIn('TarnelCSP', out)
        self.assertEqual(verdict(out), ('OK', 'neprovedeno'))

    @needs_x
    def test_yes_without_the_card_module_is_a_provider_error(self):
        self.register('Smart Card Key Storage Provider', KSP)
        # Without the card key storage's module the stand-ins have no card
        # providers: the CSP half fails.
        self.assertEqual(verdict(self.answered('Yes')), ('OK', 'ERROR'))


@needs_root
@needs_x
class CardProbeTest(ProbeRun):
    """The probe over our PKCS#11 module with the simulated card in use."""

    def setUp(self):
        super().setUp()
        self.register('Smart Card Key Storage Provider', KSP)
        subprocess.run([REGISTRY_SET, 'HKLM', CARD_KEY_STORAGE, 'Pkcs11Module', 'sz', PKCS11_MODULE], env=self.env,
                       check=True)

    def test_yes_with_the_card_in_its_reader_passes_both_halves(self):
        self.assertEqual(verdict(self.answered('Yes')), ('OK', 'OK'))


if __name__ == '__main__':
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'testing', 'support',
                                    'python'))
    import qel_unittest  # noqa: E402
    chosen = 'CardProbeTest' if PKCS11_MODULE else 'ProbeTest'
    qel_unittest.main(chosen)
