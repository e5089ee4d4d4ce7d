"""A python3 host over ctypes that imported ssl (and so started OpenSSL)
before it loads libQelPKI2.so makes a request through JSON with a key that
the software key storage provider, or the CryptoAPI software CSP, keeps in
its file: "Initialize",
"CreateRequest" (checked with openssl req -verify) and "Uninitialize". The
host runs with the freed-memory watch preloaded (LD_PRELOAD): no block it
gives back from before "Initialize" to after "Uninitialize" holds a slice of
the key's private exponent or primes, in either byte order, or of its file's
Base64 text. The key is made beforehand by another process of the same host.

Usage: software_ksp_host_test.py <libQelPKI2.so> <freed-memory watch library>
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

from watched_host import private_environment

SOFTWARE_KSP = 'Microsoft Software Key Storage Provider'
SOFTWARE_CSP = 'Microsoft Enhanced RSA and AES Cryptographic Provider'
CONTAINER = 'python host key'


def host(plan_path):
    """The host itself: OpenSSL first, then the library; prints what each
    request answered and, with the watch preloaded, what it saw."""
    import ssl
    ssl.create_default_context()
    from json_ctypes_test import Library
    from watched_host import recorder, start_watch, stop_watch
    with open(plan_path) as f:
        plan = json.load(f)
    lib = Library(plan['library'])
    answers = {}
    call = recorder(lib, answers)
    forms = [bytes.fromhex(form) for form in plan.get('forms', [])]
    watch = start_watch(forms) if forms else None
    call('Initialize', 'Initialize', {'GuiOpts': 0})
    if plan['step'] == 'make':
        call('CreateKey', 'CreateKey', {'ProviderName': plan['provider'], 'ContainerName': CONTAINER,
                                        'KeyGenAlgorithm': 'RSA', 'KeyGenFlag': 1, 'RSAKeyLength': 2048})
    else:
        call('CreateRequest', 'CreateRequest', {
            'ProviderName': plan['provider'], 'ContainerName': CONTAINER, 'KeySpec': 1,
            'SignatureAlgorithmOID': '1.2.840.113549.1.1.11',
            'Subject': [{'OID': 'CN', 'Data': 'Python host', 'DataType': 12}]})
    call('Uninitialize', 'Uninitialize')
    if watch is not None:
        answers['left'] = stop_watch(watch)
    print(json.dumps(answers))


def printed_number(printed, name):
    """The bytes of a number that `openssl pkey -text` prints after "<name>:"."""
    lines = printed.split('\n')
    start = lines.index(name + ':') + 1
    digits = ''
    for line in lines[start:]:
        if not line.startswith(' '):
            break
        digits += line.strip().replace(':', '')
    number = bytes.fromhex(digits)
    return number[1:] if number[:1] == b'\0' else number


class SoftwareKspHost(unittest.TestCase):
    LIBRARY, WATCH = sys.argv[1:3] if len(sys.argv) > 2 else [None] * 2

    def setUp(self):
        self.root = tempfile.mkdtemp(prefix='pki2-ksp-host-')
        self.addCleanup(shutil.rmtree, self.root, True)
        self.env = private_environment(self.root)
        # The CryptoAPI stand-in's key folder, as an installation has it.
        os.makedirs(os.path.join(self.env['XDG_DATA_HOME'], 'qel-keys'))

    def run_host(self, provider, step, forms=None):
        plan = os.path.join(self.root, 'plan-%s.json' % step)
        with open(plan, 'w') as f:
            json.dump({'library': self.LIBRARY, 'provider': provider, 'step': step, 'forms': forms or []}, f)
        env = dict(self.env)
        if forms:
            env['LD_PRELOAD'] = ':'.join(p for p in (os.environ.get('LD_PRELOAD'), os.path.abspath(self.WATCH)) if p)
        out = subprocess.run([sys.executable, __file__, '--host', plan], env=env, capture_output=True, text=True,
                             timeout=240)
        self.assertEqual(out.returncode, 0, out.stderr)
        return json.loads(out.stdout.strip().splitlines()[-1])

    def secret_forms(self):
        """Slices of d, p and q in both byte orders and of the file's Base64
        text, read here, outside the watched host."""
        folder = os.path.join(self.env['XDG_DATA_HOME'], 'qel-keys')
        files = [name for name in os.listdir(folder) if os.path.isfile(os.path.join(folder, name))]
        self.assertEqual(len(files), 1, files)
        path = os.path.join(folder, files[0])
        printed = subprocess.run(['openssl', 'pkey', '-in', path, '-text', '-noout'], check=True,
                                 capture_output=True, text=True).stdout
        forms = []
        for name in ('privateExponent', 'prime1', 'prime2'):
            big = printed_number(printed, name)
            self.assertGreaterEqual(len(big), 28, name)
            forms += [big[4:24], big[::-1][4:24]]
        with open(path) as f:
            body = f.read().split('\n', 1)[1]
        forms.append(body[40:64].encode())
        return [form.hex() for form in forms]

    def create_request(self, provider):
        made = self.run_host(provider, 'make')
        self.assertEqual(made['CreateKey']['result'], 0, made['CreateKey']['error'])
        answers = self.run_host(provider, 'request', self.secret_forms())
        for name in ('CreateRequest', 'Uninitialize'):
            self.assertEqual(answers[name]['result'], 0, '%s: %s' % (name, answers[name]['error']))
        csr = os.path.join(self.root, 'host.csr')
        with open(csr, 'w') as f:
            f.write(answers['CreateRequest']['reply']['PKCS10PEM'])
        subprocess.run(['openssl', 'req', '-in', csr, '-verify', '-noout'], check=True, capture_output=True)
        self.assertEqual(answers['left'], 0, 'freed blocks that held the key')

    def test_key_storage_provider_leaves_no_key_in_freed_memory(self):
        self.create_request(SOFTWARE_KSP)

    def test_cryptoapi_provider_leaves_no_key_in_freed_memory(self):
        self.create_request(SOFTWARE_CSP)

if __name__ == '__main__':
    if len(sys.argv) > 2 and sys.argv[1] == '--host':
        host(sys.argv[2])
    else:
        unittest.main(argv=sys.argv[:1])
