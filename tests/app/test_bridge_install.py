"""Where the program finds the web-process half of its command bridge: beside
the binary in the build tree, in the installed tree made by the install
rules, and nowhere else; without it start-up fails with exit code 101."""

import os
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness"))
import vantrel_harness as h  # noqa: E402

BINARY = h.binary_from_argv()
BUILD = os.path.dirname(BINARY)
CMAKE = shutil.which("cmake") or "/usr/bin/cmake"

INVOKE = """
const done = arguments[arguments.length - 1];
window.vantrel.core.invoke('compress_image', {data: new Uint8Array([1, 2, 3])}).then(v => done({ok: v}),
  e => done({err: e}));
"""


class ExtensionPlace(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.env = h.Environment("app_bridge_install")

    @classmethod
    def tearDownClass(cls):
        cls.env.close()

    def test_installed_tree_finds_its_extension(self):
        prefix = os.path.join(self.env.tmp, "prefix")
        subprocess.run([CMAKE, "--install", BUILD, "--prefix", prefix], check=True, capture_output=True, timeout=120)
        installed = os.path.join(prefix, "bin", "vantrel")
        self.assertTrue(os.access(installed, os.X_OK))
        with self.env.app_session(installed) as s:
            s.wait_for("document.readyState === 'complete'")
            self.assertEqual(s.execute_async(INVOKE), {"err": "decode failed: The image format could not be determined"})

    def test_without_the_extension_start_up_fails_with_101(self):
        alone = os.path.join(self.env.tmp, "alone")
        os.makedirs(alone)
        binary = shutil.copy2(BINARY, os.path.join(alone, "vantrel"))
        p = subprocess.run([binary], env=self.env.app_env(automation=False), capture_output=True, text=True,
                           timeout=60)
        self.assertEqual(p.returncode, 101, p.stderr)
        self.assertIn("error while running the application: the command bridge's web-process extension "
                      "vantrel-bridge.so was not found; looked in " + os.path.join(alone, "web-extensions"), p.stderr)


if __name__ == "__main__":
    unittest.main(verbosity=2)
