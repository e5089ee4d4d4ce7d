"""Headless Chromium under chromedriver for tests that drive a page of an
unpacked extension: the extension with a fresh key (so its ID is known),
the browser's arguments, and a small WebDriver client."""
import base64
import hashlib
import json
import os
import shutil
import socket
import subprocess
import time
import urllib.error
import urllib.request

CHROMIUM = '/usr/lib/chromium/chromium'
CHROMEDRIVER = shutil.which('chromedriver') or '/usr/bin/chromedriver'


def free_port():
    with socket.socket() as s:
        s.bind(('127.0.0.1', 0))
        return s.getsockname()[1]


def extension_key(folder):
    """A fresh key for the extension: its public key (Base64 DER) and the ID it fixes."""
    pem = os.path.join(folder, 'key.pem')
    subprocess.run(['openssl', 'genpkey', '-algorithm', 'RSA', '-pkeyopt', 'rsa_keygen_bits:2048', '-out', pem],
                   check=True, capture_output=True)
    der = subprocess.run(['openssl', 'pkey', '-in', pem, '-pubout', '-outform', 'DER'],
                         check=True, capture_output=True).stdout
    digest = hashlib.sha256(der).hexdigest()[:32]
    return base64.b64encode(der).decode(), ''.join(chr(ord('a') + int(c, 16)) for c in digest)


def unpacked_extension(source, folder):
    """The pages of `source` copied into `folder`/extension with a manifest
    that may talk to native hosts; its folder and ID."""
    extension = os.path.join(folder, 'extension')
    shutil.copytree(source, extension)
    key, extension_id = extension_key(folder)
    with open(os.path.join(extension, 'manifest.json'), 'w') as f:
        json.dump({'manifest_version': 3, 'name': 'host test', 'version': '1.0', 'key': key,
                   'permissions': ['nativeMessaging']}, f)
    return extension, extension_id


def chromium_args(profile, extension):
    """Headless, quiet, with `profile` as the user data folder and the unpacked extension loaded."""
    return ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking',
            '--disable-component-update', '--disable-sync', '--no-first-run',
            '--disable-dev-shm-usage', '--user-data-dir=' + profile,
            '--disable-features=DisableLoadExtensionCommandLineSwitch',
            '--load-extension=' + extension]


class WebDriver:
    """chromedriver started with `env`, as the user and group `uid` when given."""

    def __init__(self, env, uid=None):
        self.port = free_port()
        user = {} if uid is None else {'user': uid, 'group': uid, 'extra_groups': []}
        self.proc = subprocess.Popen([CHROMEDRIVER, '--port=%d' % self.port], env=env,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **user)
        self.base = 'http://127.0.0.1:%d' % self.port
        deadline = time.monotonic() + 15
        while True:
            try:
                self.request('GET', '/status')
                break
            except OSError:
                if time.monotonic() > deadline:
                    raise
                time.sleep(0.05)
        self.session = None

    def request(self, method, path, body=None):
        data = json.dumps(body).encode() if body is not None else None
        req = urllib.request.Request(self.base + path, data=data, method=method,
                                     headers={'Content-Type': 'application/json'})
        try:
            with urllib.request.urlopen(req, timeout=60) as r:
                return json.loads(r.read())['value']
        except urllib.error.HTTPError as e:
            raise AssertionError('%s %s: %s' % (method, path, e.read()[:2000]))

    def start(self, args):
        value = self.request('POST', '/session', {'capabilities': {'alwaysMatch': {
            'goog:chromeOptions': {'binary': CHROMIUM, 'args': args}}}})
        self.session = value['sessionId']

    def run(self, script, *args):
        return self.request('POST', '/session/%s/execute/sync' % self.session, {'script': script, 'args': list(args)})

    def go(self, url):
        self.request('POST', '/session/%s/url' % self.session, {'url': url})

    def quit(self):
        try:
            if self.session:
                self.request('DELETE', '/session/' + self.session)
        finally:
            self.proc.terminate()
            self.proc.wait(timeout=10)
