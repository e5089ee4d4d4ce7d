"""The ActiveX bridge in a stand-in browser (qel_ax_host) against the real
agent: relay, cookies, errors, registration and the site lock."""
import base64
import http.server
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import zipfile

HOST, MODULE, AGENT, AGENT_REGISTRY_SET, REGISTRY_SET, TESTLIB = sys.argv[1:7]
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'agent', 'tests'))
from provisioning_fixture import Served, Signer, document, package, upper_sha256  # noqa: E402

HOST_KEY = 'SOFTWARE\\Google\\Chrome\\NativeMessagingHosts\\cz.qel.qelpkiservice.host'
SITE_KEY = 'SOFTWARE\\Qel\\QelPKIServiceActiveX'
CLSID = '{0F7C9894-B9D8-4C3A-86E6-425F49A4EC02}'
OTHER_EXTENSION = 'abcdefghijklmnopabcdefghijklmnop'
needs_root = unittest.skipUnless(os.geteuid() == 0, 'needs root to own the machine registry file')


def b64(text):
    return base64.b64encode(text.encode() if isinstance(text, str) else text).decode()


def host_call(function, in_params, values, out_params, library='QelREVOduroruVodu'):
    return json.dumps({'library': library,
                       'function': {'name': function, 'return': 'long', 'inParams': in_params,
                                    'inParamsVal': values, 'outParams': out_params}})


FAKE_AGENT = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'fake_agent.py')


class Box:
    """Fresh ProgramData, user configuration and data folders; the agent's
    settings allow the stand-in browser; the manifest names the agent."""

    def __init__(self, manifest=True, agent=AGENT, root='HKCU'):
        self.root = tempfile.mkdtemp(prefix='ax-host-')
        self.env = dict(os.environ)
        self.env['QEL_PROGRAMDATA'] = os.path.join(self.root, 'programdata')
        self.env['XDG_CONFIG_HOME'] = os.path.join(self.root, 'config')
        self.env['XDG_DATA_HOME'] = os.path.join(self.root, 'data')
        self.env['HOME'] = self.root
        for key in ('AX_HOST_PROTECTED', 'AX_HOST_INTEGRITY'):
            self.env.pop(key, None)
        self.logs = os.path.join(self.env['QEL_PROGRAMDATA'], 'Qel REVOduroruVodu')
        os.makedirs(self.logs)
        os.makedirs(self.env['XDG_CONFIG_HOME'])
        os.makedirs(os.path.join(self.env['XDG_DATA_HOME'], 'qel-inet'))
        self.set('AllowedBrowsers', 'multi', os.path.realpath(HOST))
        if manifest:
            path = os.path.join(self.root, 'manifest.json')
            with open(path, 'w') as f:
                f.write('{\n  "name": "cz.qel.qelpkiservice.host",\n  "path": "%s",\n  "type": "stdio"\n}\n' % agent)
            self.registry(root, HOST_KEY, '', 'sz', path)

    def set(self, name, kind, *data):
        subprocess.run([AGENT_REGISTRY_SET, 'machine', name, kind, *data], env=self.env, check=True)

    def registry(self, root, key, name, kind, *data):
        subprocess.run([REGISTRY_SET, root, key, name, kind, *data], env=self.env, check=True)

    def read(self, name):
        try:
            with open(os.path.join(self.logs, name), 'rb') as f:
                return f.read().decode('utf-8', 'replace')
        except FileNotFoundError:
            return ''

    def axlog(self):
        return self.read('logax.txt')

    def agentlog(self):
        return self.read('log.txt')

    def close(self):
        shutil.rmtree(self.root, ignore_errors=True)


class Browser:
    """The stand-in browser, driven line by line."""

    def __init__(self, box, **env):
        self.box = box
        self.proc = subprocess.Popen([HOST], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
                                     env=dict(box.env, **env))
        self.got = 0

    def do(self, line):
        self.proc.stdin.write(line + '\n')
        self.proc.stdin.flush()
        answer = self.proc.stdout.readline()
        assert answer, 'the stand-in browser ended'
        return answer.strip()

    def send(self, message):
        return self.do('send ' + b64(message if isinstance(message, str) else json.dumps(message)))

    def get(self):
        hr, text = self.do('get').split(' ', 1)
        assert hr == '0x00000000', hr
        if text == 'null':
            return None
        self.got += 1
        return json.loads(base64.b64decode(text))

    def next(self):
        """The next message, waiting for its MessageReady."""
        self.do('wait %d' % (self.got + 1))
        return self.get()

    def events(self):
        return int(self.do('events'))

    def count(self):
        hr, n = self.do('count').split()
        assert hr == '0x00000000', hr
        return int(n)

    def finish(self):
        self.proc.stdin.write('quit\n')
        self.proc.stdin.close()
        code = self.proc.wait(timeout=20)
        self.proc.stdout.close()
        assert code == 0, 'the stand-in browser ended with %d' % code


def error_of(m):
    assert m['type'] == 'error', m
    return m['number'], base64.b64decode(m['content']).decode()


def wait_until(predicate, seconds=20):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if predicate():
            return True
        time.sleep(0.02)
    return False


def open_files(pid):
    """What each descriptor of the process names; one it closes while they
    are read is left out."""
    files = {}
    for fd in os.listdir('/proc/%d/fd' % pid):
        try:
            files[fd] = os.readlink('/proc/%d/fd/%s' % (pid, fd))
        except FileNotFoundError:
            pass
    return files


def agent_pid(box):
    for line in box.axlog().splitlines():
        if 'CreateHostProcess: host process ' in line and line.endswith(' started.'):
            return int(line.split('CreateHostProcess: host process ')[1].split()[0])
    return None


class BridgeTest(unittest.TestCase):
    def setUp(self):
        self.box = Box()
        self.browser = Browser(self.box)
        self.assertEqual(self.browser.do('register ' + MODULE), '0x00000000')

    def tearDown(self):
        self.browser.finish()
        self.box.close()

    def create(self):
        self.assertEqual(self.browser.do('create'), '0x00000000 1')

    def perform(self, text, next_id=[0]):
        next_id[0] += 1
        self.assertEqual(self.browser.send({'id': next_id[0], 'type': 'call', 'content': b64(text)}), '0x00000000')
        content = ''
        while True:
            m = self.browser.next()
            if m is None or m['type'] != 'response':
                return m
            content += m['content']
            self.browser.send({'type': 'confirm', 'id': next_id[0], 'number': m['number'], 'length': m['length']})
            if m['number'] == m['length']:
                return json.loads(base64.b64decode(content))


@needs_root
class RelayTest(BridgeTest):
    @classmethod
    def setUpClass(cls):
        cls.signer = Signer()
        with open(TESTLIB, 'rb') as f:
            cls.library = f.read()
        cls.served = Served()
        cls.served.files['testlib.zip'] = package([('libQelTestLib.so', cls.library, zipfile.ZIP_DEFLATED)])
        files = '<File Hash="%s" IsMainFile="">libQelTestLib.so</File>' % upper_sha256(cls.library)
        # Listed for another extension only: the bridge loads it all the same.
        cls.served.files['config.sig'] = cls.signer.signed(document(files, OTHER_EXTENSION))

    @classmethod
    def tearDownClass(cls):
        cls.served.close()
        cls.signer.close()

    def setUp(self):
        super().setUp()
        self.signer.configure(self.box)

    def load_library(self):
        folder = os.path.join(self.box.env['QEL_PROGRAMDATA'], 'Qel REVOduroruVodu', 'lib', 'TestLib', '1.0') + '/'
        r = self.perform(host_call('LoadLibrary', ['char[64]', 'char[512]', 'char[#4]', 'long*', 'char[2]',
                                                   'char[2]'],
                                   ['TestLib', self.served.url('config.sig'), '', 512, '', ''],
                                   ['#3 char[#4] string', '#4 long* long']))
        self.assertEqual(r['function']['returnVal'], 0, r)
        self.assertEqual(r['function']['outParamsVal'][0], folder + '\0')

    def cookie_call(self, names):
        return cookie_call('http://127.0.0.1:%d/page' % self.port, names)

    def serve_cookies(self):
        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_GET(self):
                self.send_response(200)
                self.send_header('Set-Cookie', 'a=1; HttpOnly; Path=/')
                self.send_header('Set-Cookie', 'b=2; Path=/')
                self.send_header('Content-Length', '0')
                self.end_headers()

        server = http.server.HTTPServer(('127.0.0.1', 0), Handler)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        self.addCleanup(server.shutdown)
        self.port = server.server_address[1]
        jar = os.path.join(self.box.env['XDG_DATA_HOME'], 'qel-inet', 'cookies.txt')
        subprocess.run(['curl', '-s', '-o', '/dev/null', '-c', jar, 'http://127.0.0.1:%d/' % self.port],
                       check=True, timeout=20)

    def test_relay_answers_directives_itself_and_relays_calls(self):
        self.create()
        self.assertEqual(self.browser.count(), 0)
        self.assertEqual(self.browser.send({'type': 'directive', 'content': 'connectExtension'}), '0x00000000')
        self.assertEqual(self.browser.events(), 1)  # fired before SendMessage returned
        self.assertEqual(self.browser.count(), 1)
        self.assertEqual(self.browser.get(), {'type': 'directive', 'content': 'connectExtension'})
        self.assertIsNone(self.browser.get())
        self.browser.send({'type': 'directive', 'content': 'extensionVersion'})
        self.assertEqual(self.browser.next(), {'type': 'directive', 'content': {'extensionVersion': '1.2.0.0'}})
        self.assertEqual(self.browser.send(''), '0x00000000')

        # InitHost asks the caller for its identity: the bridge answers, the
        # page never sees the request.
        self.assertEqual(self.perform(host_call('InitHost', [], [], []))['function']['returnVal'], 0)
        r = self.perform(host_call('GetNativeHostVersion', ['char[#2]', 'long*'], ['', 100], ['#1 char[#2] string']))
        self.assertEqual(r['function']['outParamsVal'], ['2.0.7.0\0'])
        self.load_library()
        self.assertEqual(self.browser.events(), self.browser.got)
        self.assertEqual(self.browser.count(), 0)

        pid = agent_pid(self.box)
        self.assertIsNotNone(pid)
        # A direct child on the two pipes, standard error on /dev/null, and
        # nothing else of the browser's.
        with open('/proc/%d/status' % pid) as f:
            self.assertIn('PPid:\t%d\n' % self.browser.proc.pid, f.read())
        agent, browser = open_files(pid), set(open_files(self.browser.proc.pid).values())
        self.assertTrue(agent['0'].startswith('pipe:') and agent['1'].startswith('pipe:'), agent)
        self.assertEqual(agent['2'], '/dev/null')
        self.assertEqual({fd for fd, link in agent.items() if int(fd) > 2 and link in browser}, set(), agent)
        self.assertLessEqual({agent['0'], agent['1']}, browser)

        log = self.box.agentlog()
        self.assertIn('extension ID received: QelPKIServiceActiveX', log)
        for directive in ('connectExtension', 'extensionVersion'):
            self.assertNotIn(directive, log)
        self.assertTrue(self.browser.do('release').startswith('released 0'))
        self.assertTrue(wait_until(lambda: 'host process %d ended with exit code 0.' % pid in self.box.axlog()),
                        self.box.axlog())
        self.assertTrue(wait_until(lambda: not os.path.exists('/proc/%d' % pid)), 'the agent is left unreaped')
        self.assertIn('ProcessDirective(): closing formula detected', self.box.agentlog())
        self.assertIn("argv[1]='--parent-window=0'", self.box.agentlog())

    def test_cookie_request_reaches_the_library_with_the_pages_cookies(self):
        self.serve_cookies()
        self.create()
        self.assertEqual(self.perform(host_call('InitHost', [], [], []))['function']['returnVal'], 0)
        self.load_library()
        self.assertEqual(self.browser.send(self.cookie_call(['a', 'b'])), '0x00000000')
        content = ''
        while True:
            m = self.browser.next()
            self.assertEqual(m['type'], 'response', m)
            content += m['content']
            self.browser.send({'type': 'confirm', 'id': 77, 'number': m['number'], 'length': m['length']})
            if m['number'] == m['length']:
                break
        r = json.loads(base64.b64decode(content))
        self.assertEqual(r['function']['outParamsVal'], ['a=1; b=2\0'])
        last_confirm = '"id": 77, "number": %d, "length": %d}' % (m['number'], m['length'])
        self.assertTrue(wait_until(lambda: last_confirm in self.box.agentlog()))
        frames = self.box.agentlog().count('ReadStdinMessage(): message length')
        self.assertEqual(self.browser.send(self.cookie_call(['a', 'missing'])), '0x80004005')
        self.assertEqual(error_of(self.browser.next()),
                         (11008, 'AxExtension: Description: Error retrieving cookie.   Message: unable to retrieve '
                                  'cookie'))
        self.assertTrue(wait_until(lambda: 'closing formula detected' in self.box.agentlog()))
        self.assertEqual(self.box.agentlog().count('ReadStdinMessage(): message length'), frames + 1)  # the close
        log = self.box.axlog()
        self.assertIn('completed cookie call of', log)
        # Messages are logged without their "content" members: calls carry PINs and documents.
        self.assertIn('"purpose"', log)
        self.assertNotIn(self.cookie_call(['a', 'b'])['content'], log)
        for value in ('a=1', 'b=2'):
            self.assertNotIn(value, log)


@needs_root
class ErrorTest(BridgeTest):
    def created_error(self):
        self.create()
        self.assertEqual(self.browser.events(), 0)  # no sink before construction ended
        self.assertEqual(self.browser.count(), 1)
        m = self.browser.get()
        self.assertIsNone(self.browser.get())
        return error_of(m)

    def test_protected_mode_and_low_integrity_refuse_to_start_the_agent(self):
        cases = [({'AX_HOST_PROTECTED': '1'}, 'CreateHostProcess: IE process is running in Protected Mode.'),
                 ({'AX_HOST_INTEGRITY': '4096'}, 'CreateHostProcess: IE process is running in Low Integrity Level.'),
                 ({'AX_HOST_INTEGRITY': 'fail'}, 'CreateHostProcess: IE process is running in Low Integrity Level.')]
        for env, message in cases:
            with self.subTest(env=env):
                self.browser.finish()
                self.browser = Browser(self.box, **env)
                self.assertEqual(self.created_error(),
                                 (11005, 'AxExtension: Description: Wrong IE integrity level or Protected Mode.   '
                                         'Message: ' + message))
                self.assertIsNone(agent_pid(self.box))
        self.browser.finish()
        self.browser = Browser(self.box, AX_HOST_PROTECTED='0', AX_HOST_INTEGRITY='0')  # untrusted is not low
        self.create()
        self.assertEqual(self.browser.count(), 0)

    def test_missing_manifest_and_long_command_line(self):
        self.box.registry('HKCU', HOST_KEY, 'other', 'sz', 'x')  # the key without a default value
        box = Box(manifest=False)
        self.addCleanup(box.close)
        self.browser.finish()
        self.browser = Browser(box)
        self.assertEqual(self.browser.do('register ' + MODULE), '0x00000000')
        self.assertEqual(self.created_error(),
                         (11001, 'AxExtension: Description: Unable to get Host path.   Message: CQelPKIServiceControl: '
                                 'unable to get manifest path from registry.'))
        manifest = os.path.join(box.root, 'long.json')
        with open(manifest, 'w') as f:
            json.dump({'path': '/' + 'x' * 450}, f)
        box.registry('HKCU', HOST_KEY, '', 'sz', manifest)
        self.browser.do('release')
        self.assertEqual(self.created_error()[0], 11010)
        self.assertIn('CreateHostProcess: command line too long.', box.axlog())

    def test_malformed_page_messages_finish_the_relay(self):
        for text in ('not json', 'null', '{}', '[]'):
            with self.subTest(text=text):
                self.create()
                self.assertEqual(self.browser.send(text), '0x80004005')
                self.assertEqual(error_of(self.browser.next())[0], 11007)
                self.browser.do('release')
        self.create()
        self.assertEqual(self.browser.send({'type': 'directive', 'content': 'close'}), '0x80004005')
        self.assertEqual(error_of(self.browser.next()),
                         (11006, 'AxExtension: Description: Error when reading or writing message from or to the '
                                 'Host.   Message: SendMessage: unknown directive.'))
        # Finished: later messages reach no agent and never block.
        self.assertEqual(self.browser.do('sendcall 4194304'), '0x00000000')
        self.assertIn('the relay has finished, message not sent', self.box.axlog())

    def test_largest_page_message_passes_and_one_byte_more_fails(self):
        self.create()
        self.assertEqual(self.browser.do('sendcall 4194304'), '0x00000000')
        self.assertTrue(wait_until(lambda: 'ReadStdinMessage(): message length 4194304' in self.box.agentlog()))
        self.assertEqual(self.browser.do('sendcall 4194305'), '0x80004005')
        while True:
            m = self.browser.next()
            if m['type'] == 'error' and m['number'] == 11006:
                break
        self.assertIn('maximum host input message size exceeded.', error_of(m)[1])


def cookie_call(url, names):
    """A page's cookie request around a call whose first input the bridge
    fills with the cookies of `names` for `url`."""
    requests = json.dumps([{'url': url, 'name': n} for n in names])
    call = host_call('QtlCopyText', ['char[256]', 'char[#3]', 'long*'], [requests, '', 256],
                     ['#2 char[#3] string'], library='TestLib')
    return {'type': 'directive', 'purpose': 'cookie', 'id': 77, 'content': b64(call)}


def log_texts(log):
    """The texts of the bridge's log lines (after the level and logger)."""
    return [line.split(' QelPKIServiceActiveX - ', 1)[1] for line in log.splitlines()
            if ' QelPKIServiceActiveX - ' in line]


class FakeAgentTest(unittest.TestCase):
    """Frames of lengths the real agent never writes, and what the agent
    receives."""

    def run_frames(self, frames, box=None):
        if box is None:
            box = Box(agent=FAKE_AGENT)
            self.addCleanup(box.close)
        self.received = os.path.join(box.root, 'received.txt')
        browser = Browser(box, AX_FAKE_FRAMES=frames, AX_FAKE_RECEIVED=self.received)
        self.addCleanup(browser.finish)
        self.assertEqual(browser.do('register ' + MODULE), '0x00000000')
        self.assertEqual(browser.do('create'), '0x00000000 1')
        return browser

    def agent_received(self):
        try:
            with open(self.received) as f:
                return [json.loads(json.loads(line)) for line in f]
        except FileNotFoundError:
            return []

    def test_completed_cookie_call_keeps_its_purpose_and_members(self):
        box = Box(agent=FAKE_AGENT)
        self.addCleanup(box.close)
        with open(os.path.join(box.env['XDG_DATA_HOME'], 'qel-inet', 'cookies.txt'), 'w') as f:
            f.write('#HttpOnly_127.0.0.1\tFALSE\t/\tFALSE\t0\ta\t1\n127.0.0.1\tFALSE\t/\tFALSE\t0\tb\t2\n')
        browser = self.run_frames('', box)
        request = cookie_call('http://127.0.0.1:8080/page', ['a', 'b'])
        request['extra'] = {'kept': [1, 'two']}
        self.assertEqual(browser.send(request), '0x00000000')
        self.assertTrue(wait_until(lambda: any(m.get('id') == 77 for m in self.agent_received())))
        sent = [m for m in self.agent_received() if m.get('id') == 77]
        self.assertEqual(len(sent), 1, sent)
        completed = sent[0]
        self.assertEqual(completed['type'], 'call')
        self.assertEqual(completed['purpose'], 'cookie')
        self.assertEqual({k: v for k, v in completed.items() if k not in ('type', 'content')},
                         {k: v for k, v in request.items() if k not in ('type', 'content')})
        call = json.loads(base64.b64decode(completed['content']))
        expected = json.loads(base64.b64decode(request['content']))
        expected['function']['inParamsVal'][0] = 'a=1; b=2'
        self.assertEqual(call, expected)

    def test_upgrading_directives_reach_the_page_unchanged(self):
        upgrading = {'type': 'directive', 'content': 'upgrading'}
        upgrading_ax = {'type': 'directive', 'content': 'upgradingAx'}
        browser = self.run_frames('text:%s|text:%s' % (json.dumps(upgrading), json.dumps(upgrading_ax)))
        self.assertEqual(browser.next(), upgrading)
        self.assertEqual(browser.next(), upgrading_ax)
        texts = log_texts(browser.box.axlog())
        self.assertIn("ReadFromHostSTDOUT: message is 'upgrading' directive. No need to close the Ax component.",
                      texts)
        self.assertIn("ReadFromHostSTDOUT: message is 'upgradingAx' directive. Need to close component after "
                      "resending the directive to the page.", texts)

    def test_a_line_too_long_is_written_cut(self):
        long = {'type': 'response', 'note': 'n' * 20000}
        browser = self.run_frames('text:' + json.dumps(long))
        self.assertEqual(browser.next(), long)  # the page has it whole
        texts = [t for t in log_texts(browser.box.axlog()) if t.startswith('ReadFromHostSTDOUT: message from host:')]
        self.assertEqual(len(texts), 1, [t[:80] for t in texts])
        self.assertEqual(len(texts[0]), 10215 + len('...(message too long)'))
        self.assertTrue(texts[0].endswith('n...(message too long)'), texts[0][-60:])

    def test_log_over_50000_bytes_keeps_its_last_50000(self):
        for size, kept in ((60000, 50000), (50000, 50000), (49999, 49999)):
            with self.subTest(size=size):
                box = Box(agent=FAKE_AGENT)
                self.addCleanup(box.close)
                old = b''.join(b'%07d old line of an earlier control\n' % i for i in range(size // 36 + 1))[-size:]
                with open(os.path.join(box.logs, 'logax.txt'), 'wb') as f:
                    f.write(old)
                self.run_frames('', box)
                log = open(os.path.join(box.logs, 'logax.txt'), 'rb').read()
                self.assertEqual(log[:kept], old[-kept:])
                self.assertIn(b'CQelPKIServiceControl: start', log[kept:])

    def test_manifest_path_relative_to_its_folder(self):
        box = Box(agent=FAKE_AGENT, manifest=False)
        self.addCleanup(box.close)
        os.makedirs(os.path.join(box.root, 'agents'))
        shutil.copy(FAKE_AGENT, os.path.join(box.root, 'agents', 'fake-agent'))
        manifest = os.path.join(box.root, 'manifest.json')
        with open(manifest, 'w') as f:
            json.dump({'name': 'cz.qel.qelpkiservice.host', 'path': 'agents/fake-agent'}, f)
        box.registry('HKCU', HOST_KEY, '', 'sz', manifest)
        frame = {'type': 'response', 'content': 'relative'}
        browser = self.run_frames('text:' + json.dumps(frame), box)
        self.assertEqual(browser.next(), frame)
        self.assertIn("GetHostFilePath: detected relative path. Returning: '%s/agents/fake-agent'." % box.root,
                      log_texts(box.axlog()))
        # A manifest path without a folder leaves nothing to join to.
        box.registry('HKCU', HOST_KEY, '', 'sz', 'manifest.json')
        browser.do('release')
        self.assertEqual(browser.do('create'), '0x00000000 1')
        self.assertEqual(error_of(browser.get()),
                         (11001, 'AxExtension: Description: Unable to get Host path.   Message: CQelPKIServiceControl: '
                                 'unable to get host path from manifest.'))

    @needs_root
    def test_manifest_only_in_the_machine_key(self):
        box = Box(agent=FAKE_AGENT, root='HKLM')
        self.addCleanup(box.close)
        frame = {'type': 'response', 'content': 'machine'}
        browser = self.run_frames('text:' + json.dumps(frame), box)
        self.assertEqual(browser.next(), frame)
        self.assertIn('GetManifestFilePath: returning registry key: %s.' % HOST_KEY, log_texts(box.axlog()))
        # A user key without a default value is the answer, though the machine has one.
        box.registry('HKCU', HOST_KEY, 'other', 'sz', 'x')
        browser.do('release')
        self.assertEqual(browser.do('create'), '0x00000000 1')
        self.assertEqual(error_of(browser.get())[0], 11001)
        self.assertIn('GetManifestFilePath: unable to get default registry value from current user.',
                      log_texts(box.axlog()))

    def test_block_and_byte_reads_keep_frames_whole(self):
        def sized(length):
            head, tail = '{"type":"response","content":"', '"}'
            return head + 'x' * (length - len(head) - len(tail)) + tail
        browser = self.run_frames('text:%s|text:%s|text:%s' % (sized(1000), sized(1001), sized(2500)))
        for length in (1000, 1001, 2500):
            self.assertEqual(browser.next(), json.loads(sized(length)))

    def test_frames_above_64_mib_end_the_relay(self):
        browser = self.run_frames('%d:10' % (64 * 1024 * 1024 + 1))
        self.assertEqual(error_of(browser.next()),
                         (11006, 'AxExtension: Description: Error when reading or writing message from or to the '
                                 'Host.   Message: ReadFromHostSTDOUT: maximum host output message size exceeded.'))
        self.assertIsNone(browser.get())

    def test_zero_and_negative_lengths_read_an_empty_text(self):
        for length in (0, 0x80000000):
            with self.subTest(length=length):
                browser = self.run_frames('%d:0' % length)
                self.assertEqual(error_of(browser.next())[0], 11007)


@needs_root
class RegistrationTest(BridgeTest):
    def classes(self):
        """The file with its texts decoded (REG_SZ data is UTF-16LE in hexadecimal)."""
        def decoded(node):
            for value in node['values'].values():
                if value['type'] == 1:
                    value['data'] = bytes.fromhex(value['data']).decode('utf-16-le').rstrip('\0')
            for key in node['keys'].values():
                decoded(key)
            return node
        with open(os.path.join(self.box.env['QEL_PROGRAMDATA'], 'qel-registry', 'HKEY_CLASSES_ROOT.json')) as f:
            return decoded(json.load(f))

    def control_key(self):
        return self.classes()['keys']['CLSID']['keys'][CLSID]

    def test_registration_writes_one_set_of_keys_and_unregistration_keeps_clsid(self):
        self.assertEqual(self.browser.do('register ' + MODULE), '0x00000000')
        key = self.control_key()
        default = lambda k: k['values']['']['data']  # noqa: E731
        self.assertEqual(default(key), 'QelPKIServiceControl Class')
        self.assertEqual(sorted(key['keys']), ['Control', 'InprocServer32', 'MiscStatus', 'Programmable',
                                               'ToolboxBitmap32', 'TypeLib', 'Version'])
        server = key['keys']['InprocServer32']
        self.assertEqual(default(server), MODULE)
        self.assertEqual(server['values']['ThreadingModel']['data'], 'Apartment')
        self.assertEqual(default(key['keys']['MiscStatus']), '0')
        self.assertEqual(default(key['keys']['MiscStatus']['keys']['1']), '132497')
        self.assertEqual(default(key['keys']['TypeLib']), '{F1C75344-9250-44A8-ADEA-DB31FF221EEA}')
        self.assertEqual(default(key['keys']['Version']), '1.0')
        self.assertEqual(default(key['keys']['ToolboxBitmap32']), MODULE + ', 106')
        self.assertIn('{F1C75344-9250-44A8-ADEA-DB31FF221EEA}', self.classes()['keys']['TypeLib']['keys'])
        text = json.dumps(self.classes())
        self.assertEqual(self.browser.do('install %s user' % MODULE), '0x00000000')
        self.assertEqual(json.dumps(self.classes()), text)
        self.assertEqual(self.browser.do('unregister ' + MODULE), '0x00000000')
        after = json.dumps(self.classes())
        self.assertNotIn(CLSID, after)
        self.assertIn('"CLSID"', after)
        self.assertEqual(self.browser.do('create'), '0x80040154')  # the class is gone

    def test_site_lock_and_dispatch(self):
        self.box.registry('HKLM', SITE_KEY, 'ApprovedSites', 'multi', 'allow|https|name.cz', 'allow|HTTP|upper.cz',
                          'broken row')
        self.create()
        self.assertEqual(self.browser.do('sites'), '4 allow|http|localhost allow|https|localhost '
                                                   'allow|https|name.cz allow|HTTP|upper.cz')
        self.assertEqual(self.browser.do('setsafety 1 1'), '0x80004005')  # no site yet
        cases = [('http://localhost:8080/page.html', True), ('https://sub.name.cz/', True),
                 ('https://name.cz/', True), ('https://xname.cz/', False), ('http://upper.cz/', False),
                 ('http://name.cz/', False)]
        for url, approved in cases:
            with self.subTest(url=url):
                self.assertEqual(self.browser.do('site %s 3' % url), '0x00000000')
                self.assertEqual(self.browser.do('setsafety 1 1'), '0x00000000' if approved else '0x80004005')
                self.assertEqual(self.browser.do('getsafety'), '0x00000000 1 %d' % (1 if approved else 0))
        self.browser.do('site http://localhost/ 3')
        self.assertEqual(self.browser.do('setsafety 3 3'), '0x80004005')  # safe for initialisation data
        self.assertEqual(self.browser.do('safetyof {00000000-0000-0000-0000-0000000000AA}'), '0x80004002 0 0')
        for name, id in (('SendMessage', 2), ('GetMessage', 3), ('MessageAvailable', 4)):
            self.assertEqual(self.browser.do('ids ' + name), '0x00000000 %d' % id)
        self.assertEqual(self.browser.do('ids Nothing'), '0x80020006 -1')
        self.assertEqual(self.browser.do('invoke 5'), '0x80020003')
        self.assertEqual(self.browser.do('invoke 2'), '0x8002000E')  # SendMessage without its argument
        # View, in-place and data-object interfaces are not offered.
        for iid in ('{0D33E9E0-2DE9-11D0-9D4A-00AA00614467}',  # IViewObjectEx
                    '{00000113-0000-0000-C000-000000000046}',  # IOleInPlaceObject
                    '{0000010E-0000-0000-C000-000000000046}'):  # IDataObject
            self.assertEqual(self.browser.do('iface ' + iid), '0x80004002')


if __name__ == '__main__':
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'testing', 'support',
                                    'python'))
    import qel_unittest  # noqa: E402
    qel_unittest.main()
