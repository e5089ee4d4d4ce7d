"""The browser agent's registration as a user's browser finds it: the
worker's refresh for a test user writes the machine's native-messaging
manifest into that user's Chromium folder, and headless Chromium, run as
that user on that folder, starts the agent through it and gets its version.
The test user exists only in the passwd file of the test's own mount
namespace."""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

MAINTENANCE, AGENT, AGENT_REGISTRY_SET, REGISTRY_SET, EXTENSION = map(os.path.abspath, sys.argv[1:6])
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', '..', 'testing', 'browser'))
from chromium_driver import CHROMIUM, WebDriver, chromium_args, unpacked_extension  # noqa: E402

USER = 64999
HOST_NAME = 'cz.qel.qelpkiservice.host'
CHROME_KEY = 'Software\\Google\\Chrome\\NativeMessagingHosts\\' + HOST_NAME
FIREFOX_KEY = 'Software\\Mozilla\\NativeMessagingHosts\\' + HOST_NAME
CHROME_MANIFEST = '.config/chromium/NativeMessagingHosts/%s.json' % HOST_NAME
FIREFOX_MANIFEST = '.mozilla/native-messaging-hosts/%s.json' % HOST_NAME

if os.geteuid() != 0:
    print('the refresh writes as another user and the machine file must be root\'s; skipped')
    sys.exit(77)

if 'QEL_REFRESH_TEST_ROOT' not in os.environ:
    # The scratch folder and a passwd file with the test user; the test
    # itself runs again inside a mount namespace that shows that file.
    root = tempfile.mkdtemp(prefix='qel-refresh-chromium-')
    try:
        os.chmod(root, 0o755)
        home = os.path.join(root, 'home')
        os.mkdir(home, 0o700)
        os.chown(home, USER, USER)
        with open('/etc/passwd') as f:
            users = f.read()
        with open(os.path.join(root, 'passwd'), 'w') as f:
            f.write(users + 'qeltest:x:%d:%d::%s:/bin/sh\n' % (USER, USER, home))
        env = dict(os.environ, QEL_REFRESH_TEST_ROOT=root)
        code = subprocess.run(['unshare', '-m', 'sh', '-c', 'mount --bind "$0/passwd" /etc/passwd && exec "$@"',
                               root, sys.executable, *sys.argv], env=env).returncode
    finally:
        shutil.rmtree(root, ignore_errors=True)
    sys.exit(code)

ROOT = os.environ['QEL_REFRESH_TEST_ROOT']
HOME = os.path.join(ROOT, 'home')


class RefreshedManifestTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.env = dict(os.environ, QEL_PROGRAMDATA=os.path.join(ROOT, 'programdata'))
        for name in ('QEL_REFRESH_TEST_ROOT', 'XDG_CONFIG_HOME', 'XDG_DATA_HOME'):
            cls.env.pop(name, None)
        # The agent, started by the user's browser, logs as that user.
        agent_log = os.path.join(cls.env['QEL_PROGRAMDATA'], 'Qel REVOduroruVodu')
        os.makedirs(agent_log)
        os.chmod(agent_log, 0o777)
        extension, cls.extension_id = unpacked_extension(EXTENSION, ROOT)
        cls.extension = extension
        machine = os.path.join(ROOT, 'machine')
        os.mkdir(machine)
        chrome = os.path.join(machine, 'chrome.json')
        firefox = os.path.join(machine, 'firefox.json')
        with open(chrome, 'w') as f:
            json.dump({'name': HOST_NAME, 'description': 'agent', 'path': AGENT, 'type': 'stdio',
                       'allowed_origins': ['chrome-extension://%s/' % cls.extension_id]}, f)
        with open(firefox, 'w') as f:
            json.dump({'name': HOST_NAME, 'description': 'agent', 'path': AGENT, 'type': 'stdio',
                       'allowed_extensions': ['agent@qel.cz']}, f)
        cls.registry('HKLM', CHROME_KEY, '', 'sz', chrome)
        cls.registry('HKLM', FIREFOX_KEY, '', 'sz', firefox)
        subprocess.run([AGENT_REGISTRY_SET, 'machine', 'AllowedBrowsers', 'multi', CHROMIUM], env=cls.env, check=True)

    @classmethod
    def registry(cls, *words):
        subprocess.run([REGISTRY_SET, *words], env=cls.env, check=True)

    def test_chromium_starts_the_agent_through_the_refreshed_manifest(self):
        refresh = subprocess.run(['timeout', '20', MAINTENANCE, '-mode', 'worker', '-op',
                                  'refreshQelPKIServiceRegistryKeys', '-usid', 'S-1-22-1-%d' % USER],
                                 env=self.env, capture_output=True)
        self.assertEqual(refresh.returncode, 0, refresh)
        for manifest in (CHROME_MANIFEST, FIREFOX_MANIFEST):
            info = os.lstat(os.path.join(HOME, manifest))
            self.assertEqual((info.st_uid, info.st_gid), (USER, USER), manifest)

        user_env = dict(self.env, HOME=HOME)
        driver = WebDriver(user_env, uid=USER)
        try:
            driver.start(chromium_args(os.path.join(HOME, '.config', 'chromium'), self.extension))
            driver.go('chrome-extension://%s/page.html' % self.extension_id)
            driver.run('hostConnect();')
            self.assertEqual(driver.run('return showHostVersion();'), '2.0.7.0')
            driver.run('hostSend({type: "directive", content: "close"});')
            m = driver.run('return hostNext();')
            self.assertTrue(m.get('disconnected'), m)
        finally:
            driver.quit()
        with open(os.path.join(self.env['QEL_PROGRAMDATA'], 'Qel REVOduroruVodu', 'log.txt'), 'rb') as f:
            log = f.read().decode('utf-8', 'replace')
        self.assertIn('SecurityCheck: client process path is the same as browser.', log)


if __name__ == '__main__':
    unittest.main(argv=[sys.argv[0], '-v'])
