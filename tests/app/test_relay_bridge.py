"""upload_image and api_fetch from the real page in the real window, through
window.vantrel.core.invoke, against a loopback server of the test's own."""

import http.server
import json
import os
import socket
import sys
import threading
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "harness"))
import vantrel_harness as h  # noqa: E402

BINARY = h.binary_from_argv()

INVOKE = """
const done = arguments[arguments.length - 1];
const [command, args] = [arguments[0], arguments[1]];
if (args.bytes !== undefined) args.bytes = new Uint8Array(args.bytes);
window.vantrel.core.invoke(command, args).then(v => done({ok: v}), e => done({err: e}));
"""


# A reply with a long list of small numbers, which the page must get as the
# list it is, not as bytes.
NUMBERS_REPLY = {"url": "u", "a": [i % 256 for i in range(300)], "n": [7] * 256}

# The answer's value as the page sees it: which members are arrays, and its JSON.
INVOKE_SHAPE = """
const done = arguments[arguments.length - 1];
const [command, args] = [arguments[0], arguments[1]];
args.bytes = new Uint8Array(args.bytes);
window.vantrel.core.invoke(command, args).then(
  v => done({arrays: Object.keys(v).filter(k => Array.isArray(v[k])).sort(), json: JSON.stringify(v)}),
  e => done({err: e}));
"""


class CloudStub(http.server.BaseHTTPRequestHandler):
    """The two endpoints the commands are tried on; every request is kept."""

    protocol_version = "HTTP/1.1"
    seen = []

    def log_message(self, *args):
        pass

    def _answer(self, status, value):
        body = json.dumps(value).encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)

    def _record(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length) if length else b""
        CloudStub.seen.append((self.command, self.path, dict(self.headers), body))
        return body

    def do_GET(self):
        self._record()
        if self.headers.get("Authorization") == "Bearer good":
            self._answer(200, {"plan": "Free", "image_count": 1, "image_quota": 50})
        else:
            self._answer(401, {"error": {"code": "unauthorized"}})

    def do_POST(self):
        self._record()
        if self.headers.get("Authorization") == "Bearer numbers":
            self._answer(201, NUMBERS_REPLY)
        elif self.headers.get("Authorization") == "Bearer good":
            self._answer(201, {"url": "https://cdn.example/i/1.png", "id": "1"})
        else:
            self._answer(401, {"error": {"code": "unauthorized"}})


def closed_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class RelayThroughTheWindow(unittest.TestCase):
    def setUp(self):
        # The app would take the machine's proxies from its environment.
        for name in ("HTTP_PROXY", "http_proxy", "HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy",
                     "NO_PROXY", "no_proxy", "REQUEST_METHOD"):
            os.environ.pop(name, None)
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), CloudStub)
        self.base = "http://127.0.0.1:%d" % self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        CloudStub.seen = []

    def tearDown(self):
        self.server.shutdown()
        self.server.server_close()

    def test_both_commands_answer_success_and_failure(self):
        with h.Environment("relay_bridge") as env, env.app_session(BINARY) as s:
            s.wait_for("document.readyState === 'complete'")

            got = s.execute_async(INVOKE, "api_fetch", {"method": "get", "url": self.base + "/v1/usage",
                                                        "body": None, "bearer": "good"})
            self.assertEqual(got, {"ok": {"status": 200, "body": '{"plan": "Free", "image_count": 1, '
                                                                 '"image_quota": 50}'}})
            self.assertEqual(CloudStub.seen[-1][:2], ("GET", "/v1/usage"))

            port = closed_port()
            got = s.execute_async(INVOKE, "api_fetch", {"method": "GET", "url": "http://127.0.0.1:%d/x" % port})
            self.assertEqual(got, {"err": "error sending request for url (http://127.0.0.1:%d/x)" % port})

            data = list(range(256)) * 3
            got = s.execute_async(INVOKE, "upload_image", {"bytes": data, "filename": "照片 \"1\".png",
                                                           "mime": "image/png", "apiKey": "good",
                                                           "apiBase": self.base + "/"})
            self.assertEqual(got, {"ok": {"id": "1", "url": "https://cdn.example/i/1.png"}})
            method, path, headers, body = CloudStub.seen[-1]
            self.assertEqual((method, path), ("POST", "/v1/images"))
            boundary = headers["Content-Type"].split("boundary=")[1]
            self.assertEqual(body, b"--" + boundary.encode() + b"\r\n"
                             b"Content-Disposition: form-data; name=\"file\"; filename=\""
                             + "照片 \\\"1\\\".png".encode() + b"\"\r\nContent-Type: image/png\r\n\r\n"
                             + bytes(data) + b"\r\n--" + boundary.encode() + b"--\r\n")

            got = s.execute_async(INVOKE, "upload_image", {"bytes": [1, 2], "filename": "a.png", "mime": "image/png",
                                                           "apiKey": "expired", "apiBase": self.base})
            self.assertEqual(got, {"err": "unauthorized"})

    def test_a_reply_reaches_the_page_as_the_service_sent_it(self):
        with h.Environment("relay_bridge_shape") as env, env.app_session(BINARY) as s:
            s.wait_for("document.readyState === 'complete'")
            got = s.execute_async(INVOKE_SHAPE, "upload_image", {"bytes": [1, 2], "filename": "a.png",
                                                                 "mime": "image/png", "apiKey": "numbers",
                                                                 "apiBase": self.base})
            self.assertEqual(got.get("arrays"), ["a", "n"], got)
            self.assertEqual(json.loads(got["json"]), NUMBERS_REPLY)


if __name__ == "__main__":
    unittest.main(verbosity=2)
