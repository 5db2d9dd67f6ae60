"""The real app in a real window under Xvfb: the window, start-up failures,
the packed page on the app-local origin and the command bridge."""

import os
import shutil
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness"))
import vantrel_harness as h  # noqa: E402

BINARY = h.binary_from_argv()
TITLE = "Vantrel \u2014 \u672c\u5730\u56fe\u7247\u538b\u7f29"


def run_app(env, extra=None, drop=(), args=()):
    e = env.app_env(automation=False)
    for k in drop:
        e.pop(k, None)
    e.update(extra or {})
    return subprocess.Popen([BINARY] + list(args), env=e, stdout=subprocess.PIPE, stderr=subprocess.PIPE)


def xprop(env, window_id, prop):
    r = subprocess.run(["xprop", "-id", str(window_id), prop], env=env.app_env(False), capture_output=True,
                       text=True, timeout=10)
    return r.stdout


def wait_window(env, pid=None, name=None, timeout=30):
    argv = [h.XDOTOOL, "search", "--onlyvisible"]
    argv += ["--pid", str(pid)] if pid else ["--name", "^%s$" % name]
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        r = subprocess.run(argv, env=env.app_env(False), capture_output=True, text=True, timeout=10)
        ids = [int(x) for x in r.stdout.split()]
        if ids:
            return ids[0]
        time.sleep(0.1)
    raise AssertionError("no window appeared")


def wait_windows(env, pid, count, timeout=30):
    """The visible windows of `pid`, once there are exactly `count`."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        r = subprocess.run([h.XDOTOOL, "search", "--onlyvisible", "--pid", str(pid)], env=env.app_env(False),
                           capture_output=True, text=True, timeout=10)
        ids = sorted(int(x) for x in r.stdout.split())
        if len(ids) == count:
            return ids
        time.sleep(0.1)
    raise AssertionError("%d windows of %d did not appear" % (count, pid))


def red_pixels(env, window_id, timeout=10):
    """Pixels of a strong red in the window, as the error icon draws them;
    polled, since a window is drawn a moment after it is mapped."""
    deadline = time.monotonic() + timeout
    count = 0
    while time.monotonic() < deadline:
        shot = subprocess.run(["import", "-window", str(window_id), "-depth", "8", "ppm:-"],
                              env=env.app_env(False), capture_output=True, timeout=30).stdout
        # P6, width, height, maximum, each ended by one white-space byte, then the pixels.
        fields, at = [], 0
        while len(fields) < 4 and at < len(shot):
            end = at
            while end < len(shot) and shot[end] not in b" \t\r\n":
                end += 1
            fields.append(shot[at:end])
            at = end + 1
        if len(fields) == 4 and fields[0] == b"P6":
            rgb = shot[at:]
            count = sum(1 for i in range(0, len(rgb) - 2, 3)
                        if rgb[i] > 150 and rgb[i + 1] < 90 and rgb[i + 2] < 90)
            if count:
                return count
        time.sleep(0.2)
    return count


def started_in(env, pid):
    try:
        with open("/proc/%s/environ" % pid, "rb") as f:
            return env.data_home.encode() in f.read()
    except OSError:  # gone meanwhile
        return False


def wait_gone(env, binary, timeout=30):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        r = subprocess.run(["pgrep", "-f", "-x", binary], capture_output=True, text=True)
        mine = [pid for pid in r.stdout.split() if started_in(env, pid)]
        if not mine:
            return
        time.sleep(0.1)
    raise AssertionError("the app did not exit")


class WindowAndStartup(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.env = h.Environment("app_window")

    @classmethod
    def tearDownClass(cls):
        cls.env.close()

    def test_window_settings_and_exit_code_on_close(self):
        p = run_app(self.env, args=["--ignored", "arguments"])
        try:
            win = wait_window(self.env, pid=p.pid)
            name = subprocess.run([h.XDOTOOL, "getwindowname", str(win)], env=self.env.app_env(False),
                                  capture_output=True, text=True).stdout.strip()
            self.assertEqual(name, TITLE)
            geo = subprocess.run([h.XDOTOOL, "getwindowgeometry", "--shell", str(win)],
                                 env=self.env.app_env(False), capture_output=True, text=True).stdout
            self.assertIn("WIDTH=920", geo)
            self.assertIn("HEIGHT=680", geo)
            hints = xprop(self.env, win, "WM_NORMAL_HINTS")
            self.assertIn("minimum size: 640 by 480", hints)
            self.assertNotIn("maximum size", hints)
            icon = xprop(self.env, win, "_NET_WM_ICON")
            self.assertIn("Icon (32 x 32)", icon)
            h.send_wm_delete(self.env.display, win)
            rc = p.wait(timeout=30)
            self.assertEqual(rc, 0, p.stderr.read().decode())
        finally:
            if p.poll() is None:
                p.kill()

    def test_two_starts_open_two_windows(self):
        # The second start's window opens in the process that serves the
        # profile folder; the second process ends once it is there.
        a = run_app(self.env)
        try:
            first = wait_window(self.env, pid=a.pid)
            b = run_app(self.env)
            out, err = b.communicate(timeout=30)
            self.assertEqual(b.returncode, 0, err.decode())
            windows = wait_windows(self.env, a.pid, 2)
            self.assertIn(first, windows)
            # Closing one window leaves the other open.
            for i, w in enumerate(windows):
                h.send_wm_delete(self.env.display, w)
                if i == 0:
                    time.sleep(1)
                    self.assertIsNone(a.poll())
                    self.assertEqual(wait_windows(self.env, a.pid, 1), [windows[1]])
            self.assertEqual(a.wait(timeout=30), 0)
        finally:
            if a.poll() is None:
                a.kill()

    def test_a_profile_folder_that_cannot_be_written_is_said(self):
        profile = os.path.join(self.env.data_home, "vantrel")
        # Root writes anywhere: the app runs without the rights that let it.
        argv = [BINARY]
        if os.geteuid() == 0:
            argv = ["setpriv", "--bounding-set", "-dac_override,-dac_read_search,-fowner", "--"] + argv
        for kind, reason in (("read-only", "Permission denied"), ("a file", "Not a directory")):
            with self.subTest(kind):
                if kind == "read-only":
                    os.makedirs(profile)
                    os.chmod(profile, 0o555)
                else:
                    with open(profile, "w") as f:
                        f.write("not a folder")
                p = subprocess.Popen(argv, env=self.env.app_env(automation=False), stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE)
                try:
                    wait_window(self.env, name=TITLE)
                    dialog = wait_window(self.env, name="Vantrel")
                    self.assertIsNone(p.poll(), "the app goes on")
                    h.send_wm_delete(self.env.display, dialog)
                    h.send_wm_delete(self.env.display, wait_window(self.env, name=TITLE))
                    out, err = p.communicate(timeout=30)
                    self.assertEqual(p.returncode, 0)
                    self.assertIn("vantrel: the profile folder %s cannot be written (%s); history and sign-in "
                                  "will not be kept" % (profile, reason), err.decode())
                finally:
                    if p.poll() is None:
                        p.kill()
                    if os.path.isdir(profile):
                        os.chmod(profile, 0o755)
                        shutil.rmtree(profile)
                    else:
                        os.remove(profile)

    def test_no_display_fails_with_101(self):
        p = run_app(self.env, drop=("DISPLAY",))
        out, err = p.communicate(timeout=30)
        self.assertEqual(p.returncode, 101)
        self.assertIn("error while running the application: ", err.decode())

    def test_missing_webview_runtime_shows_dialog_then_fails(self):
        p = run_app(self.env, extra={"WEBKIT_EXEC_PATH": os.path.join(self.env.tmp, "no-webkit-here")})
        try:
            dialog = wait_window(self.env, pid=p.pid)
            name = subprocess.run([h.XDOTOOL, "getwindowname", str(dialog)], env=self.env.app_env(False),
                                  capture_output=True, text=True).stdout.strip()
            self.assertEqual(name, "Error")
            self.assertGreater(red_pixels(self.env, dialog), 100, "the dialog shows no error icon")
            shot = self.env.artifact("missing-runtime-dialog.png")
            subprocess.run(["import", "-window", "root", shot], env=self.env.app_env(False), timeout=30)
            self.assertIsNone(p.poll(), "the dialog must block start-up")
            # No window manager under Xvfb: give the dialog the focus by hand.
            subprocess.run([h.XDOTOOL, "windowfocus", "--sync", str(dialog), "key", "Escape"],
                           env=self.env.app_env(False), timeout=10)
            out, err = p.communicate(timeout=30)
            self.assertEqual(p.returncode, 101)
            self.assertIn("Failed to setup app: Could not find the webview runtime, make sure it is installed",
                          err.decode())
        finally:
            if p.poll() is None:
                p.kill()


class PageAndBridge(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.env = h.Environment("app_bridge")

    @classmethod
    def tearDownClass(cls):
        cls.env.close()

    def invoke(self, s, command, args):
        return s.execute_async(
            "const done = arguments[arguments.length - 1];"
            "window.vantrel.core.invoke(arguments[0], arguments[1])"
            ".then(v => done({ok: v}), e => done({err: e}));", command, args)

    def test_page_origin_bridge_and_storage(self):
        keys = []
        with self.env.app_session(BINARY) as s:
            s.wait_for("document.readyState === 'complete'")
            self.assertEqual(s.url, "vantrel://localhost/index.html")
            self.assertEqual(s.execute("return typeof window.vantrel.core.invoke"), "function")

            # Unknown names, including near misses, are refused by the shell.
            for name in ("no_such_command", "Compress_image", "compress_imag", "compress_images", ""):
                self.assertEqual(self.invoke(s, name, {}), {"err": "Command %s not found" % name})

            # Assets: content types and the fall-backs.
            probe = s.execute_async(
                "const done = arguments[arguments.length - 1];"
                "Promise.all(['/logo.png', '/Logo.png', '/index', '/nothing/here', '/'].map(p =>"
                "  fetch(p).then(r => r.text().then(t => [p, r.status, r.headers.get('content-type'),"
                "  t.startsWith('<!') || t.startsWith('<html')]))))"
                ".then(done);")
            table = {p: (st, ct, html) for p, st, ct, html in probe}
            self.assertEqual(table["/logo.png"][:2], (200, "image/png"))
            for p in ("/Logo.png", "/index", "/nothing/here", "/"):
                self.assertEqual(table[p], (200, "text/html", True), p)
            self.assertIsNone(s.execute("return document.querySelector('meta[http-equiv]')"))
            # The build setting for the cloud address is filled into the packed page.
            page = s.execute_async("const done = arguments[arguments.length - 1];"
                                   "fetch('/index.html').then(r => r.text()).then(done);")
            self.assertNotIn("@VANTREL_API_BASE@", page)
            self.assertRegex(page, r'const API_BASE = "https://[^"]+[^/]";')

            # A call with a wrong key is dropped: its promise never settles,
            # while a good call made after it is answered.
            settled = s.execute_async(
                "const done = arguments[arguments.length - 1];"
                "const head = new TextEncoder().encode(JSON.stringify({cmd: 'x',"
                "  cb: 1, err: 2, raw: false, args: {}, blobs: []}));"
                "const body = new Uint8Array(4 + head.length);"
                "new DataView(body.buffer).setUint32(0, head.length, true); body.set(head, 4);"
                "let forged = 'pending';"
                "window.__vantrel_native__('f'.repeat(32), [body], () => forged = 'answered');"
                "window.vantrel.core.invoke('nope', {}).catch(e => e).then(good =>"
                "  setTimeout(() => done([forged, good]), 1500));")
            self.assertEqual(settled, ["pending", "Command nope not found"])

            keys.append(h.invoke_key(s))
            s.execute("localStorage.setItem('vantrel-test', 'kept across runs')")
            # Closed as a user closes it, right after the write.
            win = wait_window(self.env, name=TITLE)
            h.send_wm_delete(self.env.display, win)
            wait_gone(self.env, BINARY)
        with self.env.app_session(BINARY) as s:
            s.wait_for("document.readyState === 'complete'")
            self.assertEqual(s.execute("return localStorage.getItem('vantrel-test')"), "kept across runs")
            keys.append(h.invoke_key(s))
        self.assertEqual(len(keys[0]), 32)
        self.assertEqual(len(keys[1]), 32)
        self.assertNotEqual(keys[0], keys[1])

    def test_pages_of_other_origins_are_refused(self):
        page = os.path.join(self.env.tmp, "other.html")
        with open(page, "w") as f:
            f.write("<!doctype html><title>other</title><p>not ours</p>")
        with self.env.app_session(BINARY) as s:
            s.wait_for("document.readyState === 'complete'")
            s.navigate("file://" + page)
            s.wait_for("document.title === 'other'")
            self.assertEqual(self.invoke(s, "compress_image", {"data": [1, 2]}),
                             {"err": "Command compress_image not allowed by ACL"})


if __name__ == "__main__":
    unittest.main(verbosity=2)
