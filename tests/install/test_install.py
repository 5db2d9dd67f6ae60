"""The DESTDIR-staged tree that a package ships (tests/install stages it):
its files and nothing else, the menu entry and the metainfo naming what is
installed beside them, and the staged program finding its extension and
opening its page. The validators run as tests of their own.

Usage: test_install.py STAGED_PREFIX   (the stage's /usr)"""

import configparser
import os
import sys
import unittest
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness"))
import vantrel_harness as h  # noqa: E402

ROOT = os.path.abspath(sys.argv.pop(1))
APP_ID = os.environ["VANTREL_APP_ID"]
LIBDIR = os.environ["VANTREL_INSTALL_LIBDIR"]
ICON_SIZES = (16, 24, 32, 48, 64, 128, 256, 512)
DESKTOP = os.path.join(ROOT, "share", "applications", APP_ID + ".desktop")
METAINFO = os.path.join(ROOT, "share", "metainfo", APP_ID + ".metainfo.xml")
PROGRAM = os.path.join(ROOT, "bin", "vantrel")

INVOKE = """
const done = arguments[arguments.length - 1];
window.vantrel.core.invoke('compress_image', {data: new Uint8Array([1, 2, 3])}).then(v => done({ok: v}),
  e => done({err: e}));
"""


class StagedTree(unittest.TestCase):
    def test_holds_what_a_package_ships_and_nothing_else(self):
        found = set()
        for dirpath, _, files in os.walk(ROOT):
            found.update(os.path.relpath(os.path.join(dirpath, f), ROOT) for f in files)
        expected = {"bin/vantrel", LIBDIR + "/vantrel/web-extensions/vantrel-bridge.so",
                    "share/applications/" + APP_ID + ".desktop", "share/metainfo/" + APP_ID + ".metainfo.xml",
                    "share/man/man1/vantrel.1"}
        expected |= {"share/icons/hicolor/%dx%d/apps/vantrel.png" % (n, n) for n in ICON_SIZES}
        self.assertEqual(found, expected)
        self.assertTrue(os.access(PROGRAM, os.X_OK))

    def test_menu_entry_names_the_installed_program_and_icon(self):
        entry = configparser.ConfigParser(interpolation=None)
        entry.optionxform = str
        entry.read(DESKTOP, encoding="utf-8")
        group = entry["Desktop Entry"]
        self.assertEqual(os.path.join(ROOT, "bin", group["Exec"]), PROGRAM)
        self.assertTrue(os.path.exists(
            os.path.join(ROOT, "share", "icons", "hicolor", "48x48", "apps", group["Icon"] + ".png")))
        # English by default, Chinese for zh_CN.
        for key in ("GenericName", "Comment"):
            self.assertTrue(group[key].isascii(), key)
            self.assertFalse(group[key + "[zh_CN]"].isascii(), key)

    def test_metainfo_names_the_installed_entry_and_program(self):
        component = ET.parse(METAINFO).getroot()
        self.assertEqual(component.findtext("launchable"), os.path.basename(DESKTOP))
        self.assertEqual(os.path.join(ROOT, "bin", component.findtext("provides/binary")), PROGRAM)
        lang = "{http://www.w3.org/XML/1998/namespace}lang"
        self.assertEqual([e.get(lang) for e in component.findall("summary")], [None, "zh_CN"])


class StagedProgram(unittest.TestCase):
    def test_finds_its_extension_and_opens_its_page(self):
        with h.Environment("install_tree") as env:
            with env.app_session(PROGRAM) as s:
                s.wait_for("document.readyState === 'complete'")
                self.assertEqual(s.execute_async(INVOKE),
                                 {"err": "decode failed: The image format could not be determined"})


if __name__ == "__main__":
    unittest.main(verbosity=2)
