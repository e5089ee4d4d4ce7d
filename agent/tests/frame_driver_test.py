"""The host over its frames, driven by this script as its browser."""
import base64
import hashlib
import json
import os
import shutil
import struct
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from agent_driver import Host, Sandbox, error_of, frame, message  # noqa: E402

ECHO, PRODUCT, REGISTRY_SET = sys.argv[1:4]
SELF = os.readlink('/proc/self/exe')

# The allowed browsers come only from a machine file that root owns. Without
# root the script runs again in a user namespace of its own, where the files
# it writes are root's; giving a file to another user still needs real root.
_IN_NAMESPACE = 'QEL_AGENT_DRIVER_NAMESPACE'
if os.geteuid() != 0 and not os.environ.get(_IN_NAMESPACE):
    unshare = shutil.which('unshare')
    if unshare and subprocess.run([unshare, '--user', '--map-root-user', 'true'],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0:
        os.environ[_IN_NAMESPACE] = '1'
        os.execv(unshare, [unshare, '--user', '--map-root-user', sys.executable, os.path.abspath(__file__),
                           *sys.argv[1:]])
ROOT_OWNS_OUR_FILES = os.geteuid() == 0
REAL_ROOT = ROOT_OWNS_OUR_FILES and not os.environ.get(_IN_NAMESPACE)
needs_root = unittest.skipUnless(ROOT_OWNS_OUR_FILES, 'needs root to own the machine registry file')
EXTENSION = 'abcdefghijklmnopabcdefghijklmnop'


def call(call_id, text):
    return message({'id': call_id, 'type': 'call', 'content': base64.b64encode(text).decode()})


CLOSE = message({'type': 'directive', 'content': 'close'})


@needs_root
class DriverTest(unittest.TestCase):
    def setUp(self):
        self.box = Sandbox(REGISTRY_SET)
        self.box.set('AllowedBrowsers', 'multi', SELF)

    def tearDown(self):
        self.box.close()

    def host(self, *args, program=ECHO, **kw):
        return Host([program, 'chrome-extension://abcdefghijklmnopabcdefghijklmnop/', *args], self.box, **kw)

    def failure(self, data, program=ECHO):
        h = self.host(program=program)
        try:
            h.send(data)
        except BrokenPipeError:
            pass
        messages, code = h.finish()
        self.assertEqual(code, 1)
        self.assertEqual(len(messages), 1, messages)
        return error_of(messages[0])

    def test_bad_input_ends_the_host(self):
        cases = [
            (b'', 10004, 'Messages of zero or negative length is not supported.'),
            (frame(' {}'), 10004, "Invalid message format, messages must start with '{'"),
            (struct.pack('<I', 0x7FFFFFFF) + b'{', 10004, 'exceeds the allowed'),
            (struct.pack('<I', 100) + b'{"type"', 10004, 'ended before its announced length'),
            (frame('{x'), 10012, 'PreParse: unable to preparse document from string'),
            (message({'type': 'ping'}), 10005, 'Start(): detected message type: ping'),
            (message({'type': 'confirm', 'id': 1, 'number': 4, 'length': 3}), 10014, 'unexpected confirm message'),
            (message({'type': 'directive', 'content': 'Close'}), 10012, 'PreParse'),
            (message({'id': 'x1', 'type': 'call', 'content': ''}), 10012, 'not a decimal integer'),
            (message({'id': '007', 'type': 'call', 'content': ''}), 10012, 'not a decimal integer'),
            (message({'id': '-0', 'type': 'call', 'content': ''}), 10012, 'not a decimal integer'),
            (message({'type': 'directive', 'content': {'extensionID': 'someoneelse'}}), 10030, 'announced extension ID is not the one the browser named'),
        ]
        for data, code, detail in cases:
            with self.subTest(detail=detail):
                got_code, text = self.failure(data)
                self.assertEqual(got_code, code)
                self.assertTrue(text.startswith('Description: '), text)
                self.assertIn(detail, text)

    def test_close_ends_without_error(self):
        h = self.host()
        h.send(message({'type': 'directive', 'content': {'extensionID': 'abcdefghijklmnopabcdefghijklmnop'}}))
        h.send(message({'type': 'confirm', 'id': 99, 'number': 1, 'length': 1}))  # nothing pending: ignored
        h.send(CLOSE)
        messages, code = h.finish()
        self.assertEqual((messages, code), ([], 0))
        log = self.box.log()
        self.assertIn('ProcessDirective(): extension ID received: abcdefghijklmnopabcdefghijklmnop', log)
        self.assertIn('Confirm ignored.', log)

    def test_responses_go_in_confirmed_chunks(self):
        h = self.host()
        # 749625 bytes are 999500 Base64 characters: one chunk; 3 bytes more: two.
        one = b'{' + b'a' * 749624
        h.send(call(7, one))
        first = h.read()
        self.assertEqual((first['id'], first['type'], first['length'], first['number']), (7, 'response', 1, 1))
        self.assertEqual(base64.b64decode(first['content']), one)
        h.send(message({'type': 'confirm', 'id': 7, 'number': 1, 'length': 1}))

        two = b'{' + b'b' * 749627
        h.send(call(8, two))
        c1 = h.read()
        self.assertEqual((c1['id'], c1['length'], c1['number'], len(c1['content'])), (8, 2, 1, 999500))
        h.send(message({'type': 'confirm', 'id': 8, 'number': 2, 'length': 2}))  # wrong: chunk 1 again
        again = h.read()
        self.assertEqual(again, c1)
        h.send(message({'type': 'confirm', 'id': 8, 'number': 1, 'length': 2}))
        c2 = h.read()
        self.assertEqual((c2['number'], len(c2['content'])), (2, 4))
        self.assertEqual(base64.b64decode(c1['content'] + c2['content']), two)
        h.send(message({'type': 'confirm', 'id': 8, 'number': 2, 'length': 2}))
        h.send(CLOSE)
        messages, code = h.finish()
        self.assertEqual((messages, code), ([], 0))
        self.assertNotIn(c1['content'][:64], self.box.log())  # frame log lines carry no content

    def test_a_caller_that_stops_reading_and_closes_lets_the_host_end(self):
        # The response does not fit the pipe: the worker waits for room. A
        # wrong confirm makes the main thread wait for the output as well.
        big = b'{' + b'c' * 1000000
        wrong_confirm = message({'type': 'confirm', 'id': 3, 'number': 2, 'length': 2})
        for extra in (b'', wrong_confirm):
            with self.subTest(wrong_confirm=bool(extra)):
                h = self.host()
                h.send(call(3, big))
                self.assertTrue(self.box.wait_for_line(h.proc, 'ProcessCall(): sending messages in queue'))
                if extra:
                    h.send(extra)
                    self.assertTrue(self.box.wait_for_line(h.proc, 'unexpected confirmation'))
                h.proc.stdin.close()
                try:
                    code = h.proc.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    h.proc.kill()
                    h.proc.wait()
                    self.fail('the host did not end')
                h.proc.stdout.close()
                self.assertEqual(code, 1)
                self.assertIn('the reader takes no more', self.box.log())

    def test_product_fails_a_call_of_an_unloaded_library_after_asking_for_the_extension(self):
        h = self.host(program=PRODUCT)
        h.send(call(1, b'{"library":"x","function":{"name":"f"}}'))
        self.assertEqual(h.read(), {'type': 'directive', 'content': 'extensionID'})
        h.send(message({'type': 'directive', 'content': {'extensionID': 'abcdefghijklmnopabcdefghijklmnop'}}))
        messages, code = h.finish()
        self.assertEqual(code, 1)
        self.assertEqual(error_of(messages[0]), (10015, "Description: Unable to load library from the given URL."
                                                        "   Message: Unable to call function 'f'. As library 'x' is not loaded"))


# The host error table, every code with its text.
HOST_ERROR_TEXTS = {
    0: 'No error.',
    10001: 'Memory not allocated. Out of Memory.',
    10002: 'More allocated memory neeeded copy data.',
    10003: 'Unknown error.',
    10004: 'Error when reading from STDIN.',
    10005: 'Unknown message type occured.',
    10006: 'Error when loading DLL.',
    10007: 'Error when loading function from the application.',
    10008: 'Error when loading function from the library.',
    10009: 'Error bad parameter occured.',
    10010: 'Internal error occured.',
    10011: 'Error when loading file.',
    10012: 'Error when parsing JSON',
    10013: 'Unknown atomic type occured.',
    10014: 'Unexpected confirm message.',
    10015: 'Unable to load library from the given URL.',
    10016: 'Error occured when uninitializing library.',
    10017: 'Error when accessing registry content.',
    10018: 'Error when deleting manifest before upgrade.',
    10019: 'Unable to download the file from the server.',
    10020: 'Wrong download URL of the file.',
    10021: 'Timeout when downloading the file.',
    10022: 'Downloading of the file aborted.',
    10023: 'Unable to connect to server with the file.',
    10024: 'URL with the file unavailable.',
    10025: 'Invalid response from the server when downloading the file.',
    10026: 'Error when processing redirection to another URL.',
    10027: 'Unable to parse the library config file.',
    10028: 'Invalid format of the library config file.',
    10029: 'Unable to get corresponding platform configuration from the library config file.',
    10030: 'Error when verifying the calling extension ID.',
    10031: 'Unable to parse signed config file of the library.',
    10032: 'Unable to verify signature of the config file for the library.',
    10033: 'Unable to create demanded folder structure when downloading library.',
    10034: 'Unable to create demanded file when downloading library.',
    10035: 'Unable to delete directory.',
    10036: 'Error when creating path.',
    10037: 'Library files does not correspond to the expected.',
    10038: 'Unable to compute library file hash.',
    10039: 'Error when extraction zib package of library files.',
    10040: 'Unable to create CInvoke context structure.',
    10041: 'Unable to delete CInvoke context structure.',
    10042: 'Unable to create CInvoke library structure.',
    10043: 'Unable to delete CInvoke library structure.',
    10044: 'Unable to create CInvoke function entrypoint structure.',
    10045: 'Unable to create CInvoke function structure.',
    10046: 'Unable to invoke function through CInvoke.',
    10047: 'Unknown base data type when parsing function parameters to CInvoke call.',
    10048: 'Unable to parse data type when parsing function parameters to CInvoke call.',
    10049: 'Unable to get array length when parsign function parametesrs to CInvoke call.',
    10050: 'Expected array value according the parameter definition, but it is not. When trying to initialize values to CInvoke call.',
    10051: 'Parameter value is empty when trying to initialize values to CInvoke call.',
    10052: 'Expected string value according the parameter definition, but it is not. When trying to initialize values to CInvoke call.',
    10053: 'Unable to parse output type of the function which shoud be call through CInvoke.',
    10054: 'Unable to add libraries directory path to the PATH variable.',
    10055: 'Unable to retype string to address in memory.',
    10056: 'Error when parsing definition of a structure from JSON string.',
    10057: 'Error working with CInvoke structure.',
    10058: 'Error when calling CoInitializeEx.',
    10059: 'Unable to construct app config file path.',
    10060: 'nable to load app config file.',
    10061: 'Unable to get specified node from the app config file.',
    10062: 'Unable to set log.',
    10063: 'Unable to load upgrade config.',
    10064: 'Unable to init upgrade library.',
    10065: 'Unable to set upgrade callback function.',
    10066: 'Unable to check new upgrade version on the server.',
    10067: 'Unable to download new upgrade.',
    10068: 'Unable to change application files when upgrading.',
    10069: 'Unable to create backup or copy binaries',
    10070: 'Error when trying to list named pipes',
    10071: 'Cannot obtain process ID using GetNamedPipeServerProcessId',
    10072: 'Error when checking security',
}


def host_call(function, in_params, values, out_params, returns='long'):
    return json.dumps({'library': 'QelREVOduroruVodu',
                       'function': {'name': function, 'return': returns, 'inParams': in_params,
                                    'inParamsVal': values, 'outParams': out_params}}).encode()


@needs_root
class HostFunctionTest(unittest.TestCase):
    """The agent's own functions through the product's frames."""

    def setUp(self):
        self.box = Sandbox(REGISTRY_SET)
        self.box.set('AllowedBrowsers', 'multi', SELF)
        self.h = Host([PRODUCT, 'chrome-extension://abcdefghijklmnopabcdefghijklmnop/'], self.box)
        self.next_id = 0

    def tearDown(self):
        self.h.send(CLOSE)
        messages, code = self.h.finish()
        self.box.close()
        self.assertEqual((messages, code), ([], 0))

    def perform(self, text):
        """The whole response of one call, confirming each chunk."""
        self.next_id += 1
        self.h.send(call(self.next_id, text))
        content = ''
        chunks = 0
        while True:
            m = self.h.read()
            self.assertEqual((m['type'], m['id']), ('response', self.next_id), m)
            chunks += 1
            self.assertEqual(m['number'], chunks)
            content += m['content']
            self.h.send(message({'type': 'confirm', 'id': self.next_id, 'number': m['number'],
                                 'length': m['length']}))
            if m['number'] == m['length']:
                return json.loads(base64.b64decode(content)), chunks

    def test_native_host_version_asks_for_more_data_once(self):
        for capacity in (100, 8, 4):
            with self.subTest(capacity=capacity):
                response, _ = self.perform(host_call('GetNativeHostVersion', ['char[#2]', 'long*'], ['', capacity],
                                                     ['#1 char[#2] string']))
                self.assertEqual(response['function']['returnVal'], 0)
                self.assertEqual(response['function']['outParamsVal'], ['2.0.7.0\0'])
                self.assertEqual(response['library'], 'QelREVOduroruVodu')
        recalls = [line for line in self.box.log().splitlines() if 'after recall with larger memory' in line]
        self.assertEqual(len(recalls), 1)  # only the capacity of 4 was short

    def test_host_error_texts(self):
        unknown = {code: 'Unspecified error' for code in (-1, 99, 10000, 10073)}
        for code, expected in {**HOST_ERROR_TEXTS, **unknown}.items():
            with self.subTest(code=code):
                response, _ = self.perform(host_call('GetHostErrorString', ['int', 'char[#3]', 'long*'],
                                                     [code, '', 1], ['#2 char[#3] string']))
                self.assertEqual(response['function']['returnVal'], 0)
                self.assertEqual(response['function']['outParamsVal'], [expected + '\0'])

    def test_sizes_a_page_states_beyond_the_real_buffers_are_not_written(self):
        cases = [
            # One byte stated as 1000: the further call gets the size asked for.
            (host_call('GetHostErrorString', ['int', 'char[1]', 'long*'], [10050, None, 1000], ['#2 char[#3] string']),
             0, [HOST_ERROR_TEXTS[10050] + '\0']),
            (host_call('GetOsVersion', ['char*', 'long*'], ['', 4096], []), 10002, []),
            (host_call('GetNativeHostVersion', ['char[7]', 'long*'], [None, 4096], ['#2 long* long']), 10002, []),
        ]
        for text, code, outputs in cases:
            with self.subTest(text=text):
                response, _ = self.perform(text)
                self.assertEqual(response['function']['returnVal'], code)
                self.assertEqual(response['function']['outParamsVal'], outputs)

    def test_the_log_stays_short_over_many_calls(self):
        text = host_call('GetNativeHostVersion', ['char[#2]', 'long*'], ['', 100], ['#1 char[#2] string'])
        for _ in range(60):  # some 3 KB of log each
            self.perform(text)
        log = self.box.log()
        self.assertLessEqual(len(log.encode()), 100000)
        self.assertIn('[%d-' % self.h.proc.pid, log.splitlines()[-1])

    def test_a_large_output_goes_out_in_three_confirmed_chunks(self):
        text = host_call('GetNativeHostVersion', ['char[350000]', 'long*'], [None, 350000],
                         ['#1 char[350000] string'])
        self.next_id += 1
        self.h.send(call(self.next_id, text))
        chunks = [self.h.read()]
        self.assertEqual(chunks[0]['length'], 3)
        # A wrong confirm brings the same chunk again.
        self.h.send(message({'type': 'confirm', 'id': self.next_id, 'number': 2, 'length': 3}))
        self.assertEqual(self.h.read(), chunks[0])
        for number in (1, 2, 3):
            self.h.send(message({'type': 'confirm', 'id': self.next_id, 'number': number, 'length': 3}))
            if number < 3:
                chunks.append(self.h.read())
                self.assertEqual(chunks[-1]['number'], number + 1)
        response = json.loads(base64.b64decode(''.join(c['content'] for c in chunks)))
        value = response['function']['outParamsVal'][0]
        self.assertEqual(len(value), 350000)
        self.assertTrue(value.startswith('2.0.7.0\0'))


@needs_root
class HostileCallTest(unittest.TestCase):
    """Calls of the agent's own functions that would make the host write or
    read memory it does not own, or answer with far more than it was sent:
    each ends the host with one error message, never with a signal."""

    def setUp(self):
        self.box = Sandbox(REGISTRY_SET)
        self.box.set('AllowedBrowsers', 'multi', SELF)

    def tearDown(self):
        self.box.close()

    def refused(self, text):
        h = Host([PRODUCT, 'chrome-extension://%s/' % EXTENSION], self.box)
        h.send(call(1, text))
        self.assertEqual(h.read(), {'type': 'directive', 'content': 'extensionID'})
        h.send(message({'type': 'directive', 'content': {'extensionID': EXTENSION}}))
        messages, code = h.finish()
        self.assertEqual(code, 1)
        self.assertEqual(len(messages), 1, messages)
        return error_of(messages[0])

    def test_addresses_the_host_did_not_allocate_are_refused(self):
        foreign = 'is not memory the agent allocated for this call'
        cases = [
            (host_call('GetUsbSupport', ['void*'], ['DEADBEEF'], ['#1 void** address']), 10009,
             "GetUsbSupport(): the address given for 'result' " + foreign),
            (host_call('GetNativeHostVersion', ['void*', 'long*'], ['DEADBEEF', 100], []), 10009,
             "GetNativeHostVersion(): the address given for 'buffer' " + foreign),
            (host_call('GetHostErrorString', ['int', 'char[64]', 'long'], [0, None, 64], []), 10009,
             "GetHostErrorString(): the address given for 'size' " + foreign),
            # The version text lands in a pointer of the call, which then leads nowhere.
            (host_call('GetNativeHostVersion', ['char**', 'long*'], [None, 8], ['#1 char[8]* string']), 10053,
             'it leads out of the memory of the call'),
        ]
        for text, code, detail in cases:
            with self.subTest(text=text):
                got_code, got = self.refused(text)
                self.assertEqual(got_code, code)
                self.assertIn(detail, got)

    def test_outputs_take_no_more_than_a_message(self):
        many = host_call('GetNativeHostVersion', ['char[40000000]', 'long*'], [None, 40000000],
                         ['#1 char[40000000] string', '#1 char[40000000] string'])
        code, text = self.refused(many)
        self.assertEqual(code, 10001)
        self.assertIn('BoundOutputs(): the outputs of the call would take more than the 67108864 bytes', text)
        self.assertNotIn('freeing memory: array of 40000000', self.box.log())  # nothing was allocated
        # Zero bytes that fit the bound make six times as many in the response.
        zeros = host_call('GetNativeHostVersion', ['char[67108848]', 'long*'], [None, 67108848],
                          ['#1 char[67108848] string'])
        code, text = self.refused(zeros)
        self.assertEqual(code, 10001)
        self.assertIn("the outputs of the call take more bytes than a message may have, at '#1 char[67108848] string'",
                      text)
        # The configured bound holds as well.
        self.box.set('MaxMessageLength', 'dword', '200000')
        code, text = self.refused(host_call('GetNativeHostVersion', ['char[150000]', 'long*'], [None, 100],
                                            ['#1 char[150000] string', '#2 long* long', '#1 char[150000] string']))
        self.assertEqual(code, 10001)
        self.assertIn('more than the 200000 bytes a message may have', text)


@needs_root
class CallerCheckTest(unittest.TestCase):
    def setUp(self):
        self.box = Sandbox(REGISTRY_SET)

    def tearDown(self):
        self.box.close()

    def run_host(self, argv, stdin=None):
        h = Host(argv, self.box, stdin=stdin if stdin is not None else subprocess.PIPE)
        if stdin is None:
            h.send(CLOSE)
        return h.finish()

    def expect_refused(self, argv, detail, stdin=None):
        messages, code = self.run_host(argv, stdin)
        self.assertEqual(code, 1)
        self.assertEqual(error_of(messages[0]), (10072, 'Description: Error when checking security   Message: ' + detail))

    def test_allowed_callers_are_served(self):
        with open(SELF, 'rb') as f:
            digest = hashlib.sha256(f.read()).hexdigest()
        for allowed in (SELF, SELF + '|' + digest.upper()):
            self.box.set('AllowedBrowsers', 'multi', '/usr/bin/none', allowed)
            for argv in ([ECHO, 'chrome-extension://x/'], ['/bin/sh', '-c', ECHO + ' x; exit $?']):
                with self.subTest(allowed=allowed, argv=argv):
                    self.assertEqual(self.run_host(argv), ([], 0))
        self.assertIn('SecurityCheck: cmd.exe path verified.', self.box.log())
        self.assertIn('SecurityCheck: client process path is the same as browser.', self.box.log())

    def test_other_callers_are_refused(self):
        self.box.set('AllowedBrowsers', 'multi', SELF)
        self.expect_refused(['/usr/bin/timeout', '20', ECHO, 'x'], 'invalid cmd.exe path.')
        with open(os.devnull, 'rb') as null:
            self.expect_refused([ECHO, 'x'], 'Failed to open browser process.', stdin=null)
        self.box.set('AllowedBrowsers', 'multi', SELF + '|' + '00' * 32)
        self.expect_refused([ECHO, 'x'], 'Invalid browser process signature.')
        self.box.set('AllowedBrowsers', 'multi', 'python3')  # not absolute
        self.expect_refused([ECHO, 'x'], 'Invalid browser process signature.')
        self.box.set('AllowedBrowsers', 'multi')
        self.expect_refused([ECHO, 'x'], 'Invalid browser process signature.')

    def test_settings_from_a_machine_file_others_may_write_are_absent(self):
        self.box.set('AllowedBrowsers', 'multi', SELF)
        self.box.set('CommandInterpreter', 'sz', '/usr/bin/timeout')
        path = self.box.machine_file()
        for owner, mode in ((0, 0o664), (0, 0o646), (65534, 0o644)):
            with self.subTest(owner=owner, mode=oct(mode)):
                if owner != 0 and not REAL_ROOT:
                    self.skipTest('giving the file to another user needs root')
                os.chown(path, owner, -1)
                os.chmod(path, mode)
                self.expect_refused([ECHO, 'x'], 'Invalid browser process signature.')
                self.expect_refused(['/usr/bin/timeout', '20', ECHO, 'x'], 'Invalid browser process signature.')
        os.chown(path, 0, -1)
        os.chmod(path, 0o644)
        self.assertEqual(self.run_host(['/usr/bin/timeout', '20', ECHO, 'x']), ([], 0))
        # The frame bound of the trusted file holds.
        self.box.set('MaxMessageLength', 'dword', '100')
        h = Host([ECHO, 'x'], self.box, stdin=subprocess.PIPE)
        try:
            h.send(message({'type': 'directive', 'content': 'close', 'pad': 'x' * 200}))
        except BrokenPipeError:
            pass
        messages, code = h.finish()
        self.assertEqual(code, 1)
        self.assertEqual(error_of(messages[0])[0], 10004)
        self.assertIn('exceeds the allowed 100 bytes', error_of(messages[0])[1])


if __name__ == '__main__':
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'testing', 'support',
                                    'python'))
    import qel_unittest  # noqa: E402
    qel_unittest.main()
