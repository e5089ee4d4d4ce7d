"""The library through the C host: its exports, the functions without a start,
the start with and without a display, and the default log file that log.ini
beside the library switches on.

Usage: c_host_test.py <libQelPKI2.so> <CHost> <scratch folder>
Each case gets its own folder (below the test's own temporary folder where
it has one, else below the scratch folder) with a hard link of the library,
or a copy where it cannot be linked (another user's build, another file
system), its own log.ini, and its own temporary folder."""
import atexit
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

LIBRARY, HOST, SCRATCH = sys.argv[1:4]
SCRATCH = os.environ.get("TEST_TMPDIR") or SCRATCH
STAMP = re.compile(r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,\d{3} ")
LINE = re.compile(r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,\d{3} \[\d+-\d+\] (FATAL|ERROR|WARN |INFO |DEBUG) "
                  r"(QelPKI2\.QelPKI2_FLOG|CppLog) - (FATAL ERR|ERR|WARN|Info|Debug): .*$")


def place(source, target):
    try:
        os.link(source, target)
    except OSError:
        shutil.copyfile(source, target)


def case_folder(log_ini=None):
    os.makedirs(SCRATCH, exist_ok=True)
    folder = tempfile.mkdtemp(dir=SCRATCH)
    atexit.register(shutil.rmtree, folder, True)
    place(LIBRARY, os.path.join(folder, "libQelPKI2.so"))
    place(os.path.join(os.path.dirname(LIBRARY), "GUI_texts.json"), os.path.join(folder, "GUI_texts.json"))
    if log_ini is not None:
        with open(os.path.join(folder, "log.ini"), "w") as out:
            out.write(log_ini)
    tmp = os.path.join(folder, "tmp")
    os.mkdir(tmp)
    return folder, tmp


def run_host(folder, tmp, mode, display):
    env = dict(os.environ, TMPDIR=tmp)
    env.pop("DISPLAY", None)
    if display:
        env["DISPLAY"] = display
    result = subprocess.run([HOST, os.path.join(folder, "libQelPKI2.so"), mode], env=env,
                            capture_output=True, text=True, timeout=60)
    return result


class Xvfb:
    """A private X server, stopped by its own process id."""

    def __enter__(self):
        read, write = os.pipe()
        self.process = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-nolisten", "tcp", "-screen", "0",
                                         "800x600x24"], pass_fds=(write,), stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        os.close(write)
        number = b""
        with os.fdopen(read, "rb") as pipe:
            while not number.endswith(b"\n"):
                chunk = pipe.read(1)
                if not chunk:
                    break
                number += chunk
        self.display = ":" + number.decode().strip()
        return self

    def __exit__(self, *args):
        self.process.terminate()
        self.process.wait(timeout=10)


class Exports(unittest.TestCase):
    def test_only_the_interface_leaves_the_library(self):
        listing = subprocess.run(["nm", "-D", "--defined-only", LIBRARY], capture_output=True, text=True,
                                 check=True).stdout.split("\n")
        names = [line.split()[-1] for line in listing if line.strip()]
        functions = sorted(n for n in names if n.startswith("QelPKI2_"))
        self.assertEqual(functions, sorted([
            "QelPKI2_Initialize", "QelPKI2_Uninitialize", "QelPKI2_ProcessJSON", "QelPKI2_Free",
            "QelPKI2_GetError", "QelPKI2_GetVersionString", "QelPKI2_SetLanguage", "QelPKI2_SetCodePage",
            "QelPKI2_SetProfile", "QelPKI2_SetSilent", "QelPKI2_InitializeLogging",
            "QelPKI2_UnInitializeLogging"]))
        demangled = subprocess.run(["c++filt"], input="\n".join(n for n in names if not n.startswith("QelPKI2_")),
                                   capture_output=True, text=True, check=True).stdout.split("\n")
        others = [n for n in demangled if n and "QelPKI2Lib::" not in n]
        self.assertEqual(others, [])

    def test_host_needs_no_cxx_run_time(self):
        needed = subprocess.run(["readelf", "-d", HOST], capture_output=True, text=True, check=True).stdout
        self.assertNotIn("libstdc++", needed)


class WithoutStart(unittest.TestCase):
    def test_error_free_languages_and_version(self):
        folder, tmp = case_folder()
        result = run_host(folder, tmp, "basic", None)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(len(result.stdout.rstrip("\n").split("\n")), 5)


class Start(unittest.TestCase):
    def start(self, display, log_ini=None):
        folder, tmp = case_folder(log_ini)
        result = run_host(folder, tmp, "start", display)
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout, os.path.join(tmp, "QelPKI2Default.log")

    def test_display_and_host_callbacks(self):
        with Xvfb() as x:
            out, _ = self.start(x.display)
        self.assertIn("initialize 0\n", out)
        self.assertIn("created QelPKI2.QelPKI2_FLOG\n", out)
        self.assertIn("created CppLog\n", out)
        self.assertIn("DEBUG Debug: Product: QelPKI2\\nVersion: v1.5.3.0\\nRevision: ", out)
        self.assertIn("DEBUG Debug: QelPKI2 initialized successfully!\n", out)
        self.assertTrue(out.endswith("lines after detach 0\n"), out)

    def test_without_display_the_start_fails_with_223(self):
        out, _ = self.start(None)
        self.assertIn("initialize 1\n", out)
        self.assertRegex(out, r"ERROR .*223")

    def test_log_ini_levels(self):
        rows = [
            ("[DefaultLogger]\nState=on\nLogLevel=3\n", {"FATAL", "ERROR", "WARN "}),
            ("[DefaultLogger]\nState=on\nLogLevel=9\n", {"ERROR", "DEBUG"}),
            ("[DefaultLogger]\nState=on\nLogLevel=x\n", {"ERROR", "DEBUG"}),
            ("[DefaultLogger]\nState=on\nLogLevel=10\n", {"FATAL"}),
            ("[DefaultLogger]\nState=off\nLogLevel=5\n", None),
            (None, None),
        ]
        for ini, levels in rows:
            with self.subTest(ini=ini):
                out, log = self.start(None, ini)
                # Switched on, the file logger takes the start's lines from
                # the host's callbacks; off, the host keeps them.
                self.assertEqual("DEBUG Debug: Initializing QelPKI2 library...\n" in out, levels is None, out)
                self.assertEqual(re.search(r"^ERROR .*223", out, re.M) is not None, levels is None, out)
                if levels is None or levels == {"FATAL"}:
                    # Level 1 writes fatal lines only, and a start has none:
                    # the file is not even made.
                    self.assertFalse(os.path.exists(log))
                    continue
                self.assertEqual(os.stat(log).st_mode & 0o777, 0o600)
                with open(log, "rb") as f:
                    content = f.read()
                self.assertNotIn(b"\r", content)
                text = content.decode()
                seen = set()
                for line in text.rstrip("\n").split("\n"):
                    if not STAMP.match(line):
                        continue  # a record of several lines
                    match = LINE.match(line)
                    self.assertIsNotNone(match, line)
                    seen.add(match.group(1))
                # The failed start at error level, in the file.
                self.assertRegex(text, r"\] ERROR QelPKI2\.QelPKI2_FLOG - ERR: .*223|\] ERROR CppLog - ERR: .*223")
                if levels == {"FATAL", "ERROR", "WARN "}:
                    self.assertLessEqual(seen, levels)
                else:
                    self.assertLessEqual(levels, seen)
                    self.assertIn("Default log file in: ", text)
                    self.assertIn("Initializing QelPKI2 library...", text)

    def test_planted_link_is_not_followed(self):
        folder, tmp = case_folder("[DefaultLogger]\nState=on\nLogLevel=5\n")
        target = os.path.join(folder, "target")
        with open(target, "w") as f:
            f.write("keep")
        os.symlink(target, os.path.join(tmp, "QelPKI2Default.log"))
        result = run_host(folder, tmp, "start", None)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(target) as f:
            self.assertEqual(f.read(), "keep")


if __name__ == "__main__":
    os.makedirs(SCRATCH, exist_ok=True)
    unittest.main(argv=sys.argv[:1], verbosity=2)
