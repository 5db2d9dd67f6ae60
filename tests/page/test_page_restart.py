"""The history across a restart of the real app: the 500 newest records come
back with their figures and links; the results of the earlier run do not."""

import os

from page_util import DEV_MINIBROWSER, OBSERVE_JS, PageCase, b64, main


class RestartTest(PageCase):
    NAME = "page_restart"

    def test_history_survives_a_restart(self):
        if DEV_MINIBROWSER:
            self.skipTest("MiniBrowser under automation keeps no storage")
        self.reset()
        tiny = self.fixture("tiny.png", 8, 8, seed=1)
        # 501 files in one batch through the page's own batch, then two picked ones.
        self.s.set_timeouts(script_ms=300000)
        self.s.execute("""
          var bytes = Uint8Array.from(atob(arguments[0]), function (c) { return c.charCodeAt(0); });
          var files = [];
          for (var i = 0; i < 501; i++) files.push(new File([bytes], 'bulk.png', {type: 'image/png'}));
          handle(files);""", b64(tiny))
        self.s.wait_for("history.length === 501 && window.__renders >= 1", timeout=300)
        picked = [self.fixture("kept %d.jpg" % i, 30, 20, seed=2 + i) for i in range(2)]
        self.pick(picked, expect_records=2)
        self.assertEqual(self.text("pageInfo"), "第 1 / 101 页 · 共 503 条")
        self.assertEqual(self.js("return history.length"), 503)
        stored = self.stored()
        self.assertEqual(len(stored), 500)
        ids = self.js("return history.map(function (r) { return r.id; })")
        self.assertEqual([r["id"] for r in stored], ids[:500])
        self.assertEqual(stored[2]["name"], "bulk-500.webp")
        self.assertEqual(stored[-1]["name"], "bulk-3.webp")
        # An upload's effect on the newest record: its link, saved.
        self.js("history[0].url = 'https://img.example/kept-1.jpg'; saveH(); render();")
        before = self.stored()
        self.assertEqual(self.rows()[0][6]["a"]["text"], "下载")

        self.stop_app()
        self.start_app()
        self.s.execute(OBSERVE_JS)

        self.assertEqual(self.stored(), before)
        self.assertEqual(self.js("return history.length"), 500)
        self.assertEqual(self.text("pageInfo"), "第 1 / 100 页 · 共 500 条")
        self.assertEqual(self.js("return [sessionBlobs.size, sessionFiles.size]"), [0, 0])
        rows = self.rows()
        self.assertEqual([r[0]["text"] for r in rows], [r["name"] for r in before[:5]])
        first = rows[0]
        self.assertEqual(first[6]["span"], {"cls": "mut", "title": None, "text": "—"})
        self.assertIsNone(first[6]["a"])
        self.assertEqual(first[7]["a"]["text"], "已上传↗")
        self.assertEqual(first[7]["a"]["href"], "https://img.example/kept-1.jpg")
        self.assertEqual(first[7]["a"]["target"], "_blank")
        for r in rows[1:]:
            self.assertEqual(r[6]["text"], "—")
            self.assertEqual(r[7]["text"], "—")
        # The next file is named against the stored names.
        self.pick([self.fixture("kept 1.jpg", 30, 20, seed=9)], expect_records=1)
        self.assertEqual(self.stored()[0]["name"], "kept 1-1.webp")
        self.assertTrue(os.path.exists(self.env.data_home))
        # WebKit's disk cache goes with the user's caches, apart from the stored page data.
        self.assertTrue(os.path.isdir(os.path.join(self.env.cache_home, "vantrel", "WebKitCache")))
        self.assertFalse(os.path.exists(os.path.join(self.env.data_home, "vantrel", "cache")))


if __name__ == "__main__":
    main()
