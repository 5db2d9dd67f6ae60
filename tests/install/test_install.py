"""The install rules as a Debian package uses them: `cmake --install` with
DESTDIR into a staging folder. The staged tree holds what a package ships and
nothing else, its menu entry, metainfo and manual page pass the checks a
packager runs, and the staged program finds its extension and opens its page."""

import configparser
import os
import subprocess
import sys
import unittest
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness"))
import vantrel_harness as h  # noqa: E402

BINARY = h.binary_from_argv()
BUILD = os.path.dirname(BINARY)
APP_ID = os.environ["VANTREL_APP_ID"]
LIBDIR = os.environ["VANTREL_INSTALL_LIBDIR"]
APPSTREAMCLI = os.environ["VANTREL_APPSTREAMCLI"]
DESKTOP_FILE_VALIDATE = os.environ["VANTREL_DESKTOP_FILE_VALIDATE"]
GROFF = os.environ["VANTREL_GROFF"]
MANDOC = os.environ["VANTREL_MANDOC"]
PREFIX = "/usr"
ICON_SIZES = (16, 24, 32, 48, 64, 128, 256, 512)

INVOKE = """
const done = arguments[arguments.length - 1];
window.vantrel.core.invoke('compress_image', {data: new Uint8Array([1, 2, 3])}).then(v => done({ok: v}),
  e => done({err: e}));
"""


def run(argv, **kw):
    return subprocess.run(argv, capture_output=True, text=True, timeout=120, **kw)


class StagedInstall(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.env = h.Environment("install_tree")
        cls.stage = os.path.join(cls.env.tmp, "stage")
        p = run(["cmake", "--install", BUILD, "--prefix", PREFIX], env=dict(os.environ, DESTDIR=cls.stage))
        if p.returncode != 0:
            cls.env.close()
            raise AssertionError("cmake --install failed:\n" + p.stdout + p.stderr)
        cls.root = cls.stage + PREFIX
        cls.desktop = os.path.join(cls.root, "share", "applications", APP_ID + ".desktop")
        cls.metainfo = os.path.join(cls.root, "share", "metainfo", APP_ID + ".metainfo.xml")
        cls.manpage = os.path.join(cls.root, "share", "man", "man1", "vantrel.1")

    @classmethod
    def tearDownClass(cls):
        cls.env.close()

    def test_tree_holds_what_a_package_ships_and_nothing_else(self):
        found = set()
        for dirpath, _, files in os.walk(self.stage):
            found.update(os.path.relpath(os.path.join(dirpath, f), self.root) for f in files)
        expected = {"bin/vantrel", LIBDIR + "/vantrel/web-extensions/vantrel-bridge.so",
                    "share/applications/" + APP_ID + ".desktop", "share/metainfo/" + APP_ID + ".metainfo.xml",
                    "share/man/man1/vantrel.1"}
        expected |= {"share/icons/hicolor/%dx%d/apps/vantrel.png" % (n, n) for n in ICON_SIZES}
        self.assertEqual(found, expected)
        self.assertTrue(os.access(os.path.join(self.root, "bin", "vantrel"), os.X_OK))

    def test_menu_entry_is_valid_and_names_the_installed_program_and_icon(self):
        p = run([DESKTOP_FILE_VALIDATE, self.desktop])
        self.assertEqual((p.returncode, p.stdout + p.stderr), (0, ""))
        entry = configparser.ConfigParser(interpolation=None)
        entry.optionxform = str
        entry.read(self.desktop, encoding="utf-8")
        group = entry["Desktop Entry"]
        self.assertTrue(os.access(os.path.join(self.root, "bin", group["Exec"]), os.X_OK))
        self.assertTrue(os.path.exists(
            os.path.join(self.root, "share", "icons", "hicolor", "48x48", "apps", group["Icon"] + ".png")))
        # English by default, Chinese for zh_CN.
        for key in ("GenericName", "Comment"):
            self.assertTrue(group[key].isascii(), key)
            self.assertFalse(group[key + "[zh_CN]"].isascii(), key)

    def test_metainfo_is_valid_alone_and_within_the_tree(self):
        for command in ("validate", "validate-tree"):
            target = self.metainfo if command == "validate" else self.root
            p = run([APPSTREAMCLI, command, "--pedantic", "--no-net", "--strict", target])
            self.assertEqual(p.returncode, 0, command + ":\n" + p.stdout + p.stderr)
        component = ET.parse(self.metainfo).getroot()
        self.assertEqual(component.findtext("launchable"), os.path.basename(self.desktop))
        self.assertTrue(os.access(os.path.join(self.root, "bin", component.findtext("provides/binary")), os.X_OK))
        lang = "{http://www.w3.org/XML/1998/namespace}lang"
        self.assertEqual([e.get(lang) for e in component.findall("summary")], [None, "zh_CN"])

    def test_manual_page_formats_without_a_warning(self):
        p = run([GROFF, "-ww", "-z", "-man", self.manpage])
        self.assertEqual((p.returncode, p.stderr), (0, ""))
        p = run([MANDOC, "-T", "lint", "-W", "warning", self.manpage])
        self.assertEqual((p.returncode, p.stdout + p.stderr), (0, ""))

    def test_staged_program_finds_its_extension(self):
        with self.env.app_session(os.path.join(self.root, "bin", "vantrel")) as s:
            s.wait_for("document.readyState === 'complete'")
            self.assertEqual(s.execute_async(INVOKE), {"err": "decode failed: The image format could not be determined"})


if __name__ == "__main__":
    unittest.main(verbosity=2)
