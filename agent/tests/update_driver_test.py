"""The start-up update check of the product against the scripted update
service, with the maintenance program's recording stand-in, under Xvfb."""
import base64
import datetime
import hashlib
import io
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from agent_driver import Host, Sandbox, Xvfb, error_of, message  # noqa: E402

PRODUCT, REGISTRY_SET, UPDATE_SERVICE = sys.argv[1:4]
SELF = os.readlink('/proc/self/exe')
EXTENSION = 'abcdefghijklmnopabcdefghijklmnop'
CLOSE = message({'type': 'directive', 'content': 'close'})
needs_root = unittest.skipUnless(os.geteuid() == 0, 'needs root to own the machine registry file')
RECORDER = "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.out\"\ntouch \"$0.out.done\"\n"


def ok_answer(payload, attributes=''):
    return ('<?xml version="1.0" encoding="utf-8"?>\n<QEL><Response><Body status="ok"><OK%s/>%s'
            '</Body></Response></QEL>\n' % (attributes, payload)).encode()


def file_list(version, files):
    entries = ''.join('<File><Location>program_folder</Location><Path>%s</Path><Hash>%s</Hash>'
                      '<FileSize>%d</FileSize></File>' % (name, hashlib.sha1(data).hexdigest().upper(), len(data))
                      for name, data in files)
    return ok_answer('<Version>%s</Version><FileList>%s</FileList>' % (version, entries))


def zip_answer(files):
    out = io.BytesIO()
    with zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED) as z:
        for name, data in sorted(files):
            z.writestr(name, data)
    return ok_answer('<ZIP>%s</ZIP>' % base64.b64encode(out.getvalue()).decode())


def day(offset):
    return (datetime.date.today() + datetime.timedelta(days=offset)).strftime('%Y-%m-%d')


class Service:
    """update_service.py on 127.0.0.1 with its answers in a folder."""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix='agent-update-service-')
        self.answer([b''])
        self.proc = subprocess.Popen([sys.executable, UPDATE_SERVICE, '--dir', self.dir], stdout=subprocess.PIPE)
        self.address = 'http://127.0.0.1:%d/cgi-bin/upgradeapp.cgi' % int(self.proc.stdout.readline())

    def answer(self, bodies):
        steps = [{'body_b64': base64.b64encode(b).decode()} for b in bodies]
        with open(os.path.join(self.dir, 'answer.json.new'), 'w') as f:
            json.dump({'sequence': steps, 'first': self.requests() + 1}, f)
        os.rename(os.path.join(self.dir, 'answer.json.new'), os.path.join(self.dir, 'answer.json'))

    def requests(self):
        folder = os.path.join(self.dir, 'requests')
        return len([n for n in os.listdir(folder) if n.endswith('.bin')]) if os.path.isdir(folder) else 0

    def close(self):
        self.proc.kill()
        self.proc.wait()
        self.proc.stdout.close()
        shutil.rmtree(self.dir, ignore_errors=True)


@needs_root
class UpdateCheckTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.xvfb = Xvfb()
        cls.service = Service()

    @classmethod
    def tearDownClass(cls):
        cls.service.close()
        cls.xvfb.close()

    def setUp(self):
        self.box = Sandbox(REGISTRY_SET)
        self.box.set('AllowedBrowsers', 'multi', SELF)
        self.box.set('UpdateServiceProduction', 'sz', self.service.address)
        self.recorder = os.path.join(self.box.root, 'maintenance.sh')
        with open(self.recorder, 'w') as f:
            f.write(RECORDER)
        os.chmod(self.recorder, 0o755)
        subprocess.run([REGISTRY_SET, 'machine:software\\Qel\\Qel Maintenance\\product', 'path', 'sz',
                        self.recorder], env=self.box.env, check=True)
        self.box.env.update({'DISPLAY': self.xvfb.display, 'GDK_BACKEND': 'x11', 'NO_AT_BRIDGE': '1',
                             'GTK_THEME': 'Adwaita', 'LC_ALL': '', 'LC_MESSAGES': '', 'LANG': 'sk_SK.UTF-8'})
        self.update = os.path.join(self.box.env['QEL_PROGRAMDATA'], 'Qel REVOduroruVodu', 'Update')
        self.guard = os.path.join(self.update, 'UpgradeLoopingCheck.txt')
        self.files = [('upgraded.txt', b'the new agent\n'), ('second.bin', bytes(range(256)) * 40)]
        # The program in a folder of its own (a link to the built one), with
        # its schemas: the update compares that folder with the list.
        self.program = os.path.join(self.box.root, 'program')
        os.makedirs(self.program)
        self.product = os.path.join(self.program, os.path.basename(PRODUCT))
        os.link(PRODUCT, self.product)
        shutil.copytree(os.path.join(os.path.dirname(PRODUCT), 'RelaxNG'), os.path.join(self.program, 'RelaxNG'))

    def tearDown(self):
        self.box.close()

    def start(self):
        return Host([self.product, 'chrome-extension://%s/' % EXTENSION], self.box)

    def record(self):
        end = time.monotonic() + 10
        while not os.path.exists(self.recorder + '.out.done') and time.monotonic() < end:
            time.sleep(0.01)
        with open(self.recorder + '.out') as f:
            return f.read()

    def serves(self, h):
        """The agent goes on: it takes the extension ID and ends on "close"."""
        h.send(message({'type': 'directive', 'content': {'extensionID': EXTENSION}}))
        h.send(CLOSE)
        self.assertEqual(h.finish(), ([], 0))

    def upgrade(self, files=None):
        """A newer version is offered, downloaded and handed over."""
        files = files or self.files
        self.service.answer([file_list('2.0.8', files), zip_answer(files)])
        h = self.start()
        messages, code = h.finish()
        self.assertEqual((messages, code), ([{'type': 'directive', 'content': 'upgrading'}], 0), self.box.log())
        return h.proc.pid

    def test_a_newer_version_is_downloaded_and_handed_to_the_maintenance_program(self):
        pid = self.upgrade()
        for name, data in self.files:
            staged = os.path.join(self.update, 'update', name)
            out = subprocess.run(['sha1sum', staged], capture_output=True, text=True, check=True).stdout
            self.assertEqual(out.split()[0], hashlib.sha1(data).hexdigest())
        self.assertEqual(self.record(), '-op\nupdate\n-mode\nloader\n-pp\n%s\n-dp\n%s/\n-lang\n1\n-env\n0\n-hpid\n%d\n'
                         % (self.program + '/', self.update, pid))
        log = self.box.log()
        self.assertIn('UpdatePending: environment - PRODUCT', log)
        self.assertIn("UpdatePending: host environment registry string: '%s'" % self.service.address, log)
        self.assertIn('main: update found. Terminating host to process upgrade.', log)
        self.assertFalse(os.path.exists(self.guard))  # without the guard file none is made
        self.assertFalse(os.path.exists(os.path.join(self.update, 'runIE.txt')))

    def test_the_guard_file_counts_the_attempts_of_the_day(self):
        self.box.env['LANG'] = 'de_DE.UTF-8'  # neither Czech nor Slovak
        os.makedirs(self.update)
        with open(self.guard, 'w') as f:
            f.write(day(-1) + ' 7')
        self.upgrade()
        self.assertIn('-lang\n2\n', self.record())
        with open(self.guard) as f:
            self.assertEqual(f.read(), day(0) + ' 1')
        self.upgrade()
        with open(self.guard) as f:
            self.assertEqual(f.read(), day(0) + ' 2')
        before = self.service.requests()
        h = self.start()
        self.serves(h)
        self.assertEqual(self.service.requests(), before)
        self.assertIn('UpdatePending: upgrade is deadlocked.', self.box.log())

    def test_the_bridge_library_asks_for_the_browser_to_close(self):
        self.box.env['LANG'] = 'cs_CZ.UTF-8'
        files = self.files + [('libQelPKIServiceActiveX.so', b'bridge')]
        self.service.answer([file_list('2.0.8', files), zip_answer(files)])
        # A browser holding both ends of the agent's pipes that ends once it
        # has read the first message.
        browser = ('import struct, subprocess, sys\n'
                   'p = subprocess.Popen(sys.argv[1:], stdin=subprocess.PIPE, stdout=subprocess.PIPE)\n'
                   'print(p.pid, flush=True)\n'
                   'n = struct.unpack("<I", p.stdout.read(4))[0]\n'
                   'print(p.stdout.read(n).decode(), flush=True)\n')
        out = subprocess.run([SELF, '-c', browser, self.product, 'chrome-extension://%s/' % EXTENSION],
                             env=self.box.env, capture_output=True, text=True, timeout=30).stdout.splitlines()
        pid = int(out[0])
        self.assertEqual(json.loads(out[1]), {'type': 'directive', 'content': 'upgradingAx'})
        self.assertIn('-lang\n0\n-env\n0\n-hpid\n%d\n' % pid, self.record())
        with open(os.path.join(self.update, 'runIE.txt')) as f:
            self.assertEqual(f.read(), '0')
        end = time.monotonic() + 10
        while 'UpdatePending: user closed the IE. Upgrade is going on.' not in self.box.log():
            self.assertLess(time.monotonic(), end, self.box.log())
            time.sleep(0.05)

    def test_the_service_address_is_logged_without_its_credentials(self):
        self.box.set('UpdateServiceProduction', 'sz', self.service.address.replace('//', '//user:secret@'))
        self.service.answer([file_list('2.0.7.0', self.files)])
        self.serves(self.start())
        # Neither the agent's line nor the update library's log it takes in.
        log = self.box.log()
        self.assertIn("host environment registry string: 'http://127.0.0.1:", log)
        self.assertIn('Address= http://127.0.0.1:', log)
        self.assertNotIn('secret', log)

    def test_the_same_version_or_a_busy_service_lets_the_agent_serve(self):
        for answer, line in ((file_list('2.0.7.0', self.files), 'UpdatePending: remote version of update: 2.0.7.0'),
                             (ok_answer('', ' repo_update="yes"'),
                              'UpdatePending: Repository server is just upgrading the package. Try later.')):
            self.service.answer([answer])
            h = self.start()
            self.serves(h)
            self.assertIn(line, self.box.log())
        self.assertFalse(os.path.exists(self.recorder + '.out'))

    def test_without_an_address_or_a_display_the_agent_serves(self):
        before = self.service.requests()
        self.box.set('Environment', 'sz', 'noupgrade')
        self.serves(self.start())
        self.assertIn('UpdatePending: environment - NOUPGRADE', self.box.log())
        self.assertIn('UpdatePending: no update service address, the update check is skipped', self.box.log())
        self.assertEqual(self.service.requests(), before)
        # An update the window cannot show for is given up for this start.
        self.box.set('Environment', 'sz', 'product')
        self.box.env.pop('DISPLAY')
        self.service.answer([file_list('2.0.8', self.files), zip_answer(self.files)])
        h = self.start()
        self.assertEqual(h.read(), {'type': 'directive', 'content': 'upgrading'})
        self.serves(h)
        self.assertIn('UpdatePending: unable to start the progress dialog', self.box.log())
        self.assertFalse(os.path.exists(self.recorder + '.out'))

    def test_an_update_folder_that_cannot_be_made_matters_only_with_an_address(self):
        # The agent's data folder is a file: no log, and no update folder.
        data = os.path.dirname(self.update)
        shutil.rmtree(data)
        with open(data, 'w'):
            pass
        self.box.set('UpdateServiceProduction', 'sz', '')
        h = self.start()
        h.send(message({'type': 'directive', 'content': {'extensionID': EXTENSION}}))
        h.send(CLOSE)
        self.assertIsNone(h.read())
        self.assertEqual(h.proc.wait(timeout=20), 0)
        for stream in (h.proc.stdin, h.proc.stdout):
            stream.close()
        self.box.set('UpdateServiceProduction', 'sz', self.service.address)
        h = self.start()
        number, text = error_of(h.read())
        self.assertEqual(number, 10033)
        self.assertIn('UpdatePending: error when creating folder: ' + self.update + '/', text)
        self.assertEqual(h.proc.wait(timeout=20), 1)
        for stream in (h.proc.stdin, h.proc.stdout):
            stream.close()

if __name__ == '__main__':
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'testing', 'support',
                                    'python'))
    import qel_unittest  # noqa: E402
    qel_unittest.main()
