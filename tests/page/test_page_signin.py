"""The account view in the real app against the fake cloud service: both
sign-in steps, plan and quota, signing out, the header rule and the stored
keys, and a restart while signed in."""

import json
import time

from cloud_util import BASE, AccountCase, http
from page_util import OBSERVE_JS, main

ABSENT = object()
DEV_TIP = "开发模式：已自动填入登录码，点登录即可。"
EXPIRED = "登录已过期，请重新登录"


def mail_tip(addr):
    return "登录码已发到 " + addr + "，打开邮件，复制链接里 token= 后面的内容粘到下方。"


def login_failed(text):
    return "登录失败：" + text + "（登录码可能过期，请重发）"


class SignInTest(AccountCase):
    NAME = "page_signin"

    def fresh_account_view(self, storage=None):
        self.reset(storage)
        self.fake.clear_requests()
        self.show("account")

    def request_code(self, addr="user@example.com"):
        """Step 1 by its button; waits until the button is enabled again."""
        n = len(self.fake.requests("/v1/auth/magic-link"))
        self.type_into("email", addr)
        self.click("sendCode")
        self.wait_requests("/v1/auth/magic-link", n + 1)
        self.wait_js("!document.getElementById('sendCode').disabled", "sendCode enabled again")

    def try_code(self, text):
        """Step 2 with this text in the code field; gives the code that reached the service."""
        n = len(self.fake.requests("/v1/auth/session"))
        self.set_value("token", text)
        self.click("doLogin")
        reqs = self.wait_requests("/v1/auth/session", n + 1)
        self.wait_js("!document.getElementById('doLogin').disabled", "doLogin enabled again")
        return reqs[-1]

    def test_address_pattern(self):
        self.fresh_account_view()
        refused = ["plainaddress", "a@b@example.com", "a b@example.com", "a\tb@example.com", "@example.com",
                   "user@example", "user@.com", "user@example.", "user@", "", "   "]
        for addr in refused:
            with self.subTest(addr=addr):
                n = len(self.toasts())
                self.set_value("email", addr)
                self.click("sendCode")
                self.assertEqual(self.toasts()[n:], ["邮箱格式不对"])
                self.assertFalse(self.disabled("sendCode"))
                self.assertFalse(self.shown("step2"))
                self.assertEqual(self.text("loginMsg"), "")
        time.sleep(0.3)
        self.assertEqual(self.fake.requests(), [], "a refused address sends nothing")

        # White space around an address is dropped before the test and before sending.
        accepted = [("  first.last@mail.example.org \t", "first.last@mail.example.org"),
                    ("x@y.z", "x@y.z"), ("u@b..c", "u@b..c")]
        for typed, sent in accepted:
            with self.subTest(addr=typed):
                self.request_code(typed)
                req = self.fake.requests("/v1/auth/magic-link")[-1]
                self.assertEqual(req["method"], "POST")
                self.assertEqual(req["body"], json.dumps({"email": sent}, separators=(",", ":")))
                self.assertEqual(req["headers"].get("content-type"), "application/json")
                self.assertNotIn("authorization", req["headers"])
                self.assertEqual(self.text("loginMsg"), "")
                self.assertTrue(self.shown("step2"))

    def test_step_one_replies(self):
        bad_link = "/login?token=abc"
        url_error = self.js("try { new URL(arguments[0]); return null; } catch (e) { return e.message; }", bad_link)
        self.assertTrue(url_error)
        # (what the fake answers, step 2 shown, the tip, the code field, the message line)
        cases = [
            ("the fake's own dev_link", {}, True, DEV_TIP, "CODE", ""),
            ("a code decoded as query values are", {"merge": {"dev_link": "http://127.0.0.1:1/l?x=1&token=a+b%2Bc%26d&token=2"}},
             True, DEV_TIP, "a b+c&d", ""),
            ("a dev_link without token", {"merge": {"dev_link": "http://127.0.0.1:1/login?code=zz"}},
             True, DEV_TIP, "", ""),
            ("an empty dev_link", {"merge": {"dev_link": ""}}, True, mail_tip("user@example.com"), "stale", ""),
            ("no dev_link", {"omit": ["dev_link"]}, True, mail_tip("user@example.com"), "stale", ""),
            ("a 2xx body that is no JSON", {"status": 200, "body": "sent", "content_type": "text/plain"},
             True, mail_tip("user@example.com"), "stale", ""),
            ("a dev_link that is no absolute address", {"merge": {"dev_link": bad_link}},
             True, "", "stale", "发送失败：" + url_error),
            ("a 502 HTML page", {"status": 502, "body": "<html><body>Bad Gateway</body></html>",
                                 "content_type": "text/html"}, False, "", "stale", "发送失败：HTTP 502"),
            ("an error code", {"status": 429, "json": {"error": {"code": "rate_limited"}}},
             False, "", "stale", "发送失败：rate_limited"),
            ("an empty error code", {"status": 400, "json": {"error": {"code": ""}}},
             False, "", "stale", "发送失败：HTTP 400"),
            ("an error that is no object", {"status": 500, "json": {"error": "boom"}},
             False, "", "stale", "发送失败：HTTP 500"),
        ]
        for what, script, step2, tip, code, msg in cases:
            with self.subTest(what):
                self.fresh_account_view()
                self.set_value("token", "stale")
                if script:
                    self.fake.next("/v1/auth/magic-link", **script)
                self.request_code(" user@example.com ")
                if code == "CODE":
                    code = [c for c, e in self.fake.state()["codes"].items() if e == "user@example.com"][-1]
                self.assertEqual(self.shown("step2"), step2)
                self.assertEqual(self.text("sentTip"), tip)
                self.assertEqual(self.value("token"), code)
                self.assertEqual(self.text("loginMsg"), msg)
                self.assertEqual(self.toasts(), [])
                self.assertFalse(self.disabled("sendCode"))

        # A later success keeps the earlier failure's message and shows the tip.
        self.request_code("other@example.com")
        self.assertEqual(self.text("loginMsg"), "发送失败：HTTP 500")
        self.assertEqual(self.text("sentTip"), DEV_TIP)
        self.assertTrue(self.shown("step2"))

    def test_buttons_are_disabled_while_their_step_runs(self):
        self.fresh_account_view()
        self.fake.next("/v1/auth/magic-link", hold="step1")
        self.type_into("email", "user@example.com")
        self.click("sendCode")
        self.wait_requests("/v1/auth/magic-link", 1)
        self.assertTrue(self.disabled("sendCode"))
        self.fake.release("step1")
        self.wait_js("!document.getElementById('sendCode').disabled")
        self.assertTrue(self.shown("step2"))

        self.fake.next("/v1/auth/session", hold="step2")
        self.click("doLogin")
        self.wait_requests("/v1/auth/session", 1)
        self.assertTrue(self.disabled("doLogin"))
        # Step 1 may go again while step 2 runs.
        self.assertFalse(self.disabled("sendCode"))
        self.request_code("user@example.com")
        self.fake.release("step2")
        self.wait_toast("登录成功")
        self.assertFalse(self.disabled("doLogin"))

    def test_the_code_from_the_field(self):
        self.fresh_account_view()
        self.request_code()
        # (the field's text, the code sent) against the fake, which knows none of them.
        cases = [
            ("abc123", "abc123"),
            ("  abc123\t ", "abc123"),
            ("http://127.0.0.1/login?token=abc%2B1&x=2", "abc%2B1"),
            ("token=&x=1&token=zz9", "zz9"),
            ("see token=ab cd", "ab"),
            ("token=%41%", "%41%"),
            ("token=", "token="),
            ("token=&x", "token=&x"),
            ("a token= b", "a token= b"),
        ]
        for text, sent in cases:
            with self.subTest(text=text):
                req = self.try_code(text)
                self.assertEqual(req["body"], json.dumps({"token": sent}, separators=(",", ":")))
                self.assertEqual(req["headers"].get("content-type"), "application/json")
                self.assertNotIn("authorization", req["headers"])
                self.assertEqual(self.text("loginMsg"), login_failed("invalid_token"))
                self.assertEqual(self.value("token"), text, "the field keeps the code")
                self.assertEqual(self.stored_keys(), [None, None])
                self.assertTrue(self.shown("login"))
        for text in ["", "  \t "]:
            with self.subTest(text=text):
                n = len(self.toasts())
                self.set_value("token", text)
                self.click("doLogin")
                self.assertEqual(self.toasts()[n:], ["请粘贴登录码"])
        time.sleep(0.3)
        self.assertEqual(len(self.fake.requests("/v1/auth/session")), len(cases))

        # A failed step 2 by the service's other replies.
        for script, text in [({"status": 502, "body": "<html></html>", "content_type": "text/html"}, "HTTP 502"),
                             ({"status": 200, "json": {"user": {"email": "user@example.com"}}},
                              "回复缺少 session"),
                             ({"status": 200, "json": {"session": "tok"}}, "回复缺少 user.email")]:
            with self.subTest(text=text):
                self.fake.next("/v1/auth/session", **script)
                self.try_code("abc")
                self.assertEqual(self.text("loginMsg"), login_failed(text))
                self.assertEqual(self.stored_keys(), [None, None])
                self.assertEqual(self.js("return session"), "")

    def test_no_service(self):
        """A refused connection: the relay's text inside both steps' messages."""
        self.fresh_account_view()
        self.request_code()
        self.fake.stop()
        try:
            self.type_into("email", "user@example.com")
            self.click("sendCode")
            self.wait_js("document.getElementById('loginMsg').textContent !== ''")
            self.assertEqual(self.text("loginMsg"), "发送失败：error sending request for url (%s/v1/auth/magic-link)"
                             % BASE)
            self.assertFalse(self.disabled("sendCode"))
            self.set_value("token", "abc")
            self.click("doLogin")
            self.wait_js("document.getElementById('loginMsg').textContent.startsWith('登录失败')")
            self.assertEqual(self.text("loginMsg"),
                             login_failed("error sending request for url (%s/v1/auth/session)" % BASE))
            self.assertFalse(self.disabled("doLogin"))
        finally:
            self.start_fake()

    def test_sign_in_and_out(self):
        # An upload link from an earlier run, and a file compressed in this run.
        old = {"id": "old-1", "name": "old.webp", "orig": 2000, "opt": 1000, "ratio": 50, "w": 4, "h": 3,
               "ts": 1700000000000, "url": BASE + "/i/0/old.png"}
        self.fresh_account_view({"vn_history_v1": json.dumps([old])})
        self.show("home")
        self.pick([self.fixture("fresh.png", 32, 24)], expect_records=1)
        self.assertEqual([r[7]["text"] for r in self.rows()], ["登录后", "已上传↗"])
        self.show("account")
        self.assertTrue(self.shown("login"))
        self.assertFalse(self.shown("me"))
        self.assertEqual(self.text("acct"), "← 返回压缩")

        # The service answers with the address in its own form.
        typed = "Long.Address.User@Example.com"
        self.request_code(typed)
        self.assertEqual(self.text("sentTip"), DEV_TIP)
        code = self.value("token")
        self.assertTrue(code)
        n = len(self.toasts())
        self.click("doLogin")
        self.wait_toast("登录成功")
        addr = typed.lower()
        token, stored_addr = self.stored_keys()
        self.assertEqual(stored_addr, addr)
        self.assertEqual(self.js("return [session, email]"), [token, addr])
        self.assertEqual(json.loads(self.fake.requests("/v1/auth/session")[-1]["body"]), {"token": code})
        self.wait_text("quotaText", "已用 0 / 50 张")
        self.assertEqual(self.text("mePlan"), "FREE 档")
        self.assertEqual(self.text("meEmail"), addr)
        self.assertEqual(self.fake.requests("/v1/usage")[-1]["headers"].get("authorization"), "Bearer " + token)
        # The token is the service's own.
        status, body = http("GET", BASE + "/v1/usage", headers={"Authorization": "Bearer " + token})
        self.assertEqual(status, 200, body)
        self.assertEqual(self.toasts()[n:], ["登录成功"])
        self.assertFalse(self.shown("login"))
        self.assertTrue(self.shown("me"))
        self.assertFalse(self.shown("step2"))
        self.assertEqual(self.text("loginMsg"), "")
        self.assertEqual(self.value("token"), "")
        self.assertEqual(self.value("email"), typed)
        self.assertEqual(self.text("acct"), "← 返回压缩")
        rows = self.rows()
        fresh_id = self.js("return history[0].id")
        self.assertEqual(rows[0][7]["button"], {"cls": "link", "up": fresh_id, "text": "上传", "disabled": False})
        self.assertEqual(rows[1][7]["a"]["href"], old["url"])
        self.show("home")
        self.assertEqual(self.text("acct"), "账户 · " + addr[:13] + "…")

        self.show("account")
        self.wait_js("document.getElementById('quotaText').textContent === '已用 0 / 50 张'")
        time.sleep(0.3)
        self.fake.clear_requests()
        self.click("logout")
        self.assertEqual(self.stored_keys(), [None, None])
        self.assertEqual(self.js("return [session, email]"), ["", ""])
        self.assertTrue(self.shown("login"))
        self.assertFalse(self.shown("me"))
        self.assertEqual(self.text("acct"), "← 返回压缩")
        rows = self.rows()
        self.assertEqual(rows[0][7]["span"], {"cls": "mut", "title": "登录后可上传", "text": "登录后"})
        self.assertEqual(rows[1][7]["a"]["href"], old["url"])
        self.show("home")
        self.assertEqual(self.text("acct"), "登录 / 云图床")
        time.sleep(0.3)
        self.assertEqual(self.fake.requests(), [], "signing out sends nothing")

    def test_plan_and_quota(self):
        addr = "quota@example.com"
        self.signed_in_reset(addr)
        self.show("account")
        # (plan, used, quota, plan text, bar width)
        cases = [
            (ABSENT, 0, 50, "FREE 档", "0%"),
            ("pro", 1, 200, "PRO 档", "1%"),
            ("", 1, 8, "FREE 档", "13%"),
            ("Biz", 1, 3, "BIZ 档", "33%"),
            ("Biz", 0, 0, "BIZ 档", "33%"),  # no percentage: the bar keeps its width
            ("Biz", 5, 0, "BIZ 档", "100%"),
            ("free", 2, 3, "FREE 档", "67%"),
            ("<b>team</b>", 60, 50, "<B>TEAM</B> 档", "100%"),
            # Exact halves whose floating-point share lands just below .5.
            ("pro", 23, 40, "PRO 档", "58%"),
            ("pro", 46, 80, "PRO 档", "58%"),
            ("pro", 69, 120, "PRO 档", "58%"),
            ("pro", 92, 160, "PRO 档", "58%"),
            ("pro", 29, 200, "PRO 档", "15%"),
            ("pro", 57, 200, "PRO 档", "29%"),
            ("pro", 113, 200, "PRO 档", "57%"),
            ("pro", 115, 200, "PRO 档", "58%"),
            ("pro", 25, 50, "PRO 档", "50%"),
        ]
        for plan, used, quota, plan_text, width in cases:
            with self.subTest(plan=plan, used=used, quota=quota):
                fields = {"image_count": used, "image_quota": quota, "plan": None if plan is ABSENT else plan}
                self.fake.account(addr, **fields)
                self.redraw_account()
                self.wait_text("quotaText", "已用 %d / %d 张" % (used, quota))
                self.assertEqual(self.text("mePlan"), plan_text)
                self.assertEqual(self.js("return document.getElementById('quotaBar').style.width"), width)
                self.assertEqual(self.js("return document.getElementById('mePlan').children.length"), 0)
                # The fill is that share of the bar's inner width.
                share = self.js("var b = document.getElementById('quotaBar');"
                                "return b.getBoundingClientRect().width / b.parentElement.clientWidth")
                self.assertAlmostEqual(share, int(width[:-1]) / 100, delta=0.01)
        self.assertEqual(self.text("meEmail"), addr)
        self.s.screenshot(self.env.artifact("account-half-quota.png"))

        # Failures other than "unauthorized" change nothing and say nothing.
        failures = [
            {"status": 502, "body": "<html>Bad Gateway</html>", "content_type": "text/html"},
            {"status": 503, "json": {"error": {"code": "busy"}}},
            {"omit": ["image_count"]},
            {"merge": {"image_quota": "many"}},
        ]
        for script in failures:
            with self.subTest(script=script):
                n = len(self.fake.requests("/v1/usage"))
                self.fake.next("/v1/usage", **script)
                self.redraw_account()
                self.wait_requests("/v1/usage", n + 1)
                time.sleep(0.4)
                self.assertEqual(self.text("quotaText"), "已用 25 / 50 张")
                self.assertEqual(self.text("mePlan"), "PRO 档")
                self.assertEqual(self.js("return document.getElementById('quotaBar').style.width"), "50%")
                self.assertEqual(self.toasts(), [])
                self.assertTrue(self.shown("me"))
                self.assertIsNotNone(self.stored_keys()[0])

        # The service no longer knows the token: signed out, with its toast.
        self.pick([self.fixture("mine.png", 16, 16)], expect_records=1)
        self.assertEqual(self.rows()[0][7]["text"], "上传")
        self.fake.expire(addr)
        self.redraw_account()
        self.wait_toast(EXPIRED)
        self.assertEqual(self.toasts(), [EXPIRED])
        self.assertTrue(self.shown("login"))
        self.assertFalse(self.shown("me"))
        self.assertEqual(self.stored_keys(), [None, None])
        self.assertEqual(self.text("acct"), "← 返回压缩")
        self.assertEqual(self.rows()[0][7]["text"], "登录后")
        self.show("home")
        self.assertEqual(self.text("acct"), "登录 / 云图床")

    def test_outside_values_are_text(self):
        addr = "<i>x</i>@example.com"
        self.fresh_account_view()
        self.request_code(addr)
        self.assertEqual(self.text("sentTip"), DEV_TIP)
        self.click("doLogin")
        self.wait_toast("登录成功")
        self.wait_text("meEmail", addr)
        self.assertEqual(self.js("return document.getElementById('meEmail').children.length"), 0)
        self.show("home")
        self.assertEqual(self.text("acct"), "账户 · " + addr[:13] + "…")
        self.assertEqual(self.js("return document.getElementById('acct').children.length"), 0)
        # The mail tip shows the address as typed, as text.
        self.show("account")
        self.click("logout")
        self.fake.next("/v1/auth/magic-link", omit=["dev_link"])
        self.request_code("<b>y</b>@example.com")
        self.assertEqual(self.text("sentTip"), mail_tip("<b>y</b>@example.com"))
        self.assertEqual(self.js("return document.getElementById('sentTip').children.length"), 0)

    def test_the_mail_road_and_a_restart_signed_in(self):
        """Without development mode the code comes only by mail: the user pastes the link."""
        self.restart_fake(dev=False)
        try:
            self.fresh_account_view()
            addr = "sixteen1@mail.io"
            self.assertEqual(len(addr), 16)
            self.request_code(addr)
            self.assertEqual(self.text("sentTip"), mail_tip(addr))
            self.assertEqual(self.value("token"), "")
            code = [c for c, e in self.fake.state()["codes"].items() if e == addr][-1]
            self.type_into("token", "  %s/login?token=%s&utm=mail  " % (BASE, code))
            self.click("doLogin")
            self.wait_toast("登录成功")
            token = self.stored_keys()[0]
            self.assertTrue(token)
            self.wait_text("quotaText", "已用 0 / 50 张")

            self.stop_app()
            self.fake.clear_requests()
            self.start_app()
            self.s.execute(OBSERVE_JS)
            # Signed in at once, the address of 16 characters whole; the token is not checked at start.
            self.assertEqual(self.text("acct"), "账户 · " + addr)
            self.assertEqual(self.stored_keys(), [token, addr])
            time.sleep(0.3)
            self.assertEqual(self.fake.requests(), [])
            self.fake.account(addr, image_count=7, image_quota=50)
            self.show("account")
            self.wait_text("quotaText", "已用 7 / 50 张")
            self.assertEqual(self.fake.requests("/v1/usage")[-1]["headers"].get("authorization"), "Bearer " + token)
            self.assertEqual(self.text("meEmail"), addr)
        finally:
            self.restart_fake(dev=True)


if __name__ == "__main__":
    main()
