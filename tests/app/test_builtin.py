"""The shell's built-in commands and the access check, from the packed page in
the real window (through window.vantrel.core.invoke), and from a page of
another origin served on loopback."""

import http.server
import os
import re
import subprocess
import sys
import threading
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "harness"))
import vantrel_harness as h  # noqa: E402

BINARY = h.binary_from_argv()
TITLE = "Vantrel \u2014 \u672c\u5730\u56fe\u7247\u538b\u7f29"
CATALOGUE = os.path.join(h.REPO, "config", "builtin_commands.h")
FIXTURES = os.path.join(HERE, "..", "compress", "fixtures")

INVOKE = ("const done = arguments[arguments.length - 1];"
          "window.vantrel.core.invoke(arguments[0], arguments[1]).then(v => done({ok: v}), e => done({err: e}));")


def catalogue():
    """(group, command, granted) of every built-in command, from the one table the shell is built from."""
    with open(CATALOGUE, encoding="utf-8") as f:
        text = f.read()
    arrays = dict(re.findall(r"inline constexpr BuiltinCommand (k\w+)\[\] = \{(.*?)\n\};", text, re.S))
    groups = re.findall(r'\{"(\w+)", catalogue::(k\w+)\}', text)
    rows = []
    for group, array in groups:
        for kind, name in re.findall(r'(granted|known)\("(\w+)"\)', arrays[array]):
            rows.append((group, name, kind == "granted"))
    return rows


def key(group, name):
    return "shell:%s|%s" % (group, name)


def refusal(k):
    return "Command %s not allowed by ACL" % k


def x_env(env):
    return env.app_env(False)


def xdotool(env, *args):
    return subprocess.run([h.XDOTOOL] + list(args), env=x_env(env), capture_output=True, text=True,
                          timeout=20).stdout.strip()


def read_ppm(data):
    """Width, height and RGB bytes of a binary PPM (P6, maxval 255)."""
    fields, at = [], 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b"#":
            at = data.index(b"\n", at) + 1
            continue
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    assert fields[0] == b"P6" and fields[3] == b"255", fields
    return int(fields[1]), int(fields[2]), data[at + 1:]


def screen_strip(env, path, x, y, width, height):
    """Takes a screenshot of the whole screen into `path` and gives the pixels of one strip of it."""
    subprocess.run(["import", "-window", "root", path], env=x_env(env), check=True, timeout=30)
    ppm = subprocess.run(["convert", path, "-crop", "%dx%d+%d+%d" % (width, height, x, y), "+repage", "ppm:-"],
                         capture_output=True, check=True, timeout=30).stdout
    return read_ppm(ppm)


def dark_pixels(rgb):
    return sum(1 for i in range(0, len(rgb), 3) if rgb[i] + rgb[i + 1] + rgb[i + 2] < 200)


class Builtins(unittest.TestCase):
    """One start of the app for the commands that leave the page where it is."""

    @classmethod
    def setUpClass(cls):
        cls.env = h.Environment("app_builtin")
        cls.app = cls.env.app_session(BINARY)
        cls.s = cls.app.session
        cls.s.wait_for("document.readyState === 'complete'")
        cls.window = int(xdotool(cls.env, "search", "--onlyvisible", "--name", "^%s$" % TITLE).split()[0])

    @classmethod
    def tearDownClass(cls):
        cls.env.close()

    def invoke(self, command, args=None):
        return self.s.execute_async(INVOKE, command, {} if args is None else args)

    def ok(self, command, args=None):
        answer = self.invoke(command, args)
        self.assertIn("ok", answer, "%s answered %r" % (command, answer))
        return answer["ok"]

    def err(self, command, args=None):
        answer = self.invoke(command, args)
        self.assertIn("err", answer, "%s answered %r" % (command, answer))
        return answer["err"]

    def test_window_queries_answer_the_real_window(self):
        self.assertEqual(self.ok(key("window", "title")), TITLE)
        self.assertEqual(self.ok(key("window", "inner_size")), {"width": 920, "height": 680})
        geometry = xdotool(self.env, "getwindowgeometry", "--shell", str(self.window))
        fields = dict(line.split("=") for line in geometry.splitlines())
        self.assertEqual(self.ok(key("window", "inner_position")), {"x": int(fields["X"]), "y": int(fields["Y"])})
        # No window manager under Xvfb: no frame around the client area.
        self.assertEqual(self.ok(key("window", "outer_size")), {"width": 920, "height": 680})
        self.assertEqual(self.ok(key("window", "scale_factor")), 1)
        self.assertEqual(self.ok(key("window", "list")), ["main"])
        self.assertEqual(self.ok(key("window", "title"), {"label": "main"}), TITLE)
        self.assertEqual(self.err(key("window", "title"), {"label": "other"}), "window `other` not found")
        self.assertIn(self.ok(key("window", "theme")), ("light", "dark"))
        states = {name: self.ok(key("window", name)) for name in (
            "is_fullscreen", "is_minimized", "is_maximized", "is_decorated", "is_resizable", "is_maximizable",
            "is_minimizable", "is_closable", "is_visible", "is_enabled", "is_always_on_top")}
        self.assertEqual(states, {
            "is_fullscreen": False, "is_minimized": False, "is_maximized": False, "is_decorated": True,
            "is_resizable": True, "is_maximizable": True, "is_minimizable": True, "is_closable": True,
            "is_visible": True, "is_enabled": True, "is_always_on_top": False})
        self.assertIsInstance(self.ok(key("window", "is_focused")), bool)
        self.assertEqual(self.ok(key("window", "internal_toggle_maximize")), None)

        # Xvfb's one screen of 1280 x 1024.
        monitor = self.ok(key("window", "current_monitor"))
        self.assertEqual(monitor["size"], {"width": 1280, "height": 1024})
        self.assertEqual(monitor["position"], {"x": 0, "y": 0})
        self.assertEqual(monitor["scale_factor"], 1)
        self.assertEqual(self.ok(key("window", "available_monitors")), [monitor])
        self.assertIn(self.ok(key("window", "primary_monitor")), (monitor, None))
        self.assertEqual(self.ok(key("window", "monitor_from_point"), {"x": 1279, "y": 10.5}), monitor)
        self.assertIsNone(self.ok(key("window", "monitor_from_point"), {"x": 1280, "y": 10}))
        self.assertEqual(self.err(key("window", "monitor_from_point"), {"x": "1"}),
                         "invalid args `x` for command `shell:window|monitor_from_point`: "
                         "invalid type: string \"1\", expected f64")
        xdotool(self.env, "mousemove", "--sync", "123", "45")
        self.assertEqual(self.ok(key("window", "cursor_position")), {"x": 123, "y": 45})
        self.assertEqual(self.err(key("window", "activity_name")), "activity names exist only on Android")
        self.assertEqual(self.err(key("window", "scene_identifier")), "scene identifiers exist only on iOS")

    def test_application_and_web_view_queries(self):
        self.assertEqual(self.ok(key("app", "name")), "Vantrel")
        self.assertEqual(self.ok(key("app", "version")), "0.1.0")
        self.assertEqual(self.ok(key("app", "identifier")), "app.vantrel.desktop")
        self.assertEqual(self.ok(key("app", "shell_version")), "0.1.0")
        self.assertIsNone(self.ok(key("app", "bundle_kind")))
        self.assertIs(self.ok(key("app", "supports_multiple_windows")), True)
        listener = self.ok(key("app", "register_listener"), {"event": "resumed", "handler": 1})
        self.assertIsInstance(listener, int)
        self.assertIsNone(self.ok(key("app", "remove_listener"), {"event": "resumed", "id": listener}))
        self.assertEqual(self.ok(key("webview", "list")), [{"label": "main", "window_label": "main"}])
        # The web view fills the window below the menu bar, if a test installed one.
        top = self.ok(key("webview", "position"))
        self.assertEqual(top["x"], 0)
        self.assertEqual(self.ok(key("webview", "size")), {"width": 920, "height": 680 - top["y"]})
        self.assertEqual(self.err(key("webview", "size"), {"label": "nope"}), "web view `nope` not found")
        # Open and close the inspector again.
        self.assertIsNone(self.ok(key("webview", "toggle_devtools")))
        self.assertIsNone(self.ok(key("webview", "toggle_devtools")))

    def test_refused_commands_leave_the_window_as_it_was(self):
        for command, args in ((key("window", "set_title"), {"title": "changed"}),
                              (key("window", "create"), {"options": {"label": "second"}}),
                              (key("webview", "create"), {"label": "second"}),
                              (key("webview", "set_zoom"), {"value": 2.0})):
            self.assertEqual(self.invoke(command, args), {"err": refusal(command)})
        self.assertEqual(self.ok(key("window", "title")), TITLE)
        self.assertEqual(xdotool(self.env, "getwindowname", str(self.window)), TITLE)
        self.assertEqual(self.ok(key("window", "inner_size")), {"width": 920, "height": 680})
        self.assertEqual(self.ok(key("window", "list")), ["main"])
        self.assertEqual(len(self.ok(key("webview", "list"))), 1)

    def test_every_command_meets_the_tables_and_its_handler(self):
        rows = catalogue()
        self.assertEqual(len(rows), 163)
        self.assertEqual(sum(1 for r in rows if r[2]), 92)
        # These act on the window; their own tests call them.
        acting = {("webview", "toggle_devtools"), ("window", "internal_toggle_maximize")}
        for group, name, granted in rows:
            k = key(group, name)
            if (group, name) in acting:
                continue
            answer = self.invoke(k, {})
            if not granted:
                self.assertEqual(answer, {"err": refusal(k)})
            elif group == "tray":
                # Granted, but the shell registers no tray group.
                self.assertEqual(answer, {"err": "Command %s not found" % k})
            else:
                self.assertNotEqual(answer.get("err"), refusal(k))
                self.assertNotEqual(answer.get("err"), "Command %s not found" % k)
        for k in ("shell:window|nonsense", "shell:nowhere|title", "shell:", "shell:window|title "):
            self.assertEqual(self.invoke(k, {}), {"err": refusal(k)})

    def test_the_programs_commands_pass_and_unknown_names_are_not_found(self):
        with open(os.path.join(FIXTURES, "rgba8.png"), "rb") as f:
            png = list(f.read())
        answer = self.ok("compress_image", {"data": png})
        self.assertEqual((answer["width"], answer["height"]), (2, 1))
        for command in ("upload_image", "api_fetch"):
            # Missing arguments: whatever the command answers, the tables let it through.
            answer = self.invoke(command, {})
            self.assertNotEqual(answer.get("err"), refusal(command))
        for name in ("no_such_command", "Shell:window|title", "plugin:window|title"):
            self.assertEqual(self.invoke(name, {}), {"err": "Command %s not found" % name})

    def test_events_reach_page_listeners(self):
        s = self.s
        s.execute("window.heard = [];"
                  "window.heardId = window.__vantrel_callbacks__.register(e => window.heard.push(e));")
        handler = s.execute("return window.heardId")
        first = self.ok(key("event", "listen"), {"event": "picture-saved", "handler": handler})
        self.assertIsNone(self.ok(key("event", "emit"), {"event": "picture-saved", "payload": {"n": [1, 2]}}))
        self.assertIsNone(self.ok(key("event", "emit_to"), {"target": "main", "event": "picture-saved",
                                                            "payload": "to main"}))
        self.assertIsNone(self.ok(key("event", "emit_to"), {"target": "elsewhere", "event": "picture-saved",
                                                            "payload": "lost"}))
        self.assertIsNone(self.ok(key("event", "emit"), {"event": "other-event", "payload": 1}))
        s.wait_for("window.heard.length >= 2")
        time.sleep(0.3)
        self.assertEqual(s.execute("return window.heard"), [
            {"event": "picture-saved", "id": first, "payload": {"n": [1, 2]}},
            {"event": "picture-saved", "id": first, "payload": "to main"}])
        self.assertIsNone(self.ok(key("event", "unlisten"), {"event": "picture-saved", "id": first}))
        self.ok(key("event", "emit"), {"event": "picture-saved"})
        time.sleep(0.3)
        self.assertEqual(len(s.execute("return window.heard")), 2)
        self.assertEqual(self.err(key("event", "listen"), {"event": "bad name", "handler": handler}),
                         "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`, "
                         "and must not be empty")
        self.assertEqual(self.err(key("event", "listen"), {"event": "x"}),
                         "invalid args `handler` for command `shell:event|listen`: "
                         "command shell:event|listen missing required key handler")

    def test_images_live_in_the_resource_table_until_closed(self):
        rid = self.ok(key("image", "from_rgba"), {"rgba": [255, 0, 0, 255, 0, 0, 255, 128], "width": 2, "height": 1})
        self.assertEqual(self.ok(key("image", "size"), {"rid": rid}), {"width": 2, "height": 1})
        self.assertEqual(self.ok(key("image", "rgba"), {"rid": rid}), [255, 0, 0, 255, 0, 0, 255, 128])
        path = os.path.abspath(os.path.join(FIXTURES, "colour.jpg"))
        from_path = self.ok(key("image", "from_path"), {"path": path})
        self.assertEqual(self.ok(key("image", "size"), {"rid": from_path}), {"width": 16, "height": 16})
        with open(path, "rb") as f:
            from_bytes = self.ok(key("image", "from_bytes"), {"bytes": list(f.read())})
        self.assertEqual(self.ok(key("image", "rgba"), {"rid": from_bytes}), self.ok(key("image", "rgba"),
                                                                                   {"rid": from_path}))
        self.assertEqual(self.err(key("image", "from_bytes"), {"bytes": [1, 2, 3]}),
                         "decode failed: The image format could not be determined")
        self.assertEqual(self.err(key("image", "from_rgba"), {"rgba": [1, 2, 3], "width": 1, "height": 1}),
                         "RGBA data of 3 bytes does not fit a 1x1 image, which needs 4")
        for r in (rid, from_path, from_bytes):
            self.assertIsNone(self.ok(key("resources", "close"), {"rid": r}))
        self.assertEqual(self.err(key("image", "size"), {"rid": rid}), "no resource with id %d" % rid)
        self.assertEqual(self.err(key("resources", "close"), {"rid": rid}), "no resource with id %d" % rid)

    def test_paths(self):
        self.assertEqual(self.ok(key("path", "resolve_directory"), {"directory": "download"}), self.env.downloads)
        self.assertEqual(self.ok(key("path", "resolve_directory"), {"directory": "app_data", "path": "a/../b"}),
                         os.path.join(self.env.data_home, "app.vantrel.desktop", "b"))
        self.assertEqual(self.ok(key("path", "resolve_directory"), {"directory": "home"}), self.env.home)
        self.assertEqual(self.err(key("path", "resolve_directory"), {"directory": "nowhere"}),
                         "unknown directory `nowhere`")
        self.assertEqual(self.ok(key("path", "join"), {"paths": ["/a", "b", "../c"]}), "/a/c")
        self.assertEqual(self.ok(key("path", "normalize"), {"path": "/a//./b/"}), "/a/b")
        self.assertEqual(self.ok(key("path", "resolve"), {"paths": ["/x", "y"]}), "/x/y")
        self.assertEqual(self.ok(key("path", "dirname"), {"path": "/a/b.webp"}), "/a")
        self.assertEqual(self.ok(key("path", "extname"), {"path": "/a/b.webp"}), ".webp")
        self.assertEqual(self.ok(key("path", "basename"), {"path": "/a/b.webp", "ext": ".webp"}), "b")
        self.assertIs(self.ok(key("path", "is_absolute"), {"path": "a/b"}), False)
        self.assertEqual(self.err(key("path", "join"), {"paths": "a"}),
                         "invalid args `paths` for command `shell:path|join`: invalid type: string \"a\", "
                         "expected a sequence")

    def test_menu_bar_shows_and_its_items_call_the_page_back(self):
        s = self.s
        origin = self.ok(key("window", "inner_position"))
        before_path = self.env.artifact("menu-bar-before.png")
        _, _, before = screen_strip(self.env, before_path, origin["x"], origin["y"], 920, 20)

        s.execute("window.chosen = [];"
                  "window.chosenId = window.__vantrel_callbacks__.register(e => window.chosen.push(e));")
        handler = s.execute("return window.chosenId")
        save = self.ok(key("menu", "new"), {"kind": "item", "id": "save", "text": "保存全部",
                                            "accelerator": "CmdOrCtrl+Shift+K", "handler": handler})
        lossless = self.ok(key("menu", "new"), {"kind": "check", "id": "lossless", "text": "无损模式",
                                                "checked": False, "handler": handler})
        quit_item = self.ok(key("menu", "new"), {"kind": "predefined", "item": "quit"})
        file_menu = self.ok(key("menu", "new"), {"kind": "submenu", "id": "file", "text": "文件",
                                                 "items": [save["rid"], lossless["rid"]]})
        help_menu = self.ok(key("menu", "new"), {"kind": "submenu", "text": "帮助"})
        bar = self.ok(key("menu", "new"), {"kind": "menu", "items": [file_menu["rid"]]})
        self.assertIsNone(self.ok(key("menu", "append"), {"rid": bar["rid"], "items": [help_menu["rid"]]}))
        self.assertIsNone(self.ok(key("menu", "insert"), {"rid": file_menu["rid"], "items": [quit_item["rid"]],
                                                          "position": 2}))
        self.assertEqual([i["id"] for i in self.ok(key("menu", "items"), {"rid": file_menu["rid"]})],
                         ["save", "lossless", str(quit_item["rid"])])
        self.assertEqual(self.ok(key("menu", "get"), {"rid": bar["rid"], "id": "lossless"}), lossless)
        self.assertIsNone(self.ok(key("menu", "get"), {"rid": bar["rid"], "id": "missing"}))
        self.assertEqual(self.err(key("menu", "append"), {"rid": file_menu["rid"], "items": [file_menu["rid"]]}),
                         "submenu %d cannot go into %d, which lies inside it" % (file_menu["rid"], file_menu["rid"]))
        self.assertEqual(self.err(key("menu", "set_as_macos_window_menu"), {"rid": bar["rid"]}),
                         "the Window menu role exists only on macOS")
        self.assertEqual(self.err(key("menu", "set_as_macos_help_menu"), {"rid": help_menu["rid"]}),
                         "the Help menu role exists only on macOS")

        self.assertIsNone(self.ok(key("menu", "set_as_window_menu"), {"rid": bar["rid"]}))
        # The web view moves down below the bar, and the window keeps its size.
        deadline = time.monotonic() + 10
        while self.ok(key("webview", "position"))["y"] == 0 and time.monotonic() < deadline:
            time.sleep(0.1)
        top = self.ok(key("webview", "position"))
        self.assertEqual(top["x"], 0)
        self.assertGreater(top["y"], 10)
        self.assertEqual(self.ok(key("webview", "size")), {"width": 920, "height": 680 - top["y"]})
        self.assertEqual(self.ok(key("window", "inner_size")), {"width": 920, "height": 680})

        time.sleep(0.5)  # let the bar be drawn before the screenshot
        after_path = self.env.artifact("menu-bar.png")
        _, _, after = screen_strip(self.env, after_path, origin["x"], origin["y"], 920, min(top["y"], 20))
        self.assertNotEqual(before, after)
        # The bar is light with dark text; the page's top is dark.
        self.assertLess(dark_pixels(after), len(after) // 3 // 4)
        self.assertGreater(dark_pixels(after), 20)

        # Edits show on the bar at once; the item answers with its new text.
        self.assertIsNone(self.ok(key("menu", "set_text"), {"rid": save["rid"], "text": "全部保存"}))
        self.assertEqual(self.ok(key("menu", "text"), {"rid": save["rid"]}), "全部保存")
        self.assertIsNone(self.ok(key("menu", "set_checked"), {"rid": lossless["rid"], "checked": True}))
        self.assertIs(self.ok(key("menu", "is_checked"), {"rid": lossless["rid"]}), True)
        self.assertEqual(self.err(key("menu", "is_checked"), {"rid": save["rid"]}),
                         "resource %d is a menu item, which has no checked state" % save["rid"])

        # The accelerator chooses the item; the page's callback hears it.
        xdotool(self.env, "windowfocus", "--sync", str(self.window))
        xdotool(self.env, "key", "--window", str(self.window), "ctrl+shift+k")
        s.wait_for("window.chosen.length >= 1", timeout=10)
        self.assertEqual(s.execute("return window.chosen"), [{"id": "save", "rid": save["rid"]}])

        # A pop-up of the same menu opens over the window and closes with Escape.
        self.assertIsNone(self.ok(key("menu", "popup"), {"rid": file_menu["rid"], "at": {"x": 40, "y": 60}}))
        time.sleep(0.5)
        popup_path = self.env.artifact("menu-popup.png")
        _, _, popup = screen_strip(self.env, popup_path, origin["x"] + 40, origin["y"] + 60, 60, 40)
        self.assertGreater(sum(popup) / len(popup), 100, "a light menu over the dark page")
        xdotool(self.env, "key", "Escape")


class OtherOrigins(unittest.TestCase):
    """A page that the shell does not serve from the packed assets, shown in "main"."""

    @classmethod
    def setUpClass(cls):
        cls.env = h.Environment("app_builtin_remote")
        page = b"<!doctype html><meta charset=utf-8><title>loopback</title><p>served by the test"

        class Page(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                self.send_response(200)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Content-Length", str(len(page)))
                self.end_headers()
                self.wfile.write(page)

            def log_message(self, *args):
                pass

        cls.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Page)
        threading.Thread(target=cls.server.serve_forever, daemon=True).start()
        cls.url = "http://127.0.0.1:%d/page.html" % cls.server.server_address[1]

    @classmethod
    def tearDownClass(cls):
        cls.server.shutdown()
        cls.server.server_close()
        cls.env.close()

    def test_every_command_is_refused(self):
        with self.env.app_session(BINARY) as s:
            s.wait_for("document.readyState === 'complete'")
            s.navigate(self.url)
            s.wait_for("document.title === 'loopback'")
            self.assertEqual(s.execute("return typeof window.vantrel.core.invoke"), "function")
            for command, args in ((key("window", "title"), {}), (key("app", "name"), {}),
                                  (key("event", "emit"), {"event": "x"}), (key("tray", "new"), {}),
                                  ("compress_image", {"data": [1, 2]}), ("upload_image", {}), ("api_fetch", {}),
                                  ("no_such_command", {})):
                self.assertEqual(s.execute_async(INVOKE, command, args), {"err": refusal(command)})
            # Back on the packed page the same window may call them again.
            s.navigate("vantrel://localhost/index.html")
            s.wait_for("document.readyState === 'complete'")
            self.assertEqual(s.execute_async(INVOKE, key("window", "title"), {}), {"ok": TITLE})


if __name__ == "__main__":
    unittest.main(verbosity=2)
