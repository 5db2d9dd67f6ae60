"""The page's frame in the real app: first start, header rule, view switching,
toast, controls, stored history that is damaged."""

import json
import time

from page_util import PageCase, main


class FrameTest(PageCase):
    NAME = "page_frame"

    @classmethod
    def start_app(cls):
        super().start_app()
        # What the very first start with empty storage shows, before any test touches it.
        cls.first = cls.s.execute("""
          var $ = function (id) { return document.getElementById(id); };
          function shown(id) { return $(id).getClientRects().length > 0; }
          return {
            title: document.title, lang: document.documentElement.lang,
            charset: document.characterSet,
            viewport: document.querySelector('meta[name=viewport]').content,
            doctype: document.doctype && document.doctype.name,
            body: Array.from(document.body.children).map(function (e) { return e.id || e.tagName.toLowerCase(); }),
            sub: $('sub').textContent, acct: $('acct').textContent, acctTag: $('acct').tagName,
            home: shown('home'), account: shown('account'), accountHidden: $('account').classList.contains('hidden'),
            empty: shown('emptyHint'), emptyText: $('emptyHint').textContent, pager: shown('pager'),
            rows: $('rows').children.length, q: $('q').value, qv: $('qv').textContent,
            lossless: $('lossless').checked, stored: localStorage.getItem('vn_history_v1'),
            logo: [document.querySelector('header img').getAttribute('src'),
                   document.querySelector('header img').alt,
                   document.querySelector('header img').naturalWidth],
            heads: Array.from(document.querySelectorAll('thead th')).map(function (th) { return th.textContent; }),
            toastShown: $('toast').classList.contains('show')
          };""")

    def test_first_start(self):
        f = self.first
        self.assertEqual(f["title"], "Vantrel")
        self.assertEqual(f["lang"], "zh-CN")
        self.assertEqual(f["charset"], "UTF-8")
        self.assertEqual(f["doctype"], "html")
        self.assertEqual(f["viewport"], "width=device-width, initial-scale=1")
        self.assertEqual(f["body"], ["header", "main", "toast", "script"])
        self.assertEqual(f["sub"], "本地压缩 · 离线 · 免费")
        self.assertEqual(f["acct"], "登录 / 云图床")
        self.assertNotEqual(f["acctTag"], "BUTTON")
        self.assertTrue(f["home"])
        self.assertFalse(f["account"])
        self.assertTrue(f["accountHidden"])
        self.assertTrue(f["empty"])
        self.assertEqual(f["emptyText"], "还没有记录，拖张图进来试试。")
        self.assertFalse(f["pager"])
        self.assertEqual(f["rows"], 0)
        self.assertEqual((f["q"], f["qv"], f["lossless"]), ("82", "82", False))
        self.assertIsNone(f["stored"], "nothing is written before the first result")
        self.assertEqual(f["logo"], ["logo.png", "Vantrel", 256])
        self.assertEqual(f["heads"], ["文件", "原始", "压缩后", "节省", "尺寸", "时间", "本地", "云图床"])
        self.assertFalse(f["toastShown"])

    def test_look(self):
        self.reset()
        got = self.js("""
          function cs(sel, p) { return getComputedStyle(document.querySelector(sel)).getPropertyValue(p).trim(); }
          var root = getComputedStyle(document.documentElement);
          return {
            vars: ['--bg', '--card', '--line', '--fg', '--mut', '--acc', '--ok'].map(function (v) {
              return root.getPropertyValue(v).trim(); }),
            bodyBg: cs('body', 'background-color'), bodyFg: cs('body', 'color'), bodySize: cs('body', 'font-size'),
            boxSizing: cs('#drop', 'box-sizing'), mainMax: cs('main', 'max-width'),
            subColor: cs('#sub', 'color'), acctSize: cs('#acct', 'font-size'),
            dropBorder: cs('#drop', 'border-top-style'), toastBottom: cs('#toast', 'bottom'),
            toastOpacity: cs('#toast', 'opacity'), toastPointer: cs('#toast', 'pointer-events'),
            rangeWidth: cs('#q', 'width'), fileShown: document.getElementById('file').getClientRects().length
          };""")
        self.assertEqual(got["vars"], ["#0f1115", "#171a21", "#262b36", "#e8ebf0", "#8b93a3", "#4f8cff", "#36c275"])
        self.assertEqual(got["bodyBg"], "rgb(15, 17, 21)")
        self.assertEqual(got["bodyFg"], "rgb(232, 235, 240)")
        self.assertEqual(got["bodySize"], "15px")
        self.assertEqual(got["boxSizing"], "border-box")
        self.assertEqual(got["mainMax"], "840px")
        self.assertEqual(got["subColor"], "rgb(139, 147, 163)")
        self.assertEqual(got["acctSize"], "12px")
        self.assertEqual(got["dropBorder"], "dashed")
        self.assertEqual(got["toastBottom"], "18px")
        self.assertEqual(got["toastOpacity"], "0")
        self.assertEqual(got["toastPointer"], "none")
        self.assertEqual(got["rangeWidth"], "160px")
        self.assertEqual(got["fileShown"], 0, "the file input is hidden")

    def test_switching_views(self):
        self.reset()
        self.s.by_id("acct").click()
        self.assertFalse(self.shown("home"))
        self.assertTrue(self.shown("account"))
        self.assertEqual(self.text("sub"), "用户中心")
        self.assertEqual(self.text("acct"), "← 返回压缩")
        self.assertTrue(self.shown("login"))
        self.assertFalse(self.shown("me"))
        self.assertFalse(self.shown("step2"))
        self.assertEqual(self.js("return view"), "account")
        self.s.by_id("acct").click()
        self.assertTrue(self.shown("home"))
        self.assertFalse(self.shown("account"))
        self.assertEqual(self.text("sub"), "本地压缩 · 离线 · 免费")
        self.assertEqual(self.text("acct"), "登录 / 云图床")

    def test_a_batch_goes_on_in_the_account_view(self):
        self.reset()
        files = [self.fixture("v%d.png" % i, 40, 40, seed=i) for i in range(3)]
        self.s.by_id("file").pick_files(files)
        self.s.by_id("acct").click()
        self.s.wait_for("history.length === 3 && window.__renders >= 1")
        self.assertEqual(len(self.rows()), 3)
        self.s.by_id("acct").click()
        self.assertTrue(self.shown("home"))

    def test_header_rule_with_a_stored_session(self):
        seventeen = "abcdefghijkl@x.io"
        self.assertEqual(len(seventeen), 17)
        cases = [
            ("tok", seventeen, "账户 · " + seventeen[:13] + "…"),
            ("tok", "abcdefghijk@x.io", "账户 · abcdefghijk@x.io"),  # 16: whole
            ("", seventeen, "登录 / 云图床"),
        ]
        for token, address, want in cases:
            with self.subTest(address=address, token=token):
                storage = {"vn_email": address}
                if token:
                    storage["vn_session"] = token
                self.reset(storage)
                self.assertEqual(self.text("acct"), want)
                self.assertEqual(self.js("return [session, email]"), [token, address])
        # Counted in UTF-16 units: an emoji counts two.
        self.assertEqual(self.js("return [short('😀😀😀😀😀😀@example.com'), short('名字很长的中文地址@例子.中国网站')]"),
                         ["😀😀😀😀😀😀@…", "名字很长的中文地址@例子.…"])
        # Signed in, a row of this run offers its upload button.
        self.reset({"vn_session": "tok", "vn_email": "me@example.com"})
        self.pick([self.fixture("up.png", 20, 20, seed=3)], expect_records=1)
        row = self.rows()[0]
        rid = self.stored()[0]["id"]
        self.assertEqual(row[7]["button"], {"cls": "link", "up": rid, "text": "上传", "disabled": False})
        # A record from storage: neither saved nor uploaded.
        self.reset({"vn_session": "tok", "vn_email": "me@example.com",
                    "vn_history_v1": json.dumps(self.stored())})
        row = self.rows()[0]
        self.assertEqual(row[6]["span"]["text"], "—")
        self.assertEqual(row[7]["span"]["text"], "—")
        self.assertIsNone(row[7]["button"])

    def test_toast_replaced_by_a_second_message(self):
        self.reset()
        got = self.s.execute_async("""
          var done = arguments[0], t = document.getElementById('toast'), out = {};
          toast('第一条');
          out.first = [t.textContent, t.classList.contains('show')];
          setTimeout(function () {
            toast('第二条 <b>x</b>');
            out.second = [t.textContent, t.children.length];
            setTimeout(function () { out.at1600 = t.classList.contains('show'); }, 1600);
            setTimeout(function () { out.at2700 = t.classList.contains('show'); done(out); }, 2700);
          }, 1000);""")
        self.assertEqual(got["first"], ["第一条", True])
        self.assertEqual(got["second"], ["第二条 <b>x</b>", 0])
        self.assertTrue(got["at1600"], "still shown: the first message's hide was cancelled")
        self.assertFalse(got["at2700"], "hidden 2200 ms after the last message")

    def test_slider_shows_its_value_while_moving(self):
        self.reset()
        q = self.s.by_id("q")
        q.send_keys("\ue014\ue014")  # two steps right
        self.assertEqual(self.text("qv"), "84")
        q.send_keys("\ue012")
        self.assertEqual(self.text("qv"), "83")
        self.s.by_id("lossless").click()
        self.assertTrue(self.js("return document.getElementById('lossless').checked"))
        # Settings are not stored: a reload starts again at 82, not ticked.
        self.reset()
        self.assertEqual(self.js("return [document.getElementById('q').value, document.getElementById('qv').textContent,"
                                 "document.getElementById('lossless').checked]"), ["82", "82", False])

    def test_damaged_stored_history(self):
        for text in ["not json{", '{"a": 1}', "42", "null"]:
            with self.subTest(stored=text):
                self.reset({"vn_history_v1": text})
                self.assertEqual(self.js("return history.length"), 0)
                self.assertTrue(self.shown("emptyHint"))
        self.reset({"vn_history_v1": "not json{"})
        self.pick([self.fixture("one.png", 10, 10, seed=9)], expect_records=1)
        self.assertEqual([r["name"] for r in self.stored()], ["one.webp"])

    def test_save_keeps_500_newest_and_the_table_all(self):
        self.reset()
        self.js("""
          history = [];
          for (var i = 0; i < 600; i++)
            history.unshift({id: 'r' + i, name: 'n' + i + '.webp', orig: 100, opt: 50, ratio: 50, w: 1, h: 1, ts: i});
          saveH(); render();""")
        stored = self.stored()
        self.assertEqual(len(stored), 500)
        self.assertEqual((stored[0]["id"], stored[-1]["id"]), ("r599", "r100"))
        self.assertEqual(self.js("return history.length"), 600)
        self.assertEqual(self.text("pageInfo"), "第 1 / 120 页 · 共 600 条")


if __name__ == "__main__":
    main()
