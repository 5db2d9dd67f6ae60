"""Many calls waiting at once: a page that fires thousands of invokes in one
go gets every answer, stays alive, and neither process holds a file
descriptor for each waiting call."""

import os
import resource
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness"))
import vantrel_harness as h  # noqa: E402

BINARY = h.binary_from_argv()

# Fires `count` calls of `size` bytes without waiting between them; gives how
# many were rejected with the decoder's text once all have settled.
FLOOD = """
const done = arguments[arguments.length - 1];
const [count, size] = [arguments[0], arguments[1]];
const calls = [];
for (let i = 0; i < count; i++)
  calls.push(window.vantrel.core.invoke('compress_image', {data: new Uint8Array(size), quality: 50})
    .then(() => 'answered', e => e));
Promise.all(calls).then(all => done(all.filter(e => e === 'decode failed: The image format could not be determined').length));
"""

# The same while the app is busy with a lossless encode of a picture of noise,
# so that the calls wait in WebKit's queues, not in the app's own.
FLOOD_WHILE_BUSY = """
const done = arguments[arguments.length - 1];
const [count, size] = [arguments[0], arguments[1]];
const c = document.createElement('canvas'); c.width = 1500; c.height = 1500;
const g = c.getContext('2d');
const noise = g.createImageData(c.width, c.height);
for (let at = 0; at < noise.data.length; at += 65536) crypto.getRandomValues(noise.data.subarray(at, at + 65536));
g.putImageData(noise, 0, 0);
c.toBlob(b => b.arrayBuffer().then(buffer => {
  const calls = [window.vantrel.core.invoke('compress_image', {data: new Uint8Array(buffer), lossless: true})
    .then(() => 'busy', e => e)];
  for (let i = 0; i < count; i++)
    calls.push(window.vantrel.core.invoke('compress_image', {data: new Uint8Array(size), quality: 50})
      .then(() => 'answered', e => e));
  Promise.all(calls).then(all => done([all[0],
    all.filter(e => e === 'decode failed: The image format could not be determined').length]));
}), 'image/png');
"""


def open_files_limit(pid):
    """The soft and hard limits on open files of a process."""
    with open("/proc/%d/limits" % pid) as f:
        for line in f:
            if line.startswith("Max open files"):
                soft, hard = line.split()[3:5]
                return soft, hard
    raise h.HarnessError("no open-files limit for %d" % pid)


def open_files(pid):
    return len(os.listdir("/proc/%d/fd" % pid))


class FdWatch:
    """The highest descriptor count of each process while it runs."""

    def __init__(self, pids):
        self.pids = pids
        self.peak = {p: open_files(p) for p in pids}
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def _run(self):
        while not self._stop.is_set():
            for p in self.pids:
                self.peak[p] = max(self.peak[p], open_files(p))
            time.sleep(0.01)

    def stop(self):
        self._stop.set()
        self._thread.join()
        return self.peak


class PendingCalls(unittest.TestCase):
    def setUp(self):
        # A low soft limit, as a desktop session often gives: the app raises
        # its own to the hard limit.
        self.limits = resource.getrlimit(resource.RLIMIT_NOFILE)
        resource.setrlimit(resource.RLIMIT_NOFILE, (min(1024, self.limits[1]), self.limits[1]))

    def tearDown(self):
        resource.setrlimit(resource.RLIMIT_NOFILE, self.limits)

    def test_a_flood_of_calls_settles_without_a_descriptor_per_call(self):
        with h.Environment("app_bridge_pending") as env, env.app_session(BINARY) as s:
            s.wait_for("document.readyState === 'complete'")
            s.set_timeouts(script_ms=300000)
            app = env._sessions[0].app_pids()[0]
            web = h.web_process_of(app)
            hard = "unlimited" if self.limits[1] == resource.RLIM_INFINITY else str(self.limits[1])
            for pid in (app, web):
                self.assertEqual(open_files_limit(pid), (hard, hard))
            # The first calls open what the bridge keeps for good.
            self.assertEqual(s.execute_async(FLOOD, 10, 16), 10)
            # Bodies up to 256 KiB travel inside their message, longer ones in
            # a memory file, which is closed as soon as the call arrives.
            for count, size in ((5000, 4096), (300, 200 * 1024), (1000, 300 * 1024)):
                with self.subTest(count=count, size=size):
                    before = {p: open_files(p) for p in (app, web)}
                    watch = FdWatch([app, web])
                    settled = s.execute_async(FLOOD, count, size)
                    peak = watch.stop()
                    self.assertEqual(settled, count)
                    for pid, name in ((app, "app"), (web, "web process")):
                        self.assertLess(peak[pid] - before[pid], 32,
                                        "%s: %d descriptors before, %d at the peak" % (name, before[pid], peak[pid]))
            with self.subTest(while_busy=True):
                before = {p: open_files(p) for p in (app, web)}
                watch = FdWatch([app, web])
                answers = s.execute_async(FLOOD_WHILE_BUSY, 300, 300 * 1024)
                peak = watch.stop()
                self.assertEqual(answers, ["busy", 300])
                for pid, name in ((app, "app"), (web, "web process")):
                    self.assertLess(peak[pid] - before[pid], 32,
                                    "%s: %d descriptors before, %d at the peak" % (name, before[pid], peak[pid]))
            # The page is alive and the bridge still answers.
            self.assertEqual(s.execute_async(FLOOD, 1, 4), 1)


if __name__ == "__main__":
    unittest.main(verbosity=2)
