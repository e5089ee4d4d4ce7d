"""Registering libQelRoot.so installs the certificates of the
QelRootCertificates.pem beside it into the machine's Root and CA stores."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

MODULE, HOST = sys.argv[1:3]


def openssl(*args, cwd):
    subprocess.run(['openssl', *args], cwd=cwd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def sha1_of_der(path):
    out = subprocess.run(['openssl', 'x509', '-inform', 'DER', '-noout', '-fingerprint', '-sha1', '-in', path],
                         check=True, capture_output=True, text=True).stdout
    return out.strip().split('=', 1)[1].replace(':', '').upper()


def sha1_of_pem(path):
    out = subprocess.run(['openssl', 'x509', '-noout', '-fingerprint', '-sha1', '-in', path],
                         check=True, capture_output=True, text=True).stdout
    return out.strip().split('=', 1)[1].replace(':', '').upper()


class RootInstallerTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.pki = tempfile.mkdtemp(prefix='qelroot-pki-')
        openssl('req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:P-256', '-nodes', '-keyout',
                'root.key', '-out', 'root.pem', '-subj', '/CN=Test Root CA', '-days', '30', '-addext',
                'basicConstraints=critical,CA:true', '-addext', 'keyUsage=critical,keyCertSign,cRLSign', cwd=cls.pki)
        with open(os.path.join(cls.pki, 'ca.ext'), 'w') as f:
            f.write('basicConstraints=critical,CA:true,pathlen:0\nkeyUsage=critical,keyCertSign,cRLSign\n')
        cls.names = ['root.pem']
        for i in range(1, 4):
            openssl('req', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:P-256', '-nodes', '-keyout',
                    'ca%d.key' % i, '-out', 'ca%d.csr' % i, '-subj', '/CN=Test Intermediate %d' % i, cwd=cls.pki)
            openssl('x509', '-req', '-in', 'ca%d.csr' % i, '-CA', 'root.pem', '-CAkey', 'root.key', '-set_serial',
                    str(100 + i), '-days', '30', '-extfile', 'ca.ext', '-out', 'ca%d.pem' % i, cwd=cls.pki)
            cls.names.append('ca%d.pem' % i)
        cls.fingerprints = [sha1_of_pem(os.path.join(cls.pki, n)) for n in cls.names]

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.pki, ignore_errors=True)

    def setUp(self):
        self.root = tempfile.mkdtemp(prefix='qelroot-')
        os.chmod(self.root, 0o755)
        self.programdata = os.path.join(self.root, 'programdata')
        self.stores = os.path.join(self.programdata, 'qel-certstores')
        for store in ('Root', 'CA'):
            os.makedirs(os.path.join(self.stores, store), mode=0o755)
        os.chmod(self.programdata, 0o755)
        os.chmod(self.stores, 0o755)
        self.module_folder = os.path.join(self.root, 'module')
        os.makedirs(self.module_folder)
        os.chmod(self.module_folder, 0o755)
        self.module = os.path.join(self.module_folder, 'libQelRoot.so')
        shutil.copy(MODULE, self.module)
        # The deployment's file: the root first, then the intermediates, one
        # of them with Windows line ends.
        with open(os.path.join(self.module_folder, 'QelRootCertificates.pem'), 'w') as out:
            for i, name in enumerate(self.names):
                with open(os.path.join(self.pki, name)) as f:
                    text = f.read()
                out.write(text.replace('\n', '\r\n') if i == 2 else text)
        self.env = dict(os.environ, QEL_PROGRAMDATA=self.programdata, HOME=self.root,
                        XDG_DATA_HOME=os.path.join(self.root, 'data'), XDG_CONFIG_HOME=os.path.join(self.root, 'cfg'))

    def tearDown(self):
        shutil.rmtree(self.root, ignore_errors=True)

    def run_host(self, verb='register', user=None):
        argv = [HOST, self.module, verb]
        if user is not None:
            argv = ['setpriv', '--reuid=%d' % user, '--regid=%d' % user, '--clear-groups'] + argv
        r = subprocess.run(argv, env=self.env, capture_output=True, text=True, timeout=30)
        self.assertEqual(r.returncode, 0, r.stderr)
        return r.stdout.strip()

    def store_files(self, store):
        folder = os.path.join(self.stores, store)
        return sorted(n for n in os.listdir(folder) if n.endswith('.cer'))

    def installed(self):
        return {store: sorted(sha1_of_der(os.path.join(self.stores, store, n)) for n in self.store_files(store))
                for store in ('Root', 'CA')}

    def test_registration_installs_root_and_intermediates_once(self):
        self.assertEqual(self.run_host(), '0x00000000')
        expected = {'Root': [self.fingerprints[0]], 'CA': sorted(self.fingerprints[1:])}
        self.assertEqual(self.installed(), expected)
        for store in ('Root', 'CA'):
            for name in self.store_files(store):
                self.assertEqual(name, sha1_of_der(os.path.join(self.stores, store, name)) + '.cer')
        self.assertEqual(self.run_host(), '0x00000000')
        self.assertEqual(len(self.store_files('Root')) + len(self.store_files('CA')), 4)
        self.assertEqual(self.run_host('unregister'), '0x00000000')
        self.assertEqual(self.installed(), expected)

    @unittest.skipUnless(os.geteuid() == 0, 'needs root to run as another user')
    def test_unprivileged_registration_adds_nothing_and_says_so(self):
        self.assertEqual(self.run_host(user=65534), '0x80070005')
        self.assertEqual(self.installed(), {'Root': [], 'CA': []})

    def test_missing_store_fails_that_certificate_only(self):
        os.rmdir(os.path.join(self.stores, 'Root'))
        self.assertEqual(self.run_host(), '0x80070002')
        self.assertFalse(os.path.exists(os.path.join(self.stores, 'Root')))
        self.assertEqual(self.installed_ca(), sorted(self.fingerprints[1:]))

    def installed_ca(self):
        return sorted(sha1_of_der(os.path.join(self.stores, 'CA', n)) for n in self.store_files('CA'))

    def test_damaged_certificate_is_skipped_and_reported(self):
        path = os.path.join(self.module_folder, 'QelRootCertificates.pem')
        with open(path) as f:
            text = f.read()
        first_end = text.index('-----END CERTIFICATE-----')
        text = text[:first_end - 10] + '!' + text[first_end - 9:]
        with open(path, 'w') as f:
            f.write(text)
        self.assertEqual(self.run_host(), '0x8007000D')
        self.assertEqual(self.store_files('Root'), [])
        self.assertEqual(self.installed_ca(), sorted(self.fingerprints[1:]))


if __name__ == '__main__':
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'testing', 'support',
                                    'python'))
    import qel_unittest  # noqa: E402
    qel_unittest.main()
