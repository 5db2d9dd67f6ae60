"""Window-test harness: a private X server, a private session bus, a fresh
data folder, WebKitWebDriver on a free port, and a small WebDriver client.

Everything started here is torn down by the context managers, also when a
test fails; processes get a parent-death signal so that a killed test run
leaves nothing behind.

Typical use:

    with Environment("page_basic") as env:
        with env.app_session(binary) as s:
            s.wait_for("document.readyState === 'complete'")
            print(s.execute("return document.title"))
"""

import base64
import ctypes
import ctypes.util
import json
import os
import select
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request

WEBDRIVER = "/usr/bin/WebKitWebDriver"
XVFB = "/usr/bin/Xvfb"
DBUS_DAEMON = "/usr/bin/dbus-daemon"
XDOTOOL = "/usr/bin/xdotool"
MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser"
W3C_ELEMENT = "element-6066-11e4-a52e-4f735466cecf"

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


class HarnessError(Exception):
    pass


class WebDriverError(HarnessError):
    def __init__(self, status, error, message, data=None):
        super().__init__("%s (%s): %s" % (error, status, message))
        self.status = status
        self.error = error
        self.message = message
        self.data = data


def binary_from_argv(default_rel="build/vantrel"):
    """The app binary: first free argument, else $VANTREL_BINARY, else build/vantrel.

    Removes the argument from sys.argv so unittest does not see it."""
    for i, a in enumerate(sys.argv[1:], start=1):
        if not a.startswith("-") and os.path.sep in a:
            del sys.argv[i]
            return os.path.abspath(a)
    env = os.environ.get("VANTREL_BINARY")
    if env:
        return os.path.abspath(env)
    return os.path.join(REPO, default_rel)


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def _die_with_parent():
    # Runs in the child between fork and exec: SIGTERM when the test process dies.
    try:
        libc = ctypes.CDLL(None, use_errno=True)
        PR_SET_PDEATHSIG = 1
        libc.prctl(PR_SET_PDEATHSIG, signal.SIGTERM, 0, 0, 0)
    except Exception:
        pass


_live = []  # every Proc still running, for the last-resort cleanup


def _cleanup_all():
    for p in list(reversed(_live)):
        p.stop(grace=2)


def _on_term(signum, frame):
    _cleanup_all()
    raise SystemExit(128 + signum)


import atexit  # noqa: E402

atexit.register(_cleanup_all)
for _sig in (signal.SIGTERM, signal.SIGHUP):
    try:
        if signal.getsignal(_sig) in (signal.SIG_DFL, None):
            signal.signal(_sig, _on_term)
    except (ValueError, OSError):
        pass  # not the main thread


class Proc:
    """A child process in its own process group, output to a log file."""

    def __init__(self, name, argv, env=None, log_path=None, pass_fds=(), stdout=None, cwd=None):
        self.name = name
        self.argv = list(argv)
        self.log_path = log_path
        self._log = open(log_path, "wb") if log_path else subprocess.DEVNULL
        self.popen = subprocess.Popen(
            self.argv, env=env, cwd=cwd, stdin=subprocess.DEVNULL,
            stdout=stdout if stdout is not None else self._log, stderr=self._log,
            pass_fds=pass_fds, start_new_session=True, preexec_fn=_die_with_parent)
        self.pid = self.popen.pid
        _live.append(self)

    def alive(self):
        return self.popen.poll() is None

    def wait(self, timeout=None):
        try:
            return self.popen.wait(timeout)
        finally:
            if self.popen.poll() is not None:
                self._forget()

    def _forget(self):
        if self in _live:
            _live.remove(self)
        if self._log not in (None, subprocess.DEVNULL):
            try:
                self._log.close()
            except OSError:
                pass
            self._log = None

    def _signal_group(self, sig):
        try:
            os.killpg(self.pid, sig)
        except (ProcessLookupError, PermissionError):
            pass

    def stop(self, grace=5):
        """Stops the process and everything in its process group."""
        if self.popen.poll() is None:
            self._signal_group(signal.SIGTERM)
            try:
                self.popen.wait(grace)
            except subprocess.TimeoutExpired:
                self._signal_group(signal.SIGKILL)
                try:
                    self.popen.wait(5)
                except subprocess.TimeoutExpired:
                    pass
        # Helpers left in the group (web processes) go too.
        self._signal_group(signal.SIGKILL)
        self._forget()
        return self.popen.returncode

    def log_text(self):
        if not self.log_path or not os.path.exists(self.log_path):
            return ""
        with open(self.log_path, "rb") as f:
            return f.read().decode("utf-8", "replace")


def _read_line_from_fd(fd, timeout, what):
    deadline = time.monotonic() + timeout
    buf = b""
    while not buf.endswith(b"\n"):
        left = deadline - time.monotonic()
        if left <= 0:
            raise HarnessError("timed out waiting for " + what)
        ready, _, _ = select.select([fd], [], [], left)
        if not ready:
            continue
        chunk = os.read(fd, 4096)
        if not chunk:
            raise HarnessError(what + ": pipe closed before an answer")
        buf += chunk
    return buf.decode().strip()


class Xvfb:
    def __init__(self, log_path, size="1280x1024x24", timeout=20):
        r, w = os.pipe()
        try:
            self.proc = Proc("Xvfb", [XVFB, "-displayfd", str(w), "-screen", "0", size, "-nolisten", "tcp"],
                             log_path=log_path, pass_fds=(w,))
            os.close(w)
            w = None
            number = _read_line_from_fd(r, timeout, "Xvfb display number")
        finally:
            if w is not None:
                os.close(w)
            os.close(r)
        self.display = ":" + number

    def stop(self):
        self.proc.stop()


class SessionBus:
    """A private session bus, so nothing autolaunches a bus that outlives the test."""

    def __init__(self, env, log_path, timeout=20):
        r, w = os.pipe()
        try:
            self.proc = Proc("dbus-daemon", [DBUS_DAEMON, "--session", "--nofork", "--nopidfile",
                                             "--print-address=%d" % w],
                             env=env, log_path=log_path, pass_fds=(w,))
            os.close(w)
            w = None
            self.address = _read_line_from_fd(r, timeout, "session bus address")
        finally:
            if w is not None:
                os.close(w)
            os.close(r)

    def stop(self):
        self.proc.stop()


# --- WebDriver client -------------------------------------------------------


class Element:
    def __init__(self, session, element_id):
        self.session = session
        self.id = element_id

    def _p(self, suffix=""):
        return "/element/" + self.id + suffix

    def click(self):
        self.session.cmd("POST", self._p("/click"), {})

    def send_keys(self, text):
        self.session.cmd("POST", self._p("/value"), {"text": text})

    def pick_files(self, paths):
        """Chooses files in a file input, as the file dialog would."""
        self.send_keys("\n".join(os.path.abspath(p) for p in paths))

    def clear(self):
        self.session.cmd("POST", self._p("/clear"), {})

    @property
    def text(self):
        return self.session.cmd("GET", self._p("/text"))

    def attribute(self, name):
        return self.session.cmd("GET", self._p("/attribute/" + name))

    def prop(self, name):
        return self.session.cmd("GET", self._p("/property/" + name))

    def css(self, name):
        return self.session.cmd("GET", self._p("/css/" + name))

    def displayed(self):
        return self.session.cmd("GET", self._p("/displayed"))

    def enabled(self):
        return self.session.cmd("GET", self._p("/enabled"))

    def rect(self):
        return self.session.cmd("GET", self._p("/rect"))

    def find(self, css):
        v = self.session.cmd("POST", self._p("/element"), {"using": "css selector", "value": css})
        return Element(self.session, v[W3C_ELEMENT])

    def find_all(self, css):
        v = self.session.cmd("POST", self._p("/elements"), {"using": "css selector", "value": css})
        return [Element(self.session, e[W3C_ELEMENT]) for e in v]

    def screenshot(self, path):
        data = self.session.cmd("GET", self._p("/screenshot"))
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))
        return path


def _to_wire(v):
    if isinstance(v, Element):
        return {W3C_ELEMENT: v.id}
    if isinstance(v, (list, tuple)):
        return [_to_wire(x) for x in v]
    if isinstance(v, dict):
        return {k: _to_wire(x) for k, x in v.items()}
    return v


class Session:
    def __init__(self, base, session_id, capabilities, http_timeout=120):
        self.base = base
        self.id = session_id
        self.capabilities = capabilities
        self.http_timeout = http_timeout

    def _from_wire(self, v):
        if isinstance(v, dict):
            if len(v) == 1 and W3C_ELEMENT in v:
                return Element(self, v[W3C_ELEMENT])
            return {k: self._from_wire(x) for k, x in v.items()}
        if isinstance(v, list):
            return [self._from_wire(x) for x in v]
        return v

    def cmd(self, method, path, body=None, timeout=None):
        return http_json(method, self.base + "/session/" + self.id + path, body,
                         timeout or self.http_timeout)

    # Scripts run as the body of a function; `arguments` holds the arguments.
    def execute(self, script, *args):
        return self._from_wire(self.cmd("POST", "/execute/sync", {"script": script, "args": _to_wire(list(args))}))

    def execute_async(self, script, *args):
        """The script's last argument is the callback to call with the result."""
        return self._from_wire(self.cmd("POST", "/execute/async", {"script": script, "args": _to_wire(list(args))}))

    def set_timeouts(self, script_ms=None, page_load_ms=None, implicit_ms=None):
        t = {}
        if script_ms is not None:
            t["script"] = script_ms
        if page_load_ms is not None:
            t["pageLoad"] = page_load_ms
        if implicit_ms is not None:
            t["implicit"] = implicit_ms
        self.cmd("POST", "/timeouts", t)

    def wait_for(self, js_condition, timeout=20, interval=0.05, what=None):
        """Polls a script expression until it is truthy; returns its value."""
        deadline = time.monotonic() + timeout
        last_err = None
        while True:
            try:
                v = self.execute("return (" + js_condition + ");")
                if v:
                    return v
            except WebDriverError as e:
                last_err = e
            if time.monotonic() > deadline:
                raise HarnessError("timed out waiting for %s%s" % (
                    what or js_condition, " (last error: %s)" % last_err if last_err else ""))
            time.sleep(interval)

    def find(self, css):
        v = self.cmd("POST", "/element", {"using": "css selector", "value": css})
        return Element(self, v[W3C_ELEMENT])

    def find_all(self, css):
        v = self.cmd("POST", "/elements", {"using": "css selector", "value": css})
        return [Element(self, e[W3C_ELEMENT]) for e in v]

    def by_id(self, element_id):
        return self.find("#" + element_id)

    def navigate(self, url):
        self.cmd("POST", "/url", {"url": url})

    @property
    def url(self):
        return self.cmd("GET", "/url")

    @property
    def title(self):
        return self.cmd("GET", "/title")

    def refresh(self):
        self.cmd("POST", "/refresh", {})

    # User prompts (alert / confirm / prompt).
    def alert_text(self):
        return self.cmd("GET", "/alert/text")

    def accept_alert(self):
        self.cmd("POST", "/alert/accept", {})

    def dismiss_alert(self):
        self.cmd("POST", "/alert/dismiss", {})

    def wait_alert(self, timeout=10):
        deadline = time.monotonic() + timeout
        while True:
            try:
                return self.alert_text()
            except WebDriverError as e:
                if e.error != "no such alert" or time.monotonic() > deadline:
                    raise
            time.sleep(0.05)

    def screenshot(self, path, timeout=30):
        data = self.cmd("GET", "/screenshot", timeout=timeout)
        os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))
        return path

    def window_rect(self):
        return self.cmd("GET", "/window/rect")

    def set_window_rect(self, x=None, y=None, width=None, height=None):
        body = {k: v for k, v in (("x", x), ("y", y), ("width", width), ("height", height)) if v is not None}
        return self.cmd("POST", "/window", body)

    def window_handles(self):
        return self.cmd("GET", "/window/handles")

    def close_window(self):
        return self.cmd("DELETE", "/window")

    def switch_to_window(self, handle):
        self.cmd("POST", "/window", {"handle": handle})

    def window_handle(self):
        return self.cmd("GET", "/window")

    def delete(self):
        try:
            http_json("DELETE", self.base + "/session/" + self.id, None, 30)
        except (HarnessError, OSError):
            pass


# The page's invoke key, read from a call on its way through the bridge.
_CAPTURE_KEY = """
const done = arguments[arguments.length - 1];
const real = window.__vantrel_native__;
let key = null;
window.__vantrel_native__ = function (k) { key = k; return real.apply(this, arguments); };
window.vantrel.core.invoke('no_such_command', {}).catch(() => {}).then(() => {
  window.__vantrel_native__ = real; done(key); });
"""


def invoke_key(session):
    """The invoke key of the window that `session` drives."""
    return session.execute_async(_CAPTURE_KEY)


def http_json(method, url, body=None, timeout=60):
    data = None if body is None else json.dumps(body).encode()
    req = urllib.request.Request(url, data=data, method=method)
    if data is not None:
        req.add_header("Content-Type", "application/json; charset=utf-8")
    try:
        with urllib.request.urlopen(req, timeout=timeout) as r:
            payload = r.read()
    except urllib.error.HTTPError as e:
        payload = e.read()
        try:
            v = json.loads(payload.decode("utf-8"))["value"]
            raise WebDriverError(e.code, v.get("error"), v.get("message"), v.get("data")) from None
        except (ValueError, KeyError, TypeError, AttributeError):
            raise WebDriverError(e.code, "http error", payload.decode("utf-8", "replace")) from None
    except (urllib.error.URLError, socket.timeout, ConnectionError) as e:
        raise HarnessError("%s %s failed: %s" % (method, url, e)) from None
    if not payload:
        return None
    return json.loads(payload.decode("utf-8")).get("value")


class Driver:
    """WebKitWebDriver on a free port."""

    def __init__(self, env, log_path, timeout=30):
        self.port = free_port()
        self.base = "http://127.0.0.1:%d" % self.port
        self.proc = Proc("WebKitWebDriver", [WEBDRIVER, "--port=%d" % self.port], env=env, log_path=log_path)
        deadline = time.monotonic() + timeout
        while True:
            if not self.proc.alive():
                raise HarnessError("WebKitWebDriver exited: " + self.proc.log_text()[-2000:])
            try:
                st = http_json("GET", self.base + "/status", None, 5)
                if st and st.get("ready", True):
                    break
            except HarnessError:
                pass
            if time.monotonic() > deadline:
                raise HarnessError("WebKitWebDriver did not answer on port %d" % self.port)
            time.sleep(0.1)
        self.sessions = []

    def new_session(self, binary, args=(), timeout=90, extra_caps=None):
        opts = {"binary": os.path.abspath(binary), "args": list(args)}
        caps = {"webkitgtk:browserOptions": opts}
        if extra_caps:
            caps.update(extra_caps)
        v = http_json("POST", self.base + "/session", {"capabilities": {"alwaysMatch": caps}}, timeout)
        s = Session(self.base, v["sessionId"], v.get("capabilities", {}))
        self.sessions.append(s)
        return s

    def stop(self):
        for s in self.sessions:
            s.delete()
        self.sessions = []
        self.proc.stop()


# --- closing windows politely -------------------------------------------------


class _XClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class _XEvent(ctypes.Union):
    _fields_ = [("xclient", _XClientMessage), ("pad", ctypes.c_long * 24)]


def send_wm_delete(display, window_id):
    """Asks a window to close, as a window manager's close button does (WM_DELETE_WINDOW)."""
    x = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(_XEvent)]
    x.XFlush.argtypes = [ctypes.c_void_p]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    d = x.XOpenDisplay(display.encode())
    if not d:
        raise HarnessError("cannot open display " + display)
    try:
        ev = _XEvent()
        ev.xclient.type = 33  # ClientMessage
        ev.xclient.window = window_id
        ev.xclient.message_type = x.XInternAtom(d, b"WM_PROTOCOLS", 0)
        ev.xclient.format = 32
        ev.xclient.data[0] = x.XInternAtom(d, b"WM_DELETE_WINDOW", 0)
        ev.xclient.data[1] = 0  # CurrentTime
        x.XSendEvent(d, window_id, 0, 0, ctypes.byref(ev))
        x.XFlush(d)
    finally:
        x.XCloseDisplay(d)


# --- the environment ----------------------------------------------------------


class PlainRun:
    """The app run without WebDriver; stderr kept in a file."""

    def __init__(self, env, binary, args, log_dir, name):
        self.env = env
        self.stderr_path = os.path.join(log_dir, name + ".stderr.txt")
        self.stdout_path = os.path.join(log_dir, name + ".stdout.txt")
        self._out = open(self.stdout_path, "wb")
        self.proc = Proc(name, [binary] + list(args), env=env.app_env(), log_path=self.stderr_path,
                         stdout=self._out)

    @property
    def pid(self):
        return self.proc.pid

    def windows(self, timeout=20, visible_only=True):
        """X window ids of the app's top-level windows, waiting until there is one."""
        deadline = time.monotonic() + timeout
        while True:
            argv = [XDOTOOL, "search", "--pid", str(self.pid)]
            if visible_only:
                argv.insert(2, "--onlyvisible")
            r = subprocess.run(argv, env=self.env.app_env(), capture_output=True, text=True, timeout=10)
            ids = [int(x) for x in r.stdout.split()]
            if ids:
                return ids
            if not self.proc.alive():
                raise HarnessError("app exited before showing a window: " + self.stderr()[-2000:])
            if time.monotonic() > deadline:
                raise HarnessError("no window of pid %d appeared" % self.pid)
            time.sleep(0.1)

    def window_name(self, window_id):
        r = subprocess.run([XDOTOOL, "getwindowname", str(window_id)], env=self.env.app_env(),
                           capture_output=True, text=True, timeout=10)
        return r.stdout.rstrip("\n")

    def window_geometry(self, window_id):
        r = subprocess.run([XDOTOOL, "getwindowgeometry", "--shell", str(window_id)], env=self.env.app_env(),
                           capture_output=True, text=True, timeout=10)
        out = {}
        for line in r.stdout.splitlines():
            k, _, v = line.partition("=")
            if v.isdigit():
                out[k] = int(v)
        return out

    def close(self, timeout=20):
        """Closes every window of the app politely and returns its exit code."""
        for w in self.windows(timeout=timeout):
            send_wm_delete(self.env.display, w)
        return self.wait(timeout)

    def wait(self, timeout=30):
        try:
            rc = self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise HarnessError("app did not exit within %ss" % timeout)
        self.proc.stop()
        self._out.close()
        return rc

    def stop(self):
        rc = self.proc.stop()
        if not self._out.closed:
            self._out.close()
        return rc

    def stderr(self):
        with open(self.stderr_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def stdout(self):
        with open(self.stdout_path, "rb") as f:
            return f.read().decode("utf-8", "replace")


class DrivenRun(PlainRun):
    """The app started by the test itself, with WebKitWebDriver attached to
    it: a new session can be made at any time, also after the driver let go
    of an earlier one (it does when the page's web process dies)."""

    def __init__(self, env, binary, args, log_dir, name):
        self.inspector_port = free_port()
        env.extra_env["WEBKIT_INSPECTOR_SERVER"] = "127.0.0.1:%d" % self.inspector_port
        try:
            super().__init__(env, binary, args, log_dir, name)
        finally:
            del env.extra_env["WEBKIT_INSPECTOR_SERVER"]
        self.driver_port = free_port()
        self.base = "http://127.0.0.1:%d" % self.driver_port
        self.driver = Proc("WebKitWebDriver", [WEBDRIVER, "--port=%d" % self.driver_port,
                                               "--target=127.0.0.1:%d" % self.inspector_port,
                                               "--replace-on-new-session"],
                           env=env.app_env(), log_path=os.path.join(log_dir, name + ".driver.txt"))

    def session(self, timeout=60):
        """A new WebDriver session on the running app's window."""
        deadline = time.monotonic() + timeout
        while True:
            try:
                v = http_json("POST", self.base + "/session", {"capabilities": {"alwaysMatch": {}}}, timeout)
                return Session(self.base, v["sessionId"], v.get("capabilities", {}))
            except HarnessError:
                if time.monotonic() > deadline or not self.proc.alive():
                    raise
                time.sleep(0.2)

    def stop(self):
        self.driver.stop()
        return super().stop()


class AppSession:
    """One WebKitWebDriver with one session driving one app start."""

    def __init__(self, env, binary, args, name, timeout):
        self.env = env
        self.log_path = os.path.join(env.log_dir, name + ".driver-and-app.txt")
        self.driver = Driver(env.app_env(), self.log_path)
        try:
            self.session = self.driver.new_session(binary, args, timeout=timeout)
        except Exception:
            self.driver.stop()
            raise

    def __enter__(self):
        return self.session

    def __exit__(self, *exc):
        self.stop()
        return False

    def stop(self):
        self.driver.stop()

    def log_text(self):
        return self.driver.proc.log_text()

    def app_pids(self):
        """Pids of the processes the driver started (the app)."""
        return children_of(self.driver.proc.pid)

    def close_window_and_wait(self, timeout=30):
        """Closes the window through WebDriver and waits until the app has exited.

        A normal exit lets the web view write its storage to disk."""
        pids = self.app_pids()
        try:
            self.session.close_window()
        except WebDriverError:
            pass
        deadline = time.monotonic() + timeout
        while any(pid_alive(p) for p in pids):
            if time.monotonic() > deadline:
                raise HarnessError("app did not exit after its window was closed")
            time.sleep(0.1)


def children_of(pid):
    out = []
    for d in os.listdir("/proc"):
        if not d.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % d) as f:
                stat = f.read()
        except OSError:
            continue
        fields = stat[stat.rfind(")") + 2:].split()
        if len(fields) > 1 and int(fields[1]) == pid:
            out.append(int(d))
    return out


def process_name(pid):
    """The kernel's short name of a process ("" once it is gone)."""
    try:
        with open("/proc/%d/comm" % pid) as f:
            return f.read().strip()
    except OSError:
        return ""


def web_process_of(app):
    """The app's one WebKit web process, also when WebKit's sandbox puts it
    below a bubblewrap process or two."""
    found, todo = [], children_of(app)
    while todo:
        pid = todo.pop()
        name = process_name(pid)
        if name == "WebKitWebProces":
            found.append(pid)
        elif name == "bwrap":
            todo.extend(children_of(pid))
    if len(found) != 1:
        raise HarnessError("expected one web process below %d, found %s among %s"
                           % (app, found, [process_name(p) for p in children_of(app)]))
    return found[0]


def status_mb(pid, field):
    """A field of /proc/<pid>/status in kB (VmRSS, VmHWM), as MiB."""
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1]) / 1024.0
    raise HarnessError("no %s for %d" % (field, pid))


def reset_peak(pid):
    """Sets the process's peak (VmHWM) back to its present resident size."""
    with open("/proc/%d/clear_refs" % pid, "w") as f:
        f.write("5")


def pid_alive(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            stat = f.read()
    except OSError:
        return False
    return stat[stat.rfind(")") + 2:].split()[0] != "Z"


class Environment:
    """X server, session bus and data folder shared by the app starts of one test.

    `data_home` is XDG_DATA_HOME of every start, so a second start sees the
    storage of the first."""

    def __init__(self, name="test", artifacts=None, keep_temp=False, extra_env=None):
        self.name = name
        self.extra_env = dict(extra_env or {})
        self.tmp = tempfile.mkdtemp(prefix="vantrel-" + name + "-")
        self.keep_temp = keep_temp
        self.artifacts = artifacts or os.environ.get("VANTREL_ARTIFACTS") or os.path.join(REPO, "tests", "artifacts")
        self.artifacts = os.path.join(self.artifacts, name)
        os.makedirs(self.artifacts, exist_ok=True)
        self.log_dir = self.artifacts
        self.home = os.path.join(self.tmp, "home")
        self.data_home = os.path.join(self.tmp, "data")
        self.config_home = os.path.join(self.tmp, "config")
        self.cache_home = os.path.join(self.tmp, "cache")
        self.runtime_dir = os.path.join(self.tmp, "runtime")
        self.downloads = os.path.join(self.home, "Downloads")
        for d in (self.home, self.data_home, self.config_home, self.cache_home, self.runtime_dir, self.downloads):
            os.makedirs(d, exist_ok=True)
        os.chmod(self.runtime_dir, 0o700)
        # Downloads land in a folder of the test.
        with open(os.path.join(self.config_home, "user-dirs.dirs"), "w") as f:
            f.write('XDG_DOWNLOAD_DIR="%s"\n' % self.downloads)
        self.xvfb = None
        self.bus = None
        self._runs = []
        self._sessions = []
        self._count = 0
        try:
            self.xvfb = Xvfb(os.path.join(self.log_dir, "xvfb.txt"))
            self.display = self.xvfb.display
            self.bus = SessionBus(self._base_env(), os.path.join(self.log_dir, "dbus.txt"))
        except Exception:
            self.close()
            raise

    def _base_env(self):
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("DBUS_", "WAYLAND_", "XDG_", "GDK_", "GTK_", "WEBKIT_", "VANTREL_"))}
        env.update({
            "HOME": self.home,
            "XDG_DATA_HOME": self.data_home,
            "XDG_CONFIG_HOME": self.config_home,
            "XDG_CACHE_HOME": self.cache_home,
            "XDG_RUNTIME_DIR": self.runtime_dir,
            "NO_AT_BRIDGE": "1",
            "GDK_BACKEND": "x11",
            "LANG": "C.UTF-8",
            "LC_ALL": "C.UTF-8",
        })
        if self.xvfb:
            env["DISPLAY"] = self.display
        env.pop("WAYLAND_DISPLAY", None)
        return env

    def app_env(self, automation=True):
        env = self._base_env()
        env["DBUS_SESSION_BUS_ADDRESS"] = self.bus.address
        # No GPU under Xvfb: Mesa draws in software. Compositing stays on: with
        # it off, WebDriver screenshots wait for a frame that never comes.
        env["LIBGL_ALWAYS_SOFTWARE"] = "1"
        if automation:
            env["VANTREL_WEBVIEW_AUTOMATION"] = "true"
        env.update(self.extra_env)
        return env

    def _next_name(self, kind):
        self._count += 1
        return "%s-%d" % (kind, self._count)

    def app_session(self, binary, args=(), timeout=90):
        s = AppSession(self, binary, args, self._next_name("app"), timeout)
        self._sessions.append(s)
        return s

    def run_plain(self, binary, args=()):
        r = PlainRun(self, binary, args, self.log_dir, self._next_name("plain"))
        self._runs.append(r)
        return r

    def run_driven(self, binary, args=()):
        r = DrivenRun(self, binary, args, self.log_dir, self._next_name("driven"))
        self._runs.append(r)
        return r

    def artifact(self, filename):
        return os.path.join(self.artifacts, filename)

    def close(self):
        for s in self._sessions:
            try:
                s.stop()
            except Exception:
                pass
        for r in self._runs:
            try:
                r.stop()
            except Exception:
                pass
        if self.bus:
            self.bus.stop()
        if self.xvfb:
            self.xvfb.stop()
        if not self.keep_temp:
            shutil.rmtree(self.tmp, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False
