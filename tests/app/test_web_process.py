"""The page's web process ending under the window: killed, it is replaced
and the page comes back as after a start, with what it stored; killed again
and again, the window closes with a message and the app fails."""

import http.server
import os
import signal
import subprocess
import sys
import threading
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "harness"))
import vantrel_harness as h  # noqa: E402

BINARY = h.binary_from_argv()

PAGE_READY = ("document.readyState === 'complete' && typeof render === 'function' && "
              "document.getElementById('acct').textContent !== ''")

INVOKE = """
const done = arguments[arguments.length - 1];
window.vantrel.core.invoke(arguments[0], arguments[1]).then(v => done({ok: v}), e => done({err: e}));
"""

# Starts a call and leaves it waiting.
START_CALL = "window.vantrel.core.invoke(arguments[0], arguments[1]); return 1;"


class HeldRequests(http.server.BaseHTTPRequestHandler):
    """Answers each request only once the test lets it go."""

    protocol_version = "HTTP/1.1"
    arrived = threading.Event()
    release = threading.Event()

    def log_message(self, *args):
        pass

    def do_GET(self):
        HeldRequests.arrived.set()
        HeldRequests.release.wait(60)
        body = b'{"late":true}'
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)


def loaded_web_process(app, old=None, timeout=20):
    """The app's web process (one other than `old`) once it has loaded the
    bridge's extension: killed earlier, it would end before WebKit knew it."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            pid = h.web_process_of(app)
            with open("/proc/%d/maps" % pid) as f:
                if pid != old and "vantrel-bridge.so" in f.read():
                    return pid
        except (h.HarnessError, OSError):
            pass
        time.sleep(0.1)
    raise h.HarnessError("no new web process below %d" % app)


class WebProcessEnds(unittest.TestCase):
    def test_a_killed_web_process_gives_the_page_back(self):
        for name in ("HTTP_PROXY", "http_proxy", "ALL_PROXY", "all_proxy", "NO_PROXY", "no_proxy"):
            os.environ.pop(name, None)
        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), HeldRequests)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        url = "http://127.0.0.1:%d/held" % server.server_address[1]
        try:
            with h.Environment("app_web_process") as env:
                run = env.run_driven(BINARY)
                s = run.session()
                s.wait_for(PAGE_READY, what="the page")
                picture = os.path.join(env.tmp, "kept.png")
                subprocess.run(["convert", "-size", "12x8", "gradient:red-blue", picture], check=True)
                s.by_id("file").pick_files([picture])
                s.wait_for("document.querySelectorAll('#rows tr').length === 1", what="the row")
                s.execute("localStorage.setItem('vn_email', 'kept@example.com');")
                s.execute(START_CALL, "api_fetch", {"method": "GET", "url": url})
                self.assertTrue(HeldRequests.arrived.wait(20))

                web = loaded_web_process(run.pid)
                os.kill(web, signal.SIGKILL)
                loaded_web_process(run.pid, web)
                # The driver lets go of a session whose page died; a new one
                # finds the same window.
                s = run.session()
                s.wait_for(PAGE_READY + " && document.querySelectorAll('#rows tr').length === 1",
                           timeout=20, what="the page shown again with its history")
                self.assertEqual(s.execute("return localStorage.getItem('vn_email')"), "kept@example.com")
                self.assertEqual(s.execute_async(INVOKE, "compress_image", {"data": []}),
                                 {"err": "decode failed: The image format could not be determined"})

                # The call of the page that is gone ends without an answer to
                # anyone, and the app goes on.
                HeldRequests.release.set()
                time.sleep(1)
                self.assertTrue(run.proc.alive())
                self.assertEqual(s.execute_async(INVOKE, "compress_image", {"data": []}),
                                 {"err": "decode failed: The image format could not be determined"})
                self.assertIn("the page's web process crashed; showing the page again", run.stderr())
        finally:
            HeldRequests.release.set()
            server.shutdown()
            server.server_close()

    def test_a_web_process_that_keeps_ending_closes_the_window_with_a_message(self):
        with h.Environment("app_web_process_loop") as env:
            run = env.run_plain(BINARY)
            run.windows()
            web = loaded_web_process(run.pid)
            for _ in range(2):
                os.kill(web, signal.SIGKILL)
                web = loaded_web_process(run.pid, web)
            os.kill(web, signal.SIGKILL)
            dialog = self._dialog(env, run)
            h.send_wm_delete(env.display, dialog)
            self.assertEqual(run.wait(30), 101)
            err = run.stderr()
            self.assertIn("the page's web process ended 3 times within a minute; it crashed the last time", err)

    def _dialog(self, env, run, timeout=20):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            for w in run.windows(timeout=timeout):
                if run.window_name(w) == "Vantrel":
                    return w
            time.sleep(0.1)
        raise h.HarnessError("no message window")


if __name__ == "__main__":
    unittest.main(verbosity=2)
