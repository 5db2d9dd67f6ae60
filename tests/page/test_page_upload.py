"""Uploading a row's source image in the real app against the fake cloud
service: what goes up, the link stored and shown after a restart, failures and
retries, a record cleared while its upload runs, two uploads at once."""

from cloud_util import BASE, AccountCase, http
from page_util import OBSERVE_JS, main

DONE = "已上传云图床"


def failed(text):
    return "上传失败：" + text + "（额度满或登录过期？）"


class UploadTest(AccountCase):
    NAME = "page_upload"
    ADDR = "uploader@example.com"

    def fresh(self):
        token = self.signed_in_reset(self.ADDR)
        self.fake.account(self.ADDR, image_count=0, image_quota=50)
        return token

    def compress(self, *names):
        """Picks fixtures of these names; gives {name: (path, record id)}."""
        paths = [self.fixture(n, 24 + 8 * i, 16, seed=10 + i) for i, n in enumerate(names)]
        self.pick(paths, expect_records=len(paths))
        ids = self.js("return history.slice(0, arguments[0]).map(function (r) { return r.id; })", len(paths))
        # The newest record comes first.
        return {n: (p, i) for n, p, i in zip(names, paths, reversed(ids))}

    def row_of(self, record_id):
        for row in self.rows():
            b = row[7]["button"]
            if b is not None and b["up"] == record_id:
                return row
        names = self.js("var id = arguments[0];"
                        "return history.filter(function (r) { return r.id === id; }).map(function (r) { return r.name; })",
                        record_id)
        for row in self.rows():
            if names and row[0]["text"] == names[0]:
                return row
        return None

    def click_upload(self, record_id):
        self.s.find("#rows button[data-up='%s']" % record_id).click()

    def record(self, record_id):
        return self.js("var id = arguments[0]; return history.find(function (r) { return r.id === id; }) || null",
                       record_id)

    def stored_record(self, record_id):
        return next((r for r in self.stored() if r["id"] == record_id), None)

    def test_upload_sends_the_source_file(self):
        token = self.fresh()
        # (file name, media type the service receives)
        files = [("a&b's 图.png", "image/png"), ("photo.jpg", "image/jpeg"), ("scan", "application/octet-stream")]
        made = self.compress(*[n for n, _ in files])
        for name, mime in files:
            with self.subTest(name=name):
                path, rid = made[name]
                n = len(self.fake.requests("/v1/images"))
                self.click_upload(rid)
                self.wait_toast(DONE)
                req = self.wait_requests("/v1/images", n + 1)[-1]
                self.assertEqual(req["headers"].get("authorization"), "Bearer " + token)
                self.assertEqual(len(req["parts"]), 1, req.get("multipart_error"))
                part = req["parts"][0]
                self.assertEqual(part["name"], "file")
                self.assertEqual(part["filename"], name, "the source file's own name, not the output name")
                self.assertEqual(part["content_type"], mime)
                with open(path, "rb") as f:
                    source = f.read()
                self.assertEqual(part["data"], source)
                # The link: in the record, in storage, in the row; served by the service.
                url = self.record(rid)["url"]
                self.assertTrue(url.startswith(BASE + "/i/"), url)
                self.assertEqual(self.stored_record(rid)["url"], url)
                self.assertEqual(list(self.stored_record(rid).keys())[-1], "url")
                row = self.row_of(rid)
                self.assertEqual(row[7]["a"], {"cls": "dl", "href": url, "download": None, "target": "_blank",
                                               "text": "已上传↗"})
                status, body = http("GET", url)
                self.assertEqual((status, body), (200, source))
                self.js("window.__toasts = []")
        self.assertEqual(self.fake.state()["accounts"][self.ADDR]["image_count"], 3)
        self.show("account")
        self.wait_text("quotaText", "已用 3 / 50 张")
        self.show("home")

        # After a restart the links stay; the results of the earlier run are gone.
        stored = self.stored()
        self.stop_app()
        self.start_app()
        self.s.execute(OBSERVE_JS)
        self.assertEqual(self.stored(), stored)
        for row, rec in zip(self.rows(), stored):
            self.assertEqual(row[6]["text"], "—")
            self.assertEqual(row[7]["a"]["href"], rec["url"])

    def test_failures_and_a_retry(self):
        self.fresh()
        made = self.compress("retry.png")
        _, rid = made["retry.png"]
        self.click_upload(rid)
        self.wait_toast(DONE)
        # (how the service fails, the failure's text)
        cases = [
            ("the account is full", lambda: self.fake.account(self.ADDR, image_count=50, image_quota=50),
             "quota_exceeded"),
            ("the token is refused", lambda: self.fake.next("/v1/images", status=401,
                                                            json={"error": {"code": "unauthorized"}}),
             "unauthorized"),
            ("a 502 HTML page", lambda: self.fake.next("/v1/images", status=502, body="<html>Bad Gateway</html>",
                                                       content_type="text/html"),
             "error decoding response body"),
            ("an error code that is no text", lambda: self.fake.next("/v1/images", status=500,
                                                                     json={"error": {"code": 42}}),
             "upload_failed"),
        ]
        for what, arrange, text in cases:
            with self.subTest(what):
                self.fake.account(self.ADDR, image_count=0, image_quota=50)
                _, rid = self.compress("fails.png")["fails.png"]
                arrange()
                self.js("window.__toasts = []")
                self.click_upload(rid)
                self.wait_toast(failed(text))
                self.assertEqual(self.toasts(), [failed(text)])
                b = self.row_of(rid)[7]["button"]
                self.assertEqual((b["text"], b["disabled"]), ("重试", False))
                self.assertNotIn("url", self.record(rid))
                self.assertNotIn("url", self.stored_record(rid))
                # Still signed in, whatever the service said.
                self.assertEqual(self.stored_keys()[1], self.ADDR)
                self.assertNotEqual(self.js("return session"), "")

        # The retry button of the last row: "上传中…" while it runs, then the link.
        self.fake.account(self.ADDR, image_count=0, image_quota=50)
        self.fake.next("/v1/images", hold="retry")
        n = len(self.fake.requests("/v1/images"))
        self.js("window.__toasts = []")
        self.click_upload(rid)
        self.wait_requests("/v1/images", n + 1)
        b = self.row_of(rid)[7]["button"]
        self.assertEqual((b["text"], b["disabled"]), ("上传中…", True))
        self.fake.release("retry")
        self.wait_toast(DONE)
        self.assertTrue(self.record(rid)["url"].startswith(BASE + "/i/"))
        self.assertEqual(self.row_of(rid)[7]["a"]["href"], self.record(rid)["url"])

    def test_no_service(self):
        self.fresh()
        _, rid = self.compress("offline.png")["offline.png"]
        self.fake.stop()
        try:
            self.click_upload(rid)
            self.wait_toast(failed("error sending request for url (%s/v1/images)" % BASE))
            self.assertEqual(self.row_of(rid)[7]["button"]["text"], "重试")
        finally:
            self.start_fake()

    def test_replies_without_a_usable_url(self):
        self.fresh()
        # (what the service's reply does to `url`, the link stored, the cloud cell)
        cases = [
            ("no url", {"omit": ["url"]}, None, "上传"),
            ("an empty url", {"merge": {"url": ""}}, None, "上传"),
            ("a url that is no web address", {"merge": {"url": "javascript:alert(1)"}}, "javascript:alert(1)",
             "已上传↗"),
        ]
        for what, script, stored, cell in cases:
            with self.subTest(what):
                _, rid = self.compress("nourl.png")["nourl.png"]
                self.fake.next("/v1/images", **script)
                self.js("window.__toasts = []")
                self.click_upload(rid)
                self.wait_toast(DONE)
                self.assertEqual(self.record(rid).get("url"), stored)
                self.assertEqual(self.stored_record(rid).get("url"), stored)
                row = self.row_of(rid)
                self.assertEqual(row[7]["text"], cell)
                if cell == "上传":
                    self.assertFalse(row[7]["button"]["disabled"])
                else:
                    self.assertIsNone(row[7]["a"]["href"], "only web addresses become links")

    def test_record_cleared_while_its_upload_runs(self):
        self.fresh()
        _, rid = self.compress("cleared.png")["cleared.png"]
        self.fake.next("/v1/images", hold="clear")
        self.click_upload(rid)
        self.wait_requests("/v1/images", 1)
        self.click("clear")
        self.s.wait_alert()
        self.s.accept_alert()
        self.wait_js("history.length === 0")
        self.fake.release("clear")
        self.wait_toast(DONE)
        # The answer finds no record: nothing stored, nothing comes back.
        self.assertEqual(self.js("return history"), [])
        self.assertEqual(self.stored(), [])
        self.assertEqual(self.rows(), [])
        self.assertTrue(self.shown("emptyHint"))

    def test_two_uploads_at_once(self):
        token = self.fresh()
        made = self.compress("one.png", "two.png")
        (p1, r1), (p2, r2) = made["one.png"], made["two.png"]
        self.fake.next("/v1/images", hold="one")
        self.fake.next("/v1/images", hold="two")
        self.click_upload(r1)
        self.wait_requests("/v1/images", 1)
        self.click_upload(r2)
        self.wait_requests("/v1/images", 2)
        for rid in (r1, r2):
            self.assertEqual(self.row_of(rid)[7]["button"]["text"], "上传中…")
        # The second ends first; its redraw draws the first row's button afresh.
        self.fake.release("two")
        self.wait_js("!!(history.find(function (r) { return r.id === %r; }) || {}).url" % r2)
        self.assertEqual(self.row_of(r1)[7]["button"]["text"], "上传")
        self.assertNotIn("url", self.record(r1))
        self.fake.release("one")
        self.wait_js("!!(history.find(function (r) { return r.id === %r; }) || {}).url" % r1)
        for path, rid in ((p1, r1), (p2, r2)):
            url = self.record(rid)["url"]
            self.assertEqual(self.stored_record(rid)["url"], url)
            self.assertEqual(self.row_of(rid)[7]["a"]["href"], url)
            with open(path, "rb") as f:
                self.assertEqual(http("GET", url), (200, f.read()))
        reqs = self.fake.requests("/v1/images")
        self.assertEqual([r["parts"][0]["filename"] for r in reqs], ["one.png", "two.png"])
        self.assertEqual({r["headers"]["authorization"] for r in reqs}, {"Bearer " + token})
        self.assertEqual(self.toasts().count(DONE), 2)


if __name__ == "__main__":
    main()
