"""The fake cloud service as the account tests run it (scripts/fake-cloud on
the fixed loopback port that the test build's page talks to), and a test case
class that starts it before the app."""

import base64
import json
import os
import time
import urllib.error
import urllib.request

from page_util import PageCase, h

PORT = int(os.environ.get("VANTREL_FAKE_CLOUD_PORT", "28787"))
BASE = "http://127.0.0.1:%d" % PORT
FAKE = os.path.join(h.REPO, "scripts", "fake-cloud")

# Loopback only: no proxy between the tests, the app and the fake.
for _v in ("HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "NO_PROXY"):
    os.environ.pop(_v, None)
    os.environ.pop(_v.lower(), None)
_direct = urllib.request.build_opener(urllib.request.ProxyHandler({}))


def http(method, url, body=None, headers=None, timeout=30):
    """(status, body bytes) of one request; any status is an answer."""
    data = None if body is None else (body if isinstance(body, bytes) else json.dumps(body).encode())
    req = urllib.request.Request(url, data=data, method=method, headers=headers or {})
    try:
        with _direct.open(req, timeout=timeout) as r:
            return r.status, r.read()
    except urllib.error.HTTPError as e:
        return e.code, e.read()


class FakeCloud:
    """scripts/fake-cloud in a process of its own, scripted through /_control/."""

    def __init__(self, log_path, dev=True):
        argv = [FAKE, "--port", str(PORT)] + (["--dev"] if dev else [])
        self.proc = h.Proc("fake-cloud", argv, log_path=log_path)
        deadline = time.monotonic() + 15
        while True:
            if not self.proc.alive():
                raise h.HarnessError("the fake cloud service did not start on port %d: %s"
                                     % (PORT, self.proc.log_text()[-1500:]))
            try:
                if self.state().get("pid") == self.proc.popen.pid:
                    return
                raise h.HarnessError("port %d answers for another fake cloud service" % PORT)
            except (OSError, h.HarnessError):
                if time.monotonic() > deadline:
                    raise h.HarnessError("the fake cloud service does not answer on port %d" % PORT)
                time.sleep(0.05)

    def stop(self):
        self.proc.stop(grace=2)

    def control(self, method, what, body=None):
        status, data = http(method, BASE + "/_control/" + what, body)
        if status != 200:
            raise h.HarnessError("fake cloud %s %s: %d %s" % (method, what, status, data[:200]))
        return json.loads(data)

    def state(self):
        return self.control("GET", "state")

    def next(self, path, **script):
        """Scripts the next reply of one endpoint (see tests/cloud/fake_cloud.py)."""
        self.control("POST", "next", dict(script, path=path))

    def clear_scripts(self):
        self.control("DELETE", "next")

    def release(self, name):
        self.control("POST", "release", {"hold": name})

    def account(self, email, **fields):
        self.control("POST", "account", dict(fields, email=email))

    def expire(self, email=None):
        self.control("POST", "expire", {} if email is None else {"email": email})

    def reset(self):
        self.control("POST", "reset")

    def requests(self, path=None):
        reqs = self.control("GET", "requests")
        for r in reqs:
            for p in r["parts"] or []:
                p["data"] = base64.b64decode(p["data"])
        return [r for r in reqs if path is None or r["path"].split("?")[0] == path]

    def clear_requests(self):
        self.control("DELETE", "requests")

    def session_for(self, email):
        """A session token for an address, signed in over HTTP as the page would."""
        status, data = http("POST", BASE + "/v1/auth/magic-link", {"email": email})
        assert status == 200, data
        code = [c for c, e in self.state()["codes"].items() if e == email.strip().lower()][-1]
        status, data = http("POST", BASE + "/v1/auth/session", {"token": code})
        assert status == 200, data
        reply = json.loads(data)
        self.clear_requests()
        return reply["session"], reply["user"]["email"]


class AccountCase(PageCase):
    """A page test against the fake cloud service, started before the app."""

    @classmethod
    def setUpClass(cls):
        cls.fake = None
        cls.fake_logs = 0
        cls.start_fake()
        try:
            super().setUpClass()
        except Exception:
            cls.fake.stop()
            raise

    @classmethod
    def tearDownClass(cls):
        try:
            super().tearDownClass()
        finally:
            if cls.fake is not None:
                cls.fake.stop()

    @classmethod
    def start_fake(cls, dev=True):
        cls.fake_logs += 1
        folder = os.path.join(os.environ.get("VANTREL_ARTIFACTS") or os.path.join(h.REPO, "tests", "artifacts"),
                              cls.NAME)
        os.makedirs(folder, exist_ok=True)
        log = os.path.join(folder, "fake-cloud-%d.txt" % cls.fake_logs)
        cls.fake = FakeCloud(log, dev=dev)

    @classmethod
    def restart_fake(cls, dev=True):
        cls.fake.stop()
        cls.start_fake(dev=dev)

    def setUp(self):
        super().setUp()
        # A test that failed half-way leaves no scripted reply to the next one.
        self.fake.clear_scripts()

    # --- the page ---

    def signed_in_reset(self, email="user@example.com", storage=None):
        """A fresh page that starts signed in with a token the fake knows."""
        token, addr = self.fake.session_for(email)
        s = dict(storage or {})
        s.update({"vn_session": token, "vn_email": addr})
        self.reset(s)
        return token

    def click(self, element_id):
        self.s.by_id(element_id).click()

    def type_into(self, element_id, text):
        e = self.s.by_id(element_id)
        e.clear()
        if text:
            e.send_keys(text)

    def set_value(self, element_id, text):
        self.js("document.getElementById(arguments[0]).value = arguments[1]", element_id, text)

    def value(self, element_id):
        return self.js("return document.getElementById(arguments[0]).value", element_id)

    def disabled(self, element_id):
        return self.js("return document.getElementById(arguments[0]).disabled", element_id)

    def show(self, view):
        """Shows the view "home" or "account" by the account button, as the user does."""
        if self.js("return view") != view:
            self.click("acct")
        self.assertEqual(self.js("return view"), view)

    def redraw_account(self):
        """The account view drawn anew: away to the compression view and back."""
        self.show("home")
        self.show("account")

    def wait_js(self, cond, what=None, timeout=20):
        return self.s.wait_for(cond, timeout=timeout, what=what or cond)

    def wait_text(self, element_id, text, timeout=20):
        self.wait_js("document.getElementById(%s).textContent === %s" % (json.dumps(element_id), json.dumps(text)),
                     what="#%s to read %r (it reads %r)" % (element_id, text, self.text(element_id)),
                     timeout=timeout)

    def wait_requests(self, path, n, timeout=20):
        deadline = time.monotonic() + timeout
        while True:
            reqs = self.fake.requests(path)
            if len(reqs) >= n:
                return reqs
            if time.monotonic() > deadline:
                raise h.HarnessError("%d requests to %s arrived, not %d" % (len(reqs), path, n))
            time.sleep(0.05)

    def wait_toast(self, text, timeout=20):
        self.wait_js("window.__toasts.indexOf(%s) >= 0" % json.dumps(text),
                     what="the toast %r (toasts: %r)" % (text, self.toasts()), timeout=timeout)

    def stored_keys(self):
        return self.js("return [localStorage.getItem('vn_session'), localStorage.getItem('vn_email')]")
