"""Shared helpers of the end-to-end suites of the trawlfeed program.

The suites, one file for each subject, run the real program, as built, in
fresh temporary folders and compare the exact bytes it writes to standard
output and standard error, and its exit status. Console lines end as the
program's system ends them (EOL: LF, or CR LF for the .exe), and Lines()
builds them so. The Windows build runs the same cases through a runner
(wine), in the build's own Wine prefix (WinePrefix).

  e2e_lists.py    the two lists, the console and its keys
  e2e_feeds.py    search passes and their requests, the connect-to setting
  e2e_report.py   the report across runs, hostile markup, failures, viewer
  e2e_faults.py   network and file faults, crashes, the report in a browser
  e2e_https.py    redirects to https, its certificates and failures
  e2e_nginx.py    a real web server: its files, redirects and TLS
  e2e_bridge.py   a real feed bridge (rss-bridge) and TRAWLFEED_FEED_URL
  e2e_browser.py  the report as headless Chromium reads it
  e2e_make.py     make run, make install, make win-zip, the install line

Here: running the program (WorkDir, RunTool), terminal sessions
(TerminalSession), the fake feed service (FakeFeed, ScriptedFeed), the
listings and report lines that several suites share, and the running of a
suite's cases (Main) with its closing line.

Every suite takes these arguments:
  e2e_NAME.py --binary PATH [--runner PATH] [--fakefeed PATH] [-k PATTERN]

--binary    the trawlfeed program (trawlfeed or trawlfeed.exe)
--runner    a program that runs it, e.g. wine for the .exe
--fakefeed  the fake feed service program (a native one, also for the .exe);
            cases that need it are skipped when it is not given or missing
-k          run only the cases whose name contains PATTERN (repeatable)

Every run gets TRAWLFEED_CONNECT_TO set to a closed local port unless the case
sets it, so that no case ever reaches a host on the network; the native
build's runs also find a fake opener first on PATH, so that none starts a
browser (see WorkDir).

A suite closes with the line "N passed, N failed" (and ", N skipped" when
some were) and exits non-zero when any case failed.
"""

import argparse
import ctypes
import fcntl
import functools
import html
import os
import re
import select
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import termios
import time
import unittest

# The third banner line: the author's web address, as the program prints it.
WEB_ADDRESS = "https://trawlfeed.example/"


# A local port where nothing listens: a fetch fails at once.
CLOSED_PORT_ADDRESS = "127.0.0.1:1"

ESCAPE = b"\x1b"
CTRL_C = b"\x03"

# Seconds a single run may take before the case fails (Wine's first start in
# a fresh prefix alone takes several seconds).
RUN_TIMEOUT = 120
# Seconds to wait for one expected piece of terminal output.
EXPECT_TIMEOUT = 60

# Arguments that make the fake feed service pick a free port; it prints
# "PORT <n>" as its first line.
FAKEFEED_ARGS = ["--port", "0"]


class Config:
    binary = None
    runner = None
    fakefeed = None


def IsWindowsBuild():
    """Whether the program is the Windows build (run under Wine)."""
    return Config.binary.lower().endswith(".exe")


def ToolCommand():
    """The command line that starts the program."""
    command = [Config.binary]
    if Config.runner:
        command.insert(0, Config.runner)
    return command


def WinePrefix():
    """The Wine prefix of the Windows build's runs: the build's own,
    wine-prefix in the folder of the .exe, never the user's (WINEPREFIX, or
    ~/.wine), however the suite is started."""
    return os.path.join(os.path.dirname(Config.binary), "wine-prefix")


def ToolEnvironment(extra=None):
    """The process environment of a run: ours, with the network closed off
    unless `extra` says otherwise, Wine kept quiet and in the build's own
    prefix (WinePrefix)."""
    env = dict(os.environ)
    env["TRAWLFEED_CONNECT_TO"] = CLOSED_PORT_ADDRESS
    if IsWindowsBuild():
        env["WINEPREFIX"] = WinePrefix()
    env.setdefault("WINEDEBUG", "-all")
    env.setdefault("WINEDLLOVERRIDES", "mscoree,mshtml=")
    for name, value in (extra or {}).items():
        # None takes the variable out of the environment.
        if value is None:
            env.pop(name, None)
        else:
            env[name] = value
    return env


def _BinaryArgument():
    """The --binary argument of the suite's command line; None without one.
    Read when this module is imported, before ParseArguments: the suites
    build their expected console text at import."""
    for at, argument in enumerate(sys.argv):
        if argument == "--binary" and at + 1 < len(sys.argv):
            return sys.argv[at + 1]
        if argument.startswith("--binary="):
            return argument[len("--binary="):]
    return None


# The console's line end: the program's system's own, CR LF for the
# Windows build and LF elsewhere. Files (the lists, the report) keep
# theirs: see FileLines.
EOL = (b"\r\n" if (_BinaryArgument() or "").lower().endswith(".exe")
       else b"\n")


def Lines(*lines):
    """The console bytes of the given lines, each ended by EOL."""
    return b"".join(line + EOL for line in lines)


def FileLines(*lines):
    """The bytes of a file of the given lines, each ended by CR LF, as the
    report is written on every system."""
    return b"".join(line + b"\r\n" for line in lines)


BANNER = Lines(b"Trawlfeed",
               b"Craigslist multi-city/term search tool by Quennet",
               WEB_ADDRESS.encode("ascii"),
               b"")


# A value in a `files` mapping that makes a folder instead of a file.
FOLDER = object()

# The native build hands the report to the desktop's opener, found on PATH.
# The Windows build asks the shell to open it; under Wine the shell's program
# for .html files is Wine's browser launcher, which hands the file, as a
# file: address, to the same opener.
OPENER_NAMES = ("xdg-open", "open")

# The stand-in opener: each call leaves one file in the folder named in it,
# call.PID, holding the working folder and then each argument, every one
# followed by a NUL. The file is written aside and renamed into place, so a
# call file is always whole: the program starts the opener and does not wait
# for it, so a call can still be under way when the run has ended.
FAKE_OPENER = """#!/bin/sh
{ printf '%%s\\0' "$(pwd -P)"; for a in "$@"; do printf '%%s\\0' "$a"; done
} > '%(folder)s/part.'$$
mv '%(folder)s/part.'$$ '%(folder)s/call.'$$
"""

# Seconds to wait for the opener's call after a run that started it.
OPENER_TIMEOUT = 30

DONE = Lines(b"Done!")


class WorkDir:
    """A fresh temporary folder holding the given files, removed afterwards.

    files: name -> bytes, or FOLDER for an empty folder of that name.

    Every run finds a fake opener first on PATH (unless a case sets PATH
    itself), so that no run ever starts a real browser, and ViewerLaunches
    tells what it was asked to open.
    """

    def __init__(self, files=None):
        self._temp = tempfile.TemporaryDirectory(prefix="trawlfeed-e2e-")
        self.path = self._temp.name
        WORK_FOLDERS.add(os.path.realpath(self.path))
        for name, content in (files or {}).items():
            target = os.path.join(self.path, name)
            if content is FOLDER:
                os.mkdir(target)
            else:
                with open(target, "wb") as f:
                    f.write(content)
        # Outside the run's folder, so that it never shows among its files.
        self._opener = tempfile.TemporaryDirectory(prefix="trawlfeed-opener-")
        self._opener_calls = os.path.join(self._opener.name, "calls")
        os.mkdir(self._opener_calls)
        for name in OPENER_NAMES:
            script = os.path.join(self._opener.name, name)
            with open(script, "w") as f:
                f.write(FAKE_OPENER % {"folder": self._opener_calls})
            os.chmod(script, 0o755)
        # The standard output and standard error of the last Run.
        self.last_stdout = b""
        self.last_stderr = b""

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self._temp.cleanup()
        # A run does not wait for its opener, which may still be writing its
        # call into the folder about to be removed.
        self._AwaitOpeners()
        self._opener.cleanup()

    def _AwaitOpeners(self):
        """Waits up to OPENER_TIMEOUT seconds until no fake opener of this
        folder runs."""
        if not os.path.isdir("/proc"):
            return
        folder = os.fsencode(self._opener.name)
        deadline = time.monotonic() + OPENER_TIMEOUT
        while time.monotonic() < deadline:
            running = False
            for entry in os.listdir("/proc"):
                if not entry.isdigit():
                    continue
                try:
                    with open("/proc/%s/cmdline" % entry, "rb") as f:
                        running = folder in f.read()
                except OSError:
                    continue
                if running:
                    break
            if not running:
                return
            time.sleep(0.01)

    def Names(self):
        return sorted(os.listdir(self.path))

    def Path(self, name):
        return os.path.join(self.path, name)

    def Read(self, name):
        with open(self.Path(name), "rb") as f:
            return f.read()

    def _Environment(self, env):
        extra = dict(env or {})
        if "PATH" not in extra:
            extra["PATH"] = (self._opener.name + os.pathsep +
                             os.environ.get("PATH", os.defpath))
        return ToolEnvironment(extra)

    def Run(self, env=None, args=(), stdout_closed=False):
        """Runs the program here with no terminal (standard input empty,
        standard output a pipe), with the command line arguments `args`.
        Returns (console bytes, exit status): standard output, then
        standard error, which holds only the lines of an error that ended
        the run, so the two read as a terminal shows them. A line of
        standard output that begins "Error:" fails the case.
        With `stdout_closed` its standard output is a pipe whose reading
        end is closed before it starts, as after `| head -0`: nothing of
        it is read.

        The output goes to files, read once the program has ended: a viewer
        it started may outlive it and, under Wine, keep its output open, and
        the run is over all the same. A run that does not end within
        RUN_TIMEOUT seconds fails with the processes of the suite named."""
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            stdout = out
            if stdout_closed:
                read_end, stdout = os.pipe()
                os.close(read_end)
            try:
                process = subprocess.Popen(ToolCommand() + list(args), cwd=self.path,
                                           env=self._Environment(env),
                                           stdin=subprocess.DEVNULL, stdout=stdout,
                                           stderr=err)
            finally:
                if stdout_closed:
                    os.close(stdout)
            try:
                status = process.wait(timeout=RUN_TIMEOUT)
            except subprocess.TimeoutExpired:
                running = LeftProcesses()
                process.kill()
                process.wait()
                raise AssertionError(
                    "the run did not end within %d s; running: %r" %
                    (RUN_TIMEOUT, running))
            out.seek(0)
            err.seek(0)
            self.last_stdout = out.read()
            self.last_stderr = err.read()
            CheckErrorsOnStandardError(self.last_stdout)
            return self.last_stdout + self.last_stderr, status

    def ViewerLaunches(self, expected=0):
        """What the viewer was given since the last call: one (folder,
        arguments) pair per launch: the fake opener's working folder and
        arguments. As the program does not wait for its opener, this waits up
        to OPENER_TIMEOUT seconds for `expected` launches to have come."""
        deadline = time.monotonic() + OPENER_TIMEOUT
        while True:
            calls = sorted(name for name in os.listdir(self._opener_calls)
                           if name.startswith("call."))
            if len(calls) >= expected or time.monotonic() >= deadline:
                break
            time.sleep(0.02)
        launches = []
        for name in calls:
            path = os.path.join(self._opener_calls, name)
            with open(path, "rb") as f:
                fields = f.read().split(b"\0")[:-1]
            launches.append((fields[0], fields[1:]))
            os.remove(path)
        return launches

    def StartInTerminal(self, env=None):
        """Starts the program here on a fresh pseudo-terminal."""
        return TerminalSession(ToolCommand(), self.path,
                               self._Environment(env))

    def ProgramPath(self):
        """This folder as the program names it: the physical path, or for
        the Windows build the path on Wine's drive Z:."""
        return ProgramPath(self.path)


def CheckErrorsOnStandardError(stdout):
    """Fails when a line of the program's standard output `stdout` begins
    "Error:": errors go to standard error, on every system."""
    for line in stdout.split(b"\n"):
        if line.startswith(b"Error:"):
            raise AssertionError("an error line on standard output: %r" % line)


def ProgramPath(path):
    """A folder of this machine as the program names it: its physical path
    (symbolic links resolved, as the system gives the working folder), or
    for the Windows build the path on Wine's drive Z:, which is /."""
    path = os.path.realpath(path)
    if IsWindowsBuild():
        return ("Z:" + path.replace("/", "\\")).encode()
    return path.encode()


def FreePort():
    """A port of 127.0.0.1 that was free a moment ago."""
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def Accepts(port):
    """Whether a connection to 127.0.0.1:`port` is accepted."""
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=1):
            return True
    except OSError:
        return False


def RunTool(files, env=None):
    """Runs the program in a fresh folder holding `files`; returns
    (stdout bytes, exit status)."""
    with WorkDir(files) as work:
        return work.Run(env)


# Terminal control sequences, which Wine's console writes between the text.
_CONTROL = re.compile(rb"\x1b\[[0-?]*[ -/]*[@-~]"      # CSI ... final
                      rb"|\x1b\][^\x07\x1b]*(?:\x07|\x1b\\)"  # OSC ... BEL/ST
                      rb"|\x1b[()][0-9A-Za-z]"         # character sets
                      rb"|\x1b[=>78cM]")


# Cursor forward by n columns; Wine's console writes trailing blanks as an
# erase to the end of the line and such a move.
_CURSOR_FORWARD = re.compile(rb"\x1b\[(\d*)C")


def PlainTerminalText(data):
    """Terminal output reduced to its text: cursor moves forward become
    blanks, other control sequences and CR go, so that a line reads as
    "text\\n" whatever the terminal did to it."""
    data = _CURSOR_FORWARD.sub(lambda m: b" " * int(m.group(1) or b"1"), data)
    return _CONTROL.sub(b"", data).replace(b"\r", b"")


class TerminalSession:
    """The program on a pseudo-terminal of its own: standard input, output
    and error all on it, as when a person starts it in a terminal window."""

    def __init__(self, command, cwd, env):
        master, slave = os.openpty()
        # 30 rows of 200 columns: no progress line wraps.
        fcntl.ioctl(master, termios.TIOCSWINSZ,
                    struct.pack("HHHH", 30, 200, 0, 0))

        def BecomeTerminalOwner():
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)

        try:
            self.process = subprocess.Popen(
                command, cwd=cwd, env=env, stdin=slave, stdout=slave,
                stderr=slave, start_new_session=True,
                preexec_fn=BecomeTerminalOwner)
        except BaseException:
            os.close(master)
            raise
        finally:
            os.close(slave)
        self.master = master
        self.output = b""  # everything read so far, as written
        self._cursor = 0   # how far Expect has matched in the plain text

    def _ReadSome(self, deadline):
        """Reads what the terminal has within the deadline; False at its
        end (the program and all that shared the terminal are gone)."""
        wait = max(0.0, deadline - time.monotonic())
        ready, _, _ = select.select([self.master], [], [], wait)
        if not ready:
            return True
        try:
            data = os.read(self.master, 65536)
        except OSError:  # EIO: nobody holds the terminal any more
            return False
        if not data:
            return False
        self.output += data
        return True

    def Text(self):
        return PlainTerminalText(self.output)

    def Expect(self, text, timeout=EXPECT_TIMEOUT):
        """Waits until `text` shows in the plain text after the last match;
        returns the plain text from the last match to the end of this one.
        Raises AssertionError with what was seen when it does not come."""
        deadline = time.monotonic() + timeout
        while True:
            plain = self.Text()
            found = plain.find(text, self._cursor)
            if found >= 0:
                start, self._cursor = self._cursor, found + len(text)
                return plain[start:self._cursor]
            if time.monotonic() >= deadline or not self._ReadSome(deadline):
                try:  # the terminal's end comes just before the exit
                    status = self.process.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    status = None
                raise AssertionError(
                    "expected %r on the terminal; after the last match it "
                    "showed %r (%s)" % (
                        text, plain[self._cursor:],
                        "still running" if status is None else
                        "the program ended with status %d" % status))

    def Send(self, data):
        os.write(self.master, data)

    def Finish(self, timeout=EXPECT_TIMEOUT):
        """Waits for the program to end, reading the rest of its output, and
        returns its exit status."""
        deadline = time.monotonic() + timeout
        while self.process.poll() is None:
            if time.monotonic() >= deadline:
                self.Close()
                raise AssertionError("the program did not end; it showed %r"
                                     % self.Text()[self._cursor:])
            self._ReadSome(min(deadline, time.monotonic() + 0.1))
        # Whatever it wrote last is still in the terminal.
        drain_deadline = time.monotonic() + 0.5
        while time.monotonic() < drain_deadline and self._ReadSome(
                drain_deadline):
            pass
        return self.process.returncode

    def Close(self):
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()
        if self.master is not None:
            os.close(self.master)
            self.master = None


def EndsWithTheSuite():
    """A `preexec_fn` for a service the suite starts: on Linux the service
    is sent SIGTERM when the suite's process ends, however it ends (a
    timeout's kill, or a kill by hand), so that no service of a stopped
    suite is left running. Elsewhere it does nothing."""
    if not sys.platform.startswith("linux"):
        return None
    suite = os.getpid()

    def InTheService():
        pr_set_pdeathsig = 1
        ctypes.CDLL(None).prctl(pr_set_pdeathsig, signal.SIGTERM)
        # The suite may have ended before the call.
        if os.getppid() != suite:
            os._exit(1)
    return InTheService


class FakeFeed:
    """The fake feed service, started on a free local port for the life of a
    `with` block. Its `connect_to` is the value for TRAWLFEED_CONNECT_TO.
    The arguments follow the port, e.g. the script file of responses:

        @NeedsFakeFeed
        def test_...(self):
            with WorkDir({"clcities.txt": ..., "clsearch.txt": ...,
                          "feed.txt": SCRIPT}) as work, FakeFeed(
                    os.path.join(work.path, "feed.txt")) as feed:
                out, status = work.Run({"TRAWLFEED_CONNECT_TO":
                                        feed.connect_to})
    """

    def __init__(self, *args):
        self.process = subprocess.Popen(
            [Config.fakefeed] + FAKEFEED_ARGS + list(args),
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
            preexec_fn=EndsWithTheSuite())
        line = self._FirstLine()
        match = re.fullmatch(rb"PORT (\d+)\r?\n", line)
        if not match:
            self.Stop()
            raise AssertionError("fake feed service said %r, not PORT <n>"
                                 % line)
        self.port = int(match.group(1))
        self.connect_to = "127.0.0.1:%d" % self.port

    def _FirstLine(self):
        line = b""
        deadline = time.monotonic() + RUN_TIMEOUT
        fd = self.process.stdout.fileno()
        while not line.endswith(b"\n") and time.monotonic() < deadline:
            ready, _, _ = select.select([fd], [], [],
                                        deadline - time.monotonic())
            if not ready:
                break
            byte = os.read(fd, 1)
            if not byte:
                break
            line += byte
        return line

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.Stop()

    def Stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.process.stdout.close()


# The test certificates of the tree: the test CA (ca.ca.pem), leaves for
# localhost and the service's hosts, faulty ones, and the key of them all.
CERTS_DIR = os.path.normpath(os.path.join(
    os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir,
    "testing", "certs"))


def CertPath(name):
    """The path of a file of the test certificates, e.g. "ca.ca.pem"."""
    return os.path.join(CERTS_DIR, name)


class ScriptedFeed:
    """The fake feed service serving a script, with the log of the requests
    it received; both files live in a temporary folder of their own, outside
    the run's folder. The service reads the script again for each request,
    so SetScript between two runs changes what the next run gets.

        with WorkDir(LISTS) as work, ScriptedFeed(SCRIPT) as feed:
            out, status = work.Run(feed.env)

    tls_cert: a certificate file of CERTS_DIR (e.g. "good.pem"): a client
    that opens a TLS handshake gets TLS on the same port, the service
    showing that certificate with the key server.key; plain requests stay
    plain. tls_stall: the service answers no TLS handshake at all.
    listen: a numeric address (e.g. "::1") to listen on instead of
    127.0.0.1. `connect_to` is the service's HOST:PORT on 127.0.0.1; `port`
    its port.
    """

    def __init__(self, script, tls_cert=None, tls_stall=False, listen=None):
        self._temp = tempfile.TemporaryDirectory(prefix="trawlfeed-feed-")
        self._script = os.path.join(self._temp.name, "feed.txt")
        self._log = os.path.join(self._temp.name, "requests.log")
        self._closed_log = os.path.join(self._temp.name, "closed.log")
        self.SetScript(script)
        args = ["--log", self._log, "--closed-log", self._closed_log]
        if listen:
            args += ["--listen", listen]
        if tls_cert:
            args += ["--tls-cert", CertPath(tls_cert),
                     "--tls-key", CertPath("server.key")]
            if tls_stall:
                args.append("--tls-stall")
        try:
            self._service = FakeFeed(*args, self._script)
        except BaseException:
            self._temp.cleanup()
            raise
        self.connect_to = self._service.connect_to
        self.port = self._service.port
        self.env = {"TRAWLFEED_CONNECT_TO": self.connect_to}

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self._service.Stop()
        self._temp.cleanup()

    def SetScript(self, script):
        # Replaced in one step: the service never reads half a script.
        scratch = self._script + ".tmp"
        with open(scratch, "wb") as f:
            f.write(script)
        os.replace(scratch, self._script)

    def Requests(self):
        """The requests received so far, in order, each up to and including
        its blank line."""
        if not os.path.exists(self._log):
            return []
        with open(self._log, "rb") as f:
            log = f.read()
        return [request + b"\r\n\r\n" for request in log.split(b"\r\n\r\n")
                if request]

    def ClosedConnections(self):
        """How many connections the service has closed so far; after a
        "hold" response, only once the client closed its side."""
        if not os.path.exists(self._closed_log):
            return 0
        with open(self._closed_log, "rb") as f:
            return f.read().count(b"closed\n")

    def RequestHeads(self):
        """(request line, Host line) of each request received so far."""
        return [tuple(request.split(b"\r\n")[:2])
                for request in self.Requests()]


def FeedPath(category, encoded_query):
    """The feed path of a search, as the request line names it."""
    return b"/search/%s?query=%s&format=rss" % (category, encoded_query)


def Head(path, city):
    """The request line and the Host line of a city's feed request."""
    return (b"GET " + path + b" HTTP/1.0",
            b"Host: " + city + b".craigslist.org")


def Rss(*items):
    """A script response: an RSS document of (title, link, date) items."""
    return b"rss\n" + b"".join(b"item %s|%s|%s\n" % item for item in items)


def NeedsFakeFeed(case):
    """Marks a case that talks to the fake feed service. Decided when the
    case runs: the program's path is known only once the arguments are
    read, after every class of the suite has been made."""
    @functools.wraps(case)
    def Checked(self, *args, **kwargs):
        if not (Config.fakefeed and os.path.exists(Config.fakefeed)):
            self.skipTest("no fake feed service program")
        return case(self, *args, **kwargs)
    return Checked


NO_CHANGES = Lines(b"Found 0 new items", b"No changes... exiting")


def SearchesFailed(failed, of):
    """The console line before "Found N new items" that counts a run's
    failed searches, or nothing when none failed."""
    return Lines(b"%d of %d searches failed." % (failed, of)) if failed else b""


def FailedOf(results):
    """SearchesFailed for the searches whose console lines ended with
    `results` (one each)."""
    return SearchesFailed(sum(b"Failed" in result for result in results),
                          len(results))


# ---------------------------------------------------------------------------
# Listings, report lines and checks that several suites share.

# The first line of every report: the day and time of the run vary.
BUILD_HEADING = re.compile(
    rb"<h3>Trawlfeed build for \d\d-\d\d-\d{4} at \d\d:\d\d:\d\d</h3>\r\n")

# The head of every report written now, up to and including "<body>": its
# title says when the report was made and how many listings are new.
REPORT_HEAD = re.compile(
    rb"<!DOCTYPE html>\r\n<html lang=\"en\">\r\n<head>\r\n"
    rb"<meta charset=\"utf-8\">\r\n(?:<meta name=[^\r\n]*\r\n)?"
    rb"<title>([\d,]+) new listings? - Trawlfeed, \d\d-\d\d-\d{4} \d\d:\d\d</title>\r\n"
    rb"<style>\r\n(?:[^<\r\n]*\r\n)*</style>\r\n</head>\r\n<body>\r\n")

# The run's summary after the build heading: the run's day and time, how
# many listings are new and how many the report holds, then its searches
# (run, failed, not run).
REPORT_SUMMARY = re.compile(
    rb'<div class="summary">\r\n<p>This run, \d\d-\d\d-\d{4} \d\d:\d\d: '
    rb'<strong>([\d,]+) new listings?</strong>, '
    rb'([\d,]+) in this report\.</p>\r\n((?:<p[ >][^\r\n]*</p>\r\n)*)</div>\r\n')

# The run's new listings after the summary, under a heading per search:
# no list item, so they are never read back as entries.
REPORT_NEWS = re.compile(
    rb'<div class="news">\r\n((?:<h4>[^\r\n]*</h4>\r\n|<p><b>NEW</b> [^\r\n]*</p>\r\n)*)'
    rb'</div>\r\n')


def SummaryLines(report):
    """The lines of a report's summary that tell its searches, each without
    its markup: "1 search run.", "1 of 2 searches failed.", ..."""
    summary = REPORT_SUMMARY.search(report)
    return [html.unescape(re.sub(r"<[^>]*>", "", line))
            for line in summary.group(3).decode("utf-8").split("\r\n") if line]


def NewsLines(report):
    """The lines of a report's part of new listings, each as it stands."""
    news = REPORT_NEWS.search(report)
    return news.group(1).split(b"\r\n")[:-1] if news else []


# The lines after the last list.
REPORT_TAIL = b"</body>\r\n</html>\r\n"

# A run's closing lines when it wrote the report.
WRITTEN = Lines(b"New file outputted [trawlfeed.html]", b"Done!")

# One city and one search: a run fetches one feed.
ONE_FEED = {"clcities.txt": b"sfbay\r\n", "clsearch.txt": b"sss, bike\r\n"}
ONE_FEED_LOADED = Lines(b"Loaded 1 cities to search.",
                        b"Loaded 1 search terms.")

# Listings, as (title, link, date) in the feed.
RED_BIKE = (b"Red road bike", b"http://sfbay.craigslist.org/bik/101.html",
            b"2026-12-13T09:00:00-08:00")
BLUE_BIKE = (b"Blue cruiser", b"http://sfbay.craigslist.org/bik/102.html",
             b"2026-12-13T08:10:00-08:00")
KIDS_BIKE = (b"Kids bike", b"http://sfbay.craigslist.org/bik/090.html",
             b"2026-12-05T16:45:00-08:00")
GREEN_BIKE = (b"Green fixie", b"http://sfbay.craigslist.org/bik/105.html",
              b"2026-12-13T10:20:00-08:00")

# The list items of those listings in a report, unmarked.
RED_ITEM = (b'<li>2026-12-13 <a href="http://sfbay.craigslist.org/bik/101.html">'
            b'Red road bike</a>')
BLUE_ITEM = (b'<li>2026-12-13 <a href="http://sfbay.craigslist.org/bik/102.html">'
             b'Blue cruiser</a>')
KIDS_ITEM = (b'<li>2026-12-05 <a href="http://sfbay.craigslist.org/bik/090.html">'
             b'Kids bike</a>')
GREEN_ITEM = (b'<li>2026-12-13 <a href="http://sfbay.craigslist.org/bik/105.html">'
              b'Green fixie</a>')


# Where a listing was found: the city, query and category of its feed.
SFBAY_BIKE = (b"sfbay", b"bike", b"sss")


def From(where):
    """The field that names the city and search that found an entry."""
    city, query, category = where
    return b' <span class="from">%s: %s (%s)</span>' % (city, query, category)


def Old(item, where=SFBAY_BIKE):
    """A list item of an earlier run; `where` None for one written by an
    earlier version, without fields."""
    return item + (From(where) if where else b"") + b"</li>"


def New(item, where=SFBAY_BIKE):
    return item + From(where) + b" <b>NEW</b></li>"


class RunCase(unittest.TestCase):
    """Checks shared by the cases of whole runs."""

    def assertReport(self, report, lines):
        """`report` is the head (its title counting the NEW marks of
        `lines`), a build heading, then exactly `lines`, each ended by CR
        LF, then the tail."""
        head = REPORT_HEAD.match(report)
        self.assertIsNotNone(head, "no head in %r" % report[:400])
        heading = BUILD_HEADING.match(report, head.end())
        self.assertIsNotNone(heading, "no build heading in %r" %
                             report[head.end():head.end() + 80])
        summary = REPORT_SUMMARY.match(report, heading.end())
        self.assertIsNotNone(summary, "no summary in %r" %
                             report[heading.end():heading.end() + 200])
        news = REPORT_NEWS.match(report, summary.end())
        days = news.end() if news else summary.end()
        self.assertEqual(report[days:], FileLines(*lines) + REPORT_TAIL)
        marked = sum(1 for line in lines if line.endswith(b" <b>NEW</b></li>"))
        self.assertEqual(int(head.group(1).replace(b",", b"")), marked)
        self.assertEqual(int(summary.group(1).replace(b",", b"")), marked)
        self.assertEqual(int(summary.group(2).replace(b",", b"")),
                         sum(1 for line in lines if line.startswith(b"<li>")))
        # Each new listing stands once on top too, marked at its start.
        self.assertEqual(sum(1 for line in NewsLines(report)
                             if line.startswith(b"<p><b>NEW</b> ")), marked)

    def assertViewerOpenedReport(self, work):
        """Since the last check the viewer was started once, on the report,
        in the run's folder: by its name (native build), or by its full path
        as a file: address, which Wine's browser launcher makes of the path
        the shell was given (Windows build)."""
        folder = os.path.realpath(work.path).encode()
        report = (b"file://" + folder + b"/trawlfeed.html" if IsWindowsBuild()
                  else b"trawlfeed.html")
        self.assertEqual(work.ViewerLaunches(expected=1),
                         [(folder, [report])])

    def assertViewerNotStarted(self, work):
        self.assertEqual(work.ViewerLaunches(), [])


# ---------------------------------------------------------------------------
# Running a suite.

class ClosingResult(unittest.TextTestResult):
    """Counts passes for the closing line."""

    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self.passed = 0

    def addSuccess(self, test):
        super().addSuccess(test)
        self.passed += 1


# ---------------------------------------------------------------------------
# Processes a suite leaves behind.

# The folders of every WorkDir of this suite: a process working in one of
# them (the program, a viewer it started) is the suite's.
WORK_FOLDERS = set()

# Wine's own services, which a prefix keeps for a while after its programs
# end; they are Wine's, not a suite's.
WINE_SERVICES = ("wineserver", "services.exe", "winedevice.exe",
                 "plugplay.exe", "explorer.exe", "rpcss.exe", "svchost.exe",
                 "tabtip.exe", "start.exe", "conhost.exe")

# Seconds that a process of the suite may take to end after the last case.
LEFT_PROCESS_GRACE = 10


def _ProcessFacts(pid):
    """(parent pid, command line bytes, working folder) of process `pid`;
    None when it has ended or cannot be read."""
    try:
        with open("/proc/%d/stat" % pid, "rb") as f:
            stat = f.read()
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            command = f.read().replace(b"\0", b" ").strip()
        cwd = os.readlink("/proc/%d/cwd" % pid)
    except OSError:
        return None
    # The command name in brackets may hold blanks: the fields after it.
    parent = int(stat[stat.rindex(b")") + 2:].split()[1])
    if cwd.endswith(" (deleted)"):
        cwd = cwd[:-len(" (deleted)")]
    return parent, command, cwd


def LeftProcesses():
    """The processes of this suite still running: its descendants (the
    program under test, the fake feed service) and anything working in one
    of its WorkDir folders (a viewer), but Wine's own services.
    Other suites running at the same time are none of these.
    [(pid, command)]."""
    if not os.path.isdir("/proc"):
        return []
    facts = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            found = _ProcessFacts(int(entry))
            if found is not None:
                facts[int(entry)] = found
    me = os.getpid()

    def Descends(pid):
        seen = set()
        while pid in facts and pid not in seen:
            seen.add(pid)
            pid = facts[pid][0]
            if pid == me:
                return True
        return False

    left = []
    for pid, (_, command, cwd) in sorted(facts.items()):
        if pid == me or not command or any(
                os.fsencode(name) in command for name in WINE_SERVICES):
            continue
        in_work_folder = any(cwd == folder or cwd.startswith(folder + os.sep)
                             for folder in WORK_FOLDERS)
        if in_work_folder or Descends(pid):
            left.append((pid, command))
    return left


def CheckNoProcessLeft():
    """Waits up to LEFT_PROCESS_GRACE seconds for the suite's processes to
    end; those still running then are named, ended, and counted: returns
    their number."""
    deadline = time.monotonic() + LEFT_PROCESS_GRACE
    left = LeftProcesses()
    while left and time.monotonic() < deadline:
        time.sleep(0.1)
        left = LeftProcesses()
    for pid, command in left:
        print("left running: pid %d: %s" % (pid, command.decode(errors="replace")))
        try:
            os.kill(pid, signal.SIGKILL)
        except OSError:
            pass
    return len(left)


def RunCases(module, patterns):
    """Runs the cases of `module` (those whose name holds one of
    `patterns`, when any), prints the closing line "N passed, N failed" and
    gives the exit status."""
    loader = unittest.TestLoader()
    if patterns:
        loader.testNamePatterns = ["*%s*" % p for p in patterns]
    suite = loader.loadTestsFromModule(module)
    runner = unittest.TextTestRunner(stream=sys.stdout, verbosity=2,
                                     resultclass=ClosingResult)
    result = runner.run(suite)
    # A case counts once, however many of its sub-cases failed.
    failed = len({getattr(test, "test_case", test).id()
                  for test, _ in result.failures + result.errors})
    failed += len(result.unexpectedSuccesses)
    # A suite that leaves a process running fails, whatever its cases did.
    left = CheckNoProcessLeft()
    if left:
        failed += 1
    closing = "%d passed, %d failed" % (result.passed, failed)
    if result.skipped:
        closing += ", %d skipped" % len(result.skipped)
    print(closing)
    return 0 if failed == 0 and result.testsRun > 0 else 1


def ParseArguments(description, add_options=None):
    """Reads the arguments that every suite takes, and those that
    `add_options(parser)` adds; sets Config and returns them all."""
    parser = argparse.ArgumentParser(description=description.splitlines()[0])
    parser.add_argument("--binary", required=True)
    parser.add_argument("--runner")
    parser.add_argument("--fakefeed")
    parser.add_argument("-k", dest="patterns", action="append", default=[])
    if add_options:
        add_options(parser)
    args = parser.parse_args()
    Config.binary = os.path.abspath(args.binary)
    Config.runner = args.runner or None
    Config.fakefeed = os.path.abspath(args.fakefeed) if args.fakefeed else None
    return args


# ---------------------------------------------------------------------------
# The report in a real browser.

# Flags that let Chromium run headless here, with nothing of its own
# reaching the network; each start gets a fresh profile folder.
CHROMIUM_FLAGS = ["--headless", "--no-sandbox", "--disable-gpu",
                  "--disable-quic", "--no-first-run",
                  "--disable-background-networking",
                  "--disable-component-update", "--disable-sync",
                  "--hide-scrollbars", "--mute-audio"]


def Chromium():
    """Debian's Chromium, or None when it is not installed."""
    for name in ("chromium", "chromium-browser"):
        path = shutil.which(name)
        if path:
            return path
    return None


def OpenInChromium(report_path, *flags):
    """Runs headless Chromium on the report with a fresh profile and the
    further `flags`; returns its standard output."""
    with tempfile.TemporaryDirectory(prefix="trawlfeed-chromium-") as profile:
        done = subprocess.run(
            [Chromium()] + CHROMIUM_FLAGS + ["--user-data-dir=" + profile] +
            list(flags) + ["file://" + os.path.abspath(report_path)],
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
            stderr=subprocess.PIPE, timeout=120)
        if done.returncode != 0:
            raise AssertionError("chromium failed: %r" % done.stderr[-2000:])
        return done.stdout


def KeepWineInTheBuildsPrefix():
    """Makes the build's own prefix (WinePrefix) the one of every Wine
    program that the suite starts, also of those started without
    ToolEnvironment; gives the line that refuses the suite when it was
    started for another prefix (WINEPREFIX set to any other), else None. The
    build's runner (wine-in-build-prefix) refuses such a start too."""
    prefix = os.environ.get("WINEPREFIX")
    if prefix and os.path.abspath(prefix) != WinePrefix():
        return ("Refused: WINEPREFIX is %s, but the Windows build's suites run "
                "Wine in the build's own prefix %s alone" % (prefix, WinePrefix()))
    os.environ["WINEPREFIX"] = WinePrefix()
    return None


def GiveWineAViewerForHtml():
    """Makes Wine's browser launcher the program for .html files in the Wine
    prefix, as a desktop's Wine has it: a prefix made without Wine's HTML
    engine knows none, and the shell then cannot open the report."""
    subprocess.run([Config.runner or "wine", "reg", "add", r"HKCR\.html",
                    "/ve", "/t", "REG_SZ", "/d", "htmlfile", "/f"],
                   env=ToolEnvironment(), stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   timeout=RUN_TIMEOUT, check=True)


def Main(module, args=None):
    """Runs the cases of the suite `module` as a program, with `args` from
    ParseArguments (read here when not given); gives the exit status."""
    if args is None:
        args = ParseArguments(module.__doc__)
    if not os.path.exists(Config.binary):
        print("no program at %s" % Config.binary)
        print("0 passed, 1 failed")
        return 1
    if IsWindowsBuild():
        refusal = KeepWineInTheBuildsPrefix()
        if refusal:
            print(refusal)
            print("0 passed, 1 failed")
            return 1
        GiveWineAViewerForHtml()
    return RunCases(module, args.patterns)
