"""The compression view in the real app: batches, the table, names, paging,
clearing, saving a result, hostile names."""

import json
import os
import re
import subprocess
import time

from page_util import (DEV_MINIBROWSER, DWEBP, PageCase, b64, fmt_time, h, kb, main, ratio,
                       ratio_text, sh)

UUID = re.compile(r"^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$")


class HistoryTest(PageCase):
    NAME = "page_history"

    def test_batch_with_a_text_file_in_the_middle(self):
        self.reset()
        a = self.fixture("first.png", 64, 48, seed=1)
        t = self.text_file("notes.txt")
        c = self.fixture("third.jpg", 40, 30, seed=2)
        self.pick([a, t, c], expect_records=2)
        time.sleep(0.3)  # a second redraw would show up here
        self.assertEqual(self.renders(), 1, "the table is drawn once per batch")
        toasts = self.toasts()
        self.assertEqual(len(toasts), 1, toasts)
        self.assertTrue(toasts[0].startswith("notes.txt 压缩失败：decode failed: "), toasts[0])
        rows = self.row_texts()
        self.assertEqual([r[0] for r in rows], ["third.webp", "first.webp"])

        stored = self.stored()
        self.assertEqual([r["name"] for r in stored], ["third.webp", "first.webp"])
        for rec in stored:
            self.assertEqual(list(rec.keys()), ["id", "name", "orig", "opt", "ratio", "w", "h", "ts"])
            self.assertRegex(rec["id"], UUID)
        self.assertEqual((stored[0]["w"], stored[0]["h"]), (40, 30))
        self.assertEqual(stored[1]["orig"], os.path.getsize(a))
        self.assertEqual(stored[0]["orig"], os.path.getsize(c))
        self.assertGreater(stored[0]["ts"], stored[1]["ts"] - 1)
        self.assertEqual(self.js("return page"), 0)

    def test_cells_of_a_row(self):
        self.reset()
        p = self.fixture("cells.png", 120, 80, seed=5)
        self.pick([p], expect_records=1)
        rec = self.stored()[0]
        row = self.rows()[0]
        self.assertEqual(len(row), 8)
        self.assertEqual(row[0]["text"], "cells.webp")
        self.assertEqual(row[0]["cls"], "name")
        self.assertEqual(row[1]["text"], kb(os.path.getsize(p)))
        self.assertEqual(row[2]["text"], kb(rec["opt"]))
        self.assertEqual(rec["ratio"], ratio(rec["orig"], rec["opt"]))
        self.assertEqual(row[3]["text"], ratio_text(rec["ratio"]))
        self.assertEqual(row[4]["text"], "120×80")
        self.assertEqual(row[5]["text"], fmt_time(rec["ts"]))
        self.assertEqual(row[6]["a"]["text"], "下载")
        self.assertEqual(row[6]["a"]["cls"], "dl")
        self.assertEqual(row[6]["a"]["download"], "cells.webp")
        self.assertTrue(row[6]["a"]["href"].startswith("blob:"), row[6]["a"]["href"])
        # Signed out, source in memory: the sign-in mark with its tooltip.
        self.assertEqual(row[7]["span"], {"cls": "mut", "title": "登录后可上传", "text": "登录后"})
        src = self.js("var f = sessionFiles.get(arguments[0]);"
                      "return [f.bytes instanceof Uint8Array, f.bytes.length, f.name, f.mime]", rec["id"])
        self.assertEqual(src, [True, os.path.getsize(p), "cells.png", "image/png"])
        # The WebP held for saving is the answer's bytes.
        size = self.s.execute_async(
            "var done = arguments[1]; fetch(sessionBlobs.get(arguments[0])).then(function (r) { return r.blob(); })"
            ".then(function (b) { done([b.size, b.type]); }, function (e) { done(String(e)); });", rec["id"])
        self.assertEqual(size, [rec["opt"], "image/webp"])

    def test_sizes_and_ratio_texts(self):
        self.reset()
        # A JPEG of very low quality grows when re-encoded at 100: the saving is negative.
        low = self.fixture("grows.jpg", 256, 256, seed=3, quality=5)
        # Noise over 1 MiB: the source size reads in MB.
        big = self.fixture("noise.png", 800, 800, seed=4, kind="noise")
        self.assertGreater(os.path.getsize(big), 1048576)
        self.js("var q = document.getElementById('q'); q.value = '100';"
                "q.dispatchEvent(new Event('input', {bubbles: true}));")
        self.assertEqual(self.text("qv"), "100")
        self.pick([low, big], expect_records=2)
        stored = self.stored()
        rows = self.rows()
        for rec, row in zip(stored, rows):
            self.assertEqual(rec["ratio"], ratio(rec["orig"], rec["opt"]))
            self.assertEqual(row[1]["text"], kb(rec["orig"]))
            self.assertEqual(row[2]["text"], kb(rec["opt"]))
            self.assertEqual(row[3]["text"], ratio_text(rec["ratio"]))
        grown = stored[1]
        self.assertLess(grown["ratio"], 0, grown)
        self.assertEqual(rows[1][3]["text"], "+%d%%" % -grown["ratio"])
        self.assertEqual(rows[1][3]["cls"], "grow")
        self.assertNotIn("--", rows[1][3]["text"])
        self.assertTrue(rows[0][1]["text"].endswith(" MB"), rows[0][1]["text"])
        self.assertEqual(rows[0][3]["cls"], "save" if stored[0]["ratio"] >= 0 else "grow")
        self.js("var q = document.getElementById('q'); q.value = '82';"
                "q.dispatchEvent(new Event('input', {bubbles: true}));")

    def test_format_functions(self):
        sizes = [0, 256, 500, 768, 1023, 1024, 1075, 1048575, 1048576, 1179648, 1572864, 5242879, 10485760]
        cases = self.js("""
          return {
            kb: arguments[3].map(kb),
            time: [arguments[0], arguments[1], arguments[2]].map(fmtTime)
          };""", 1709600820000, 1735660740000, 1704038400000, sizes)
        # 256, 768 and 1179648 are exact halves: they round upward.
        self.assertEqual(cases["kb"], ["0.0 KB", "0.3 KB", "0.5 KB", "0.8 KB", "1.0 KB", "1.0 KB", "1.0 KB",
                                       "1024.0 KB", "1.00 MB", "1.13 MB", "1.50 MB", "5.00 MB", "10.00 MB"])
        for n, text in zip(sizes, cases["kb"]):
            self.assertEqual(kb(n), text)
        # 2024-03-05 09:07 and 2024-12-31 23:59 and 2024-01-01 00:00 in Shanghai time.
        self.assertEqual(cases["time"], ["03-05 09:07", "12-31 23:59", "01-01 00:00"])
        self.assertEqual([ratio(1000, 875), ratio(1000, 996), ratio(1000, 1005), ratio(1000, 1004)], [13, 0, -0, 0])
        # Record ids: a UUID from the crypto interface; without one, the time in ms plus a random fraction.
        ids = self.js("""
          var a = newId(), b = newId(), t0 = Date.now();
          crypto.randomUUID = undefined;
          try { var c = newId(), d = newId(); } finally { delete crypto.randomUUID; }
          return [a, b, c, d, t0, typeof crypto.randomUUID];""")
        self.assertRegex(ids[0], UUID)
        self.assertNotEqual(ids[0], ids[1])
        for fallback in ids[2:4]:
            self.assertRegex(fallback, r"^\d+(\.\d+)?$")
            self.assertLess(abs(float(fallback) - ids[4]), 5000)
        self.assertNotEqual(ids[2], ids[3])
        self.assertEqual(ids[5], "function")

    def test_quality_is_read_when_the_file_comes(self):
        self.reset()
        p = self.fixture("quality.jpg", 160, 120, seed=6)
        # The second file's content arrives only after the slider has moved to 40.
        self.s.execute("""
          var bytes = Uint8Array.from(atob(arguments[0]), function (c) { return c.charCodeAt(0); });
          var release;
          var gate = new Promise(function (r) { release = r; });
          window.__release = function () { release(bytes.buffer.slice(0)); };
          window.__secondAsked = false;
          var first = new File([bytes], 'one.jpg', {type: 'image/jpeg'});
          var second = {name: 'two.jpg', type: 'image/jpeg', size: bytes.length,
                        arrayBuffer: function () { window.__secondAsked = true; return gate; }};
          window.__bytes = bytes;
          handle([first, second]);""", b64(p))
        self.s.wait_for("window.__secondAsked")
        self.js("var q = document.getElementById('q'); q.value = '40';"
                "q.dispatchEvent(new Event('input', {bubbles: true})); window.__release();")
        self.s.wait_for("history.length === 2")
        sizes = self.s.execute_async("""
          var done = arguments[0], inv = window.vantrel.core.invoke;
          Promise.all([82, 40].map(function (q) {
            return inv('compress_image', {data: window.__bytes, quality: q, lossless: false});
          })).then(function (rs) { done(rs.map(function (r) { return r.optimized_size; })); },
                   function (e) { done(String(e)); });""")
        self.assertNotEqual(sizes[0], sizes[1])
        recs = self.stored()
        self.assertEqual(recs[1]["name"], "one.webp")
        self.assertEqual(recs[1]["opt"], sizes[0], "the first file went with 82")
        self.assertEqual(recs[0]["opt"], sizes[1], "the second file went with 40")
        self.js("var q = document.getElementById('q'); q.value = '82';"
                "q.dispatchEvent(new Event('input', {bubbles: true}));")

    def test_call_arguments(self):
        if DEV_MINIBROWSER:
            self.skipTest("needs the shell's bridge")
        self.reset()
        # Read what the page hands to the bridge: the call's header names its
        # arguments, with the bytes carried after it in binary.
        self.js("""
          window.__sent = [];
          var real = window.__vantrel_native__;
          window.__vantrel_native__ = function (key, parts, settle) {
            var b = parts[0], n = new DataView(b.buffer, b.byteOffset).getUint32(0, true);
            var head = JSON.parse(new TextDecoder().decode(b.subarray(4, 4 + n)));
            window.__sent.push({cmd: head.cmd, args: head.args, keys: Object.keys(head.args), blobs: head.blobs});
            return real.apply(this, arguments);
          };
          var q = document.getElementById('q'); q.value = '55';
          q.dispatchEvent(new Event('input', {bubbles: true}));""")
        self.s.by_id("lossless").click()
        p = self.fixture("args.png", 24, 24, seed=90)
        self.pick([p], expect_records=1)
        sent = self.js("return window.__sent")
        self.assertEqual(len(sent), 1, sent)
        self.assertEqual(sent[0]["cmd"], "compress_image")
        self.assertEqual(sent[0]["keys"], ["data", "quality", "lossless"])
        self.assertEqual(sent[0]["args"]["quality"], 55)
        self.assertIs(sent[0]["args"]["lossless"], True)
        self.assertEqual(sent[0]["blobs"], [[["data"], os.path.getsize(p)]], "the bytes travel in binary")
        self.s.by_id("lossless").click()
        self.reset()

    def test_paging(self):
        self.reset()
        files = [self.fixture("p%d.png" % i, 16, 16, seed=10 + i) for i in range(7)]
        self.pick(files[:5], expect_records=5)
        self.assertFalse(self.shown("pager"), "five records need no pager")
        self.pick(files[5:6], expect_records=1)
        self.assertTrue(self.shown("pager"))
        self.assertEqual(self.text("pageInfo"), "第 1 / 2 页 · 共 6 条")
        self.assertEqual(len(self.rows()), 5)
        self.assertFalse(self.s.by_id("prev").enabled())
        self.assertTrue(self.s.by_id("next").enabled())
        self.s.by_id("next").click()
        self.assertEqual(self.text("pageInfo"), "第 2 / 2 页 · 共 6 条")
        self.assertEqual([r[0] for r in self.row_texts()], ["p0.webp"])
        self.assertFalse(self.s.by_id("next").enabled())
        self.assertTrue(self.s.by_id("prev").enabled())
        # A new file while page 2 is shown brings page 1 back.
        self.pick(files[6:7], expect_records=1)
        self.assertEqual(self.text("pageInfo"), "第 1 / 2 页 · 共 7 条")
        self.assertEqual(self.row_texts()[0][0], "p6.webp")
        self.s.by_id("next").click()
        self.s.by_id("prev").click()
        self.assertEqual(self.text("pageInfo"), "第 1 / 2 页 · 共 7 条")

    def test_output_names(self):
        self.reset()
        photo = self.fixture("photo.jpg", 20, 20, seed=20)
        picks = [
            [photo],
            [photo],
            [self.fixture(".png", 20, 20, seed=21)],
            [self.fixture("scan.", 20, 20, seed=22)],
            [self.fixture("scan", 20, 20, seed=23)],
            [self.fixture("archive.tar.png", 20, 20, seed=24)],
            [self.fixture("a&b's.png", 20, 20, seed=25)],
        ]
        for files in picks:
            self.pick(files, expect_records=1)
        # The input is reset after each pick, so the same file again is a new pick.
        self.assertEqual(self.js("var f = document.getElementById('file'); return [f.value, f.files.length]"),
                         ["", 0])
        names = [r["name"] for r in self.stored()]
        self.assertEqual(names, ["a&b's.webp", "archive.tar.webp", "scan.webp", "scan..webp", ".webp",
                                 "photo-1.webp", "photo.webp"])
        row = self.rows()[0]
        self.assertEqual(row[0]["text"], "a&b's.webp")
        self.assertEqual(row[6]["a"]["download"], "a&b's.webp")
        mimes = self.js("return history.map(function (r) { return sessionFiles.get(r.id).mime; })")
        self.assertEqual(mimes[2], "application/octet-stream", "a name without extension has no type")
        # The rule itself, over a history of given names.
        got = self.js("""
          var saved = history;
          history = [{name: 'photo.webp'}, {name: 'photo-1.webp'}, {name: 'Shot.webp'}];
          var out = ['photo.jpg', 'photo.webp', 'shot.png', 'Shot.png', 'x.y.z', 'noext', '.png', 'a.', '..']
            .map(uniqueOutputName);
          history = saved;
          return out;""")
        self.assertEqual(got, ["photo-2.webp", "photo-2.webp", "shot.webp", "Shot-1.webp", "x.y.webp",
                               "noext.webp", ".webp", "a..webp", "...webp"])

    def test_clearing(self):
        self.reset()
        files = [self.fixture("c%d.png" % i, 12, 12, seed=30 + i) for i in range(11)]
        self.pick(files, expect_records=11)
        self.s.by_id("next").click()
        self.s.by_id("next").click()
        self.assertEqual(self.text("pageInfo"), "第 3 / 3 页 · 共 11 条")
        self.s.by_id("clear").click()
        self.assertEqual(self.s.wait_alert(), "清空所有压缩记录？")
        self.s.dismiss_alert()
        self.assertEqual(len(self.stored()), 11)
        self.assertEqual(self.text("pageInfo"), "第 3 / 3 页 · 共 11 条")
        urls = self.js("return Array.from(sessionBlobs.values())")
        self.s.by_id("clear").click()
        self.assertEqual(self.s.wait_alert(), "清空所有压缩记录？")
        self.s.accept_alert()
        self.s.wait_for("history.length === 0")
        self.assertEqual(self.rows(), [])
        self.assertTrue(self.shown("emptyHint"))
        self.assertFalse(self.shown("pager"))
        self.assertEqual(self.stored(), [])
        self.assertEqual(self.js("return [sessionBlobs.size, sessionFiles.size, page]"), [0, 0, 0])
        html = self.js("return document.body.innerHTML")
        for u in urls:
            self.assertNotIn(u, html)
        # An empty history asks nothing.
        self.s.by_id("clear").click()
        self.assertTrue(self.alert_absent())

    def test_hostile_names_are_text(self):
        self.reset({"vn_history_v1": json.dumps([
            {"id": "<i>x</i>", "name": "<script>window.__pwned=1</script>.webp", "orig": 10, "opt": 5, "ratio": 50,
             "w": 1, "h": 1, "ts": 0, "url": "javascript:window.__pwned=2"},
            {"id": "ok", "name": "link.webp", "orig": 10, "opt": 5, "ratio": 50, "w": 1, "h": 1, "ts": 0,
             "url": "https://img.example/a?x=1&y=\"2\"<b>"},
        ])})
        img = self.fixture("<img src=x onerror=alert(1)>.png", 20, 20, seed=40)
        bad = self.text_file("<b onmouseover=alert(2)>bold.txt")
        self.pick([img, bad], expect_records=1)
        self.s.wait_for("window.__toasts.length === 1")
        row = self.rows()[0]
        self.assertEqual(row[0]["text"], "<img src=x onerror=alert(1)>.webp")
        self.assertEqual(row[0]["elements"], 0)
        self.assertEqual(row[6]["a"]["download"], "<img src=x onerror=alert(1)>.webp")
        self.assertEqual(self.js("return document.querySelectorAll('#rows img, #rows script, #rows b').length"), 0)
        self.assertEqual(self.js("return document.getElementById('toast').children.length"), 0)
        self.assertTrue(self.toasts()[0].startswith("<b onmouseover=alert(2)>bold.txt 压缩失败："))
        stored_rows = self.rows()[1:]
        self.assertEqual(stored_rows[0][0]["text"], "<script>window.__pwned=1</script>.webp")
        # A link that is no web address is shown, but leads nowhere.
        self.assertEqual(stored_rows[0][7]["a"]["text"], "已上传↗")
        self.assertIsNone(stored_rows[0][7]["a"]["href"])
        self.assertEqual(stored_rows[1][7]["a"]["href"], "https://img.example/a?x=1&y=\"2\"<b>")
        self.assertEqual(stored_rows[1][7]["a"]["target"], "_blank")
        self.assertIsNone(self.js("return window.__pwned"))
        self.assertTrue(self.alert_absent(0.2))

    def test_too_large_file_is_refused(self):
        self.reset({"vn_history_v1": json.dumps([
            {"id": "keep", "name": "kept.webp", "orig": 10, "opt": 5, "ratio": 50, "w": 1, "h": 1, "ts": 0}])})
        big = os.path.join(self.fixtures, "huge.png")
        with open(big, "wb") as f:
            f.truncate(300 * 1024 * 1024)  # sparse: costs no disk
        small = self.fixture("after.png", 10, 10, seed=41)
        self.pick([big, small], expect_records=1)
        self.assertEqual(self.toasts(), ["huge.png 压缩失败：文件过大（300.00 MB），单个文件最大 256 MB"])
        self.assertEqual([r["name"] for r in self.stored()], ["after.webp", "kept.webp"])
        os.remove(big)

    def test_drop_zone(self):
        self.reset()
        p = self.fixture("dropped.png", 30, 30, seed=50)
        got = self.js("""
          var dz = document.getElementById('drop'), out = [];
          var bytes = Uint8Array.from(atob(arguments[0]), function (c) { return c.charCodeAt(0); });
          function fire(target, type, files) {
            var dt = new DataTransfer();
            (files || []).forEach(function (f) { dt.items.add(f); });
            var ev = new DragEvent(type, {bubbles: true, cancelable: true, dataTransfer: dt});
            target.dispatchEvent(ev);
            return ev.defaultPrevented;
          }
          out.push(fire(dz, 'dragenter'), dz.classList.contains('over'));
          out.push(fire(dz, 'dragover'), dz.classList.contains('over'));
          out.push(fire(dz, 'dragleave'), dz.classList.contains('over'));
          fire(dz, 'dragenter');
          // Elsewhere: the default (opening the file in place of the page) is stopped, nothing else happens.
          out.push(fire(document.body, 'dragover'),
                   fire(document.body, 'drop', [new File([bytes], 'elsewhere.png', {type: 'image/png'})]));
          out.push(fire(dz, 'drop', [new File([bytes], 'dropped.png', {type: 'image/png'})]),
                   dz.classList.contains('over'));
          return out;""", b64(p))
        self.assertEqual(got, [True, True, True, True, True, False, True, True, True, False])
        self.s.wait_for("history.length === 1")
        time.sleep(0.3)
        self.assertEqual([r["name"] for r in self.stored()], ["dropped.webp"])

    def test_saving_writes_the_webp_file(self):
        if DEV_MINIBROWSER:
            self.skipTest("needs the real compression")
        self.reset()
        p = self.fixture("saved photo.png", 90, 60, seed=60)
        self.pick([p], expect_records=1)
        rec = self.stored()[0]
        self.s.find("#rows a.dl").click()
        target = os.path.join(self.env.downloads, "saved photo.webp")
        deadline = time.monotonic() + 30
        while not (os.path.exists(target) and os.path.getsize(target) == rec["opt"]):
            if time.monotonic() > deadline:
                found = [os.path.join(d, f) for d, _, fs in os.walk(self.env.tmp) for f in fs
                         if f.endswith(".webp")]
                self.fail("no saved file at %s; .webp files seen: %s" % (target, found))
            time.sleep(0.1)
        with open(target, "rb") as f:
            head = f.read(12)
        self.assertEqual((head[:4], head[8:12]), (b"RIFF", b"WEBP"))
        out = subprocess.run([DWEBP, target, "-o", os.path.join(self.fixtures, "back.png")],
                             capture_output=True, text=True, timeout=60)
        self.assertEqual(out.returncode, 0, out.stderr)
        self.assertIn("90 x 60", out.stdout + out.stderr)

    def test_zz_main_view_screenshot(self):
        self.reset()
        files = [self.fixture("风景 %d.jpg" % i, 200, 150, seed=70 + i) for i in range(3)]
        files.append(self.fixture("a very long file name that has to wrap inside its cell 0123456789.png",
                                  50, 50, seed=80))
        self.pick(files, expect_records=4)
        self.js("toast('风景 1.jpg 压缩失败：decode failed: example')")
        time.sleep(0.4)
        path = self.s.screenshot(self.env.artifact("main-view.png"))
        with open(path, "rb") as f:
            self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")


if __name__ == "__main__":
    main()
