"""The JSON request processor and the property methods through ctypes: exact
reply and last-error texts. Each test loads a fresh copy of the library in a
process of its own, so the process-wide last error starts empty.

Usage: json_ctypes_test.py <libQelPKI2.so>"""
import ctypes
import json
import subprocess
import sys
import unittest

LIBRARY = sys.argv[1] if __name__ == "__main__" else None

PARSE_ERROR = "ProcessJSON: * Line 1, Column 1\n  Syntax error: value, object or array expected.\n"


class Library:
    def __init__(self, path):
        self.lib = ctypes.CDLL(path)
        self.lib.QelPKI2_ProcessJSON.argtypes = [ctypes.c_char_p, ctypes.POINTER(ctypes.c_void_p)]
        self.lib.QelPKI2_GetError.argtypes = [ctypes.POINTER(ctypes.c_void_p)]
        self.lib.QelPKI2_Free.argtypes = [ctypes.c_void_p]

    def take(self, pointer):
        if not pointer.value:
            return None
        text = ctypes.string_at(pointer.value)
        self.lib.QelPKI2_Free(pointer)
        return text

    def process(self, request):
        reply = ctypes.c_void_p(None)
        data = request.encode() if isinstance(request, str) else request
        result = self.lib.QelPKI2_ProcessJSON(data, ctypes.byref(reply))
        return result, self.take(reply)

    def error(self):
        out = ctypes.c_void_p(None)
        self.lib.QelPKI2_GetError(ctypes.byref(out))
        text = self.take(out)
        return None if text is None else text.decode()


def fresh():
    return Library(LIBRARY)


# (request, result, reply or None, last error or None)
ROWS = [
    ("", 1, None, PARSE_ERROR),
    (None, 1, None, PARSE_ERROR),
    ('{"Method":"GetProperty","IN":{},"Extra":1}', 1, None, "ProcessJSON: Unsupported member [Extra]"),
    ('{"Method":5}', 1, None, "ProcessJSON: Unsupported method [5]"),
    ('{"Method":[]}', 1, None,
     "ProcessJSON: Unexpected type [array] of member [Method], expected type [string]"),
    ('{"Method":null}', 1, None, "ProcessJSON: Missing member [Method]"),
    ("{}", 1, None, "ProcessJSON: Missing member [Method]"),
    ("null", 1, None, "ProcessJSON: Missing member [Method]"),
    ('{"Method":"getproperty"}', 1, None, "ProcessJSON: Unsupported method [getproperty]"),
    ('{"Method":"DeleteOldCert","IN":{}}', 1, b"{}\n", "ProcessJSON: Missing member [IN]"),
    ('{"Method":"CreateSign","IN":{}}', 1, b"{}\n", "ProcessJSON: Missing member [IN]"),
    ('{"Method":"GetProperty","IN":[]}', 1, None,
     "ProcessJSON: Unexpected type [array] of member [IN], expected type [object]"),
    ("[1]", 1, None, "JsonApi::: in Json::Value::getMemberNames(), value must be objectValue"),
    ('{"Method":"GetProperty","IN":{"Property":"codepage"}}', 1, b"{}\n",
     "ProcessJSON::GetProperty: Unknown property [codepage]!"),
    ('{"Method":"GetProperty","IN":{"Property":"CodePage"}}', 0, b'{\n   "CodePage" : "CP1250"\n}\n', None),
    ('{"Method":"GetProperty","IN":{"Property":{}}}', 1, b"{}\n",
     "ProcessJSON: Unexpected type [object] of member [Property], expected type [string]"),
    ('{"Method":"GetProperty","IN":{"Property":"GUILanguage"}}', 0, b'{\n   "GUILanguage" : "en_US"\n}\n', None),
    ('{"Method":"SetProperty"}', 1, b"{}\n", "ProcessJSON: Missing member [IN]"),
    ('{"Method":"SetProperty","IN":{}}', 1, b"{}\n", "ProcessJSON: Missing member [IN]"),
    ('{"Method":"SetProperty","IN":{"Profile":-1}}', 1, b"{}\n",
     "ProcessJSON: Unexpected type [int] of member [Profile], expected type [uint]"),
    ('{"Method":"SetProperty","IN":{"GUILanguage":"xx"}}', 0, b'{\n   "Error" : "Wrong language!"\n}\n',
     "ProcessJSON::SetProperty: Wrong language: [xx]"),
    ('{"Method":"SetProperty","IN":{"GUILanguage":5}}', 1, None,
     "JsonApi::SetProperty: in Json::Value::asCString(): requires stringValue"),
    ('{"Method":"Uninitialize"}', 0, b"{}\n", None),
    ('{"Method":"Initialize","IN":{"GuiOpts":-2}}', 1, b"{}\n",
     "ProcessJSON: Unexpected type [int] of member [GuiOpts], expected type [uint]"),
    ("[" * 1001 + "]" * 1001, 1, None, "JsonApi::: Exceeded stackLimit in readValue()."),
]


class Requests(unittest.TestCase):
    def test_table(self):
        for request, result, reply, error in ROWS:
            with self.subTest(request=request if request is None or len(request) < 80 else request[:20]):
                out = subprocess.run([sys.executable, __file__, "--one", LIBRARY,
                                      json.dumps(request)], capture_output=True, text=True, timeout=30)
                self.assertEqual(out.returncode, 0, out.stderr)
                got = json.loads(out.stdout)
                self.assertEqual(got["result"], result)
                self.assertEqual(got["reply"], None if reply is None else reply.decode())
                if got["reply"] is not None:
                    json.loads(got["reply"])
                self.assertEqual(got["error"], error)

    def test_default_set(self):
        lib = fresh()
        result, reply = lib.process('{"Method":"GetProperty"}')
        self.assertEqual(result, 0)
        value = json.loads(reply)
        self.assertEqual(sorted(value), ["Error", "GUILanguage", "Version"])
        self.assertEqual(value["Error"], "")
        self.assertEqual(value["GUILanguage"], "en_US")
        self.assertTrue(value["Version"].startswith("Product: QelPKI2\nVersion: v1.5.3.0\nRevision: "))
        self.assertIsNone(lib.error())

    def test_each_request_starts_without_an_error_and_reset(self):
        lib = fresh()
        self.assertEqual(lib.process('{"Method":"Nope"}')[0], 1)
        self.assertEqual(lib.error(), "ProcessJSON: Unsupported method [Nope]")
        # "GetProperty" reports the request before it; after it no error is left.
        result, reply = lib.process('{"Method":"GetProperty","IN":{"Property":"Error"}}')
        self.assertEqual(json.loads(reply)["Error"], "ProcessJSON: Unsupported method [Nope]")
        self.assertIsNone(lib.error())
        self.assertEqual(lib.process('{"Method":"Nope"}')[0], 1)
        self.assertEqual(lib.process('{"Method":"GetProperty","IN":{"Property":"CodePage"}}')[0], 0)
        self.assertIsNone(lib.error(), "a success after a failure leaves no error")
        result, reply = lib.process('{"Method":"GetProperty"}')
        self.assertEqual(json.loads(reply)["Error"], "")
        # Profile -1 changes nothing: the earlier members are not applied either.
        self.assertEqual(lib.process('{"Method":"SetProperty","IN":{"CodePage":"UTF-8","Profile":-1}}')[0], 1)
        self.assertEqual(lib.process('{"Method":"GetProperty","IN":{"Property":"CodePage"}}')[1],
                         b'{\n   "CodePage" : "CP1250"\n}\n')
        self.assertEqual(lib.process('{"Method":"SetProperty","IN":{"Reset":true,"Error":"E1"}}'), (0, b"{}\n"))
        self.assertEqual(lib.error(), "E1")
        self.assertEqual(lib.process('{"Method":"SetProperty","IN":{"Reset":true}}'), (0, b"{}\n"))
        self.assertIsNone(lib.error())

    def test_settings_apply_in_order(self):
        lib = fresh()
        request = '{"Method":"SetProperty","IN":{"GUILanguage":"cs_CZ","CodePage":"UTF-8","Silent":true,"Profile":2}}'
        self.assertEqual(lib.process(request), (0, b"{}\n"))
        self.assertEqual(lib.process('{"Method":"GetProperty","IN":{"Property":"GUILanguage"}}')[1],
                         b'{\n   "GUILanguage" : "cs_CZ"\n}\n')
        self.assertEqual(lib.process('{"Method":"GetProperty","IN":{"Property":"CodePage"}}')[1],
                         b'{\n   "CodePage" : "UTF-8"\n}\n')
        self.assertEqual(lib.process('{"Method":"SetProperty","IN":{"Reset":true}}'), (0, b"{}\n"))
        self.assertEqual(lib.process('{"Method":"GetProperty","IN":{"Property":"GUILanguage"}}')[1],
                         b'{\n   "GUILanguage" : "en_US"\n}\n')
        # The host's own error text in the code page, its bytes as they are.
        self.assertEqual(lib.process('{"Method":"SetProperty","IN":{"Error":"\\u017elu\\u0165"}}')[0], 0)
        self.assertEqual(lib.error(), "\u017elu\u0165")
        result, reply = lib.process('{"Method":"GetProperty","IN":{"Property":"Error"}}')
        self.assertEqual(result, 0)
        self.assertIn(b'"\x9elu\x9d"', reply)
        self.assertEqual(json.loads(reply.decode("cp1250"))["Error"], "\u017elu\u0165")


def one(path, request):
    """A single request in a fresh process: result, reply and last error."""
    lib = Library(path)
    result, reply = lib.process(None if request is None else request)
    error = lib.error()
    print(json.dumps({"result": result, "reply": None if reply is None else reply.decode(), "error": error}))


if __name__ == "__main__":
    if sys.argv[1] == "--one":
        one(sys.argv[2], json.loads(sys.argv[3]))
        sys.exit(0)
    unittest.main(argv=sys.argv[:1], verbosity=2)
