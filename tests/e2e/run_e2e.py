#!/usr/bin/env python3
"""End-to-end checks of the trawlfeed program.

Runs the real program, as built, in fresh temporary folders and compares the
exact bytes it writes to standard output, and its exit status. The Windows
build runs the same cases through a runner (wine).

Usage:
  run_e2e.py --binary PATH [--runner PATH] [--fakefeed PATH] [-k PATTERN]

--binary    the trawlfeed program (trawlfeed or trawlfeed.exe)
--runner    a program that runs it, e.g. wine for the .exe
--fakefeed  the fake feed service program (a native one, also for the .exe);
            cases that need it are skipped when it is not given or missing
-k          run only the cases whose name contains PATTERN (repeatable)

Every run gets TRAWLFEED_CONNECT_TO set to a closed local port unless the case
sets it, so that no case ever reaches a host on the network; the native
build's runs also find a fake opener first on PATH, so that none starts a
browser (see WorkDir).

Closes with the line "N passed, N failed" (and ", N skipped" when some were)
and exits non-zero when any case failed.
"""

import argparse
import fcntl
import functools
import os
import re
import select
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time
import unittest

# The third banner line: the author's web address, as the program prints it.
WEB_ADDRESS = "https://trawlfeed.example/"

BANNER = (b"Trawlfeed\r\n"
          b"Craigslist multi-city/term search tool by Quennet\r\n" +
          WEB_ADDRESS.encode("ascii") + b"\r\n"
          b"\r\n")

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


def ToolEnvironment(extra=None):
    """The process environment of a run: ours, with the network closed off
    unless `extra` says otherwise, and Wine kept quiet."""
    env = dict(os.environ)
    env["TRAWLFEED_CONNECT_TO"] = CLOSED_PORT_ADDRESS
    env.setdefault("WINEDEBUG", "-all")
    env.setdefault("WINEDLLOVERRIDES", "mscoree,mshtml=")
    env.update(extra or {})
    return env


def Lines(*lines):
    """The console bytes of the given lines, each ended by CR LF."""
    return b"".join(line + b"\r\n" for line in lines)


# A value in a `files` mapping that makes a folder instead of a file.
FOLDER = object()

# The native build hands the report to the desktop's opener, found on PATH.
OPENER_NAMES = ("xdg-open", "open")

# The stand-in opener: it appends one line per call to the file named in it,
# the working folder and then each argument, every one followed by a NUL.
FAKE_OPENER = """#!/bin/sh
{ printf '%%s\\0' "$(pwd -P)"; for a in "$@"; do printf '%%s\\0' "$a"; done
  printf '\\n'; } >> '%s'
"""

# What Wine's cmd says when it is asked to run a document: it cannot open a
# file by its association. The Windows build's viewer launch ends in this.
WINE_CMD_COMPLAINT = re.compile(
    rb"Can't recognize '([^'\r\n]*)' as an internal or external command"
    rb"[^\r\n]*\r?\n")

DONE = b"Done!\r\n"


class WorkDir:
    """A fresh temporary folder holding the given files, removed afterwards.

    files: name -> bytes, or FOLDER for an empty folder of that name.

    The native build's runs find a fake opener first on PATH (unless a case
    sets PATH itself), so that no run ever starts a real browser, and
    ViewerLaunches tells what it was asked to open.
    """

    def __init__(self, files=None):
        self._temp = tempfile.TemporaryDirectory(prefix="trawlfeed-e2e-")
        self.path = self._temp.name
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
        for name in OPENER_NAMES:
            script = os.path.join(self._opener.name, name)
            with open(script, "w") as f:
                f.write(FAKE_OPENER % self._opener_calls)
            os.chmod(script, 0o755)
        self._wine_launches = []

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self._temp.cleanup()
        self._opener.cleanup()

    def Names(self):
        return sorted(os.listdir(self.path))

    def Path(self, name):
        return os.path.join(self.path, name)

    def Read(self, name):
        with open(self.Path(name), "rb") as f:
            return f.read()

    def _Environment(self, env):
        extra = dict(env or {})
        if not IsWindowsBuild() and "PATH" not in extra:
            extra["PATH"] = (self._opener.name + os.pathsep +
                             os.environ.get("PATH", os.defpath))
        return ToolEnvironment(extra)

    def Run(self, env=None):
        """Runs the program here with no terminal (standard input empty,
        standard output a pipe). Returns (stdout bytes, exit status).

        For the Windows build, the complaints of Wine's cmd right after the
        closing "Done!" line (on standard output, or anywhere on standard
        error) are the viewer launch: they are taken off the output and
        kept for ViewerLaunches. Anything else after "Done!" stays."""
        done = subprocess.run(ToolCommand(), cwd=self.path,
                              env=self._Environment(env),
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=RUN_TIMEOUT)
        out = done.stdout
        if IsWindowsBuild():
            end = out.find(DONE)
            if end >= 0:
                end += len(DONE)
                tail = out[end:]
                complaints = list(WINE_CMD_COMPLAINT.finditer(tail))
                if b"".join(m.group(0) for m in complaints) == tail:
                    out = out[:end]
                    self._wine_launches += [m.group(1) for m in complaints]
            self._wine_launches += [
                m.group(1) for m in WINE_CMD_COMPLAINT.finditer(done.stderr)]
        return out, done.returncode

    def ViewerLaunches(self):
        """What the viewer was given since the last call: one (folder,
        arguments) pair per launch. Native build: the fake opener's working
        folder and arguments. Windows build: the folder is not seen (None),
        and the arguments are the file that Wine's cmd was asked to run."""
        if IsWindowsBuild():
            launches = [(None, [name]) for name in self._wine_launches]
            self._wine_launches = []
            return launches
        launches = []
        if os.path.exists(self._opener_calls):
            with open(self._opener_calls, "rb") as f:
                for line in f.read().splitlines():
                    fields = line.split(b"\0")[:-1]
                    launches.append((fields[0], fields[1:]))
            os.remove(self._opener_calls)
        return launches

    def StartInTerminal(self, env=None):
        """Starts the program here on a fresh pseudo-terminal."""
        return TerminalSession(ToolCommand(), self.path,
                               self._Environment(env))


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
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE)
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


class ScriptedFeed:
    """The fake feed service serving a script, with the log of the requests
    it received; both files live in a temporary folder of their own, outside
    the run's folder. The service reads the script again for each request,
    so SetScript between two runs changes what the next run gets.

        with WorkDir(LISTS) as work, ScriptedFeed(SCRIPT) as feed:
            out, status = work.Run(feed.env)
    """

    def __init__(self, script):
        self._temp = tempfile.TemporaryDirectory(prefix="trawlfeed-feed-")
        self._script = os.path.join(self._temp.name, "feed.txt")
        self._log = os.path.join(self._temp.name, "requests.log")
        self.SetScript(script)
        try:
            self._service = FakeFeed("--log", self._log, self._script)
        except BaseException:
            self._temp.cleanup()
            raise
        self.env = {"TRAWLFEED_CONNECT_TO": self._service.connect_to}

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
    read, after every class of this file has been made."""
    @functools.wraps(case)
    def Checked(self, *args, **kwargs):
        if not (Config.fakefeed and os.path.exists(Config.fakefeed)):
            self.skipTest("no fake feed service program")
        return case(self, *args, **kwargs)
    return Checked


NO_CHANGES = Lines(b"Found 0 new items", b"No changes... exiting")


class MissingListTest(unittest.TestCase):

    def test_missing_cities_list_ends_the_run_after_its_error(self):
        cases = {
            "no files": {},
            "search list only": {"clsearch.txt": b"sss, bike\r\n"},
            "a folder named clcities.txt": {"clcities.txt": FOLDER,
                                            "clsearch.txt": b"sss, bike\r\n"},
        }
        for name, files in cases.items():
            with self.subTest(name), WorkDir(files) as work:
                before = work.Names()
                out, status = work.Run()
                self.assertEqual(
                    out, BANNER + Lines(b"Error: Could not load clcities.txt"))
                self.assertEqual(status, 0)
                self.assertEqual(work.Names(), before)

    def test_missing_search_list_ends_the_run_after_the_city_count(self):
        cases = {
            "no file": {"clcities.txt": b"sfbay\r\nboston\r\n"},
            "a folder named clsearch.txt": {"clcities.txt":
                                            b"sfbay\r\nboston\r\n",
                                            "clsearch.txt": FOLDER},
        }
        for name, files in cases.items():
            with self.subTest(name), WorkDir(files) as work:
                before = work.Names()
                out, status = work.Run()
                self.assertEqual(out, BANNER + Lines(
                    b"Loaded 2 cities to search.",
                    b"Error: Could not load clsearch.txt"))
                self.assertEqual(status, 0)
                self.assertEqual(work.Names(), before)


class ListFormatTest(unittest.TestCase):
    """How the lines of clcities.txt become cities. Runs without search
    lines, so that no feed is fetched: each city only gets its line."""

    def assertCities(self, cities_file, cities):
        with WorkDir({"clcities.txt": cities_file,
                      "clsearch.txt": b""}) as work:
            out, status = work.Run()
            self.assertEqual(out, BANNER + Lines(
                b"Loaded %s cities to search." % "{:,}".format(
                    len(cities)).encode("ascii"),
                b"Loaded 0 search terms.",
                b"Running search...",
                *[b"Searching city: " + city for city in cities]) + NO_CHANGES)
            self.assertEqual(status, 0)
            self.assertEqual(work.Names(), ["clcities.txt", "clsearch.txt"])

    def test_lines_become_cities(self):
        cases = [
            ("comments, blank lines and lines of blanks are passed over",
             b"# cities to watch\r\n"
             b"\r\n"
             b"    \r\n"
             b"   # an indented comment\r\n"
             b"#\r\n"
             b"sfbay\r\n"
             b"   \r\n"
             b"newyork\r\n",
             [b"sfbay", b"newyork"]),
            ("blanks around a label are trimmed, tabs are not",
             b"  sfbay   \r\n\tboston\t\r\n\t# not a comment\r\n",
             [b"sfbay", b"\tboston\t", b"\t# not a comment"]),
            ("a lone CR ends a line too, and the last line needs no end",
             b"sfbay\rboston\r\r\nchicago",
             [b"sfbay", b"boston", b"chicago"]),
            ("duplicates are kept",
             b"sfbay\r\nsfbay\r\n",
             [b"sfbay", b"sfbay"]),
            ("an LF inside a line is an ordinary character",
             b"sf\nbay\r\n",
             [b"sf\nbay"]),
            ("the byte 26 ends the data",
             b"sfbay\r\n\x1aboston\r\n",
             [b"sfbay"]),
            ("an empty file gives no city",
             b"",
             []),
            ("only comments give no city",
             b"# none yet\r\n\r\n",
             []),
        ]
        for name, cities_file, cities in cases:
            with self.subTest(name):
                self.assertCities(cities_file, cities)

    def test_lf_only_file_reads_as_one_line(self):
        # The whole file is one entry, LF characters and all.
        self.assertCities(b"sfbay\nnewyork\nboston\n",
                          [b"sfbay\nnewyork\nboston\n"])
        # ...and none at all when it begins with "#".
        self.assertCities(b"# my cities\nsfbay\nnewyork\n", [])

    def test_thousands_of_cities_are_counted_with_grouping(self):
        cities = [b"city%04d" % n for n in range(1, 1235)]
        self.assertCities(b"".join(city + b"\r\n" for city in cities), cities)

    def test_search_lines_are_counted(self):
        # No cities, so nothing is fetched whatever the search lines say.
        search_file = (b"# category, query\r\n"
                       b"sss, bike\r\n"
                       b"  \r\n"
                       b"  apa ,  two rooms  \r\n"
                       b"no comma\r\n"
                       b", empty category\r\n"
                       b"sss\nbike\nlf only\n")
        out, status = RunTool({"clcities.txt": b"# none\r\n",
                               "clsearch.txt": search_file})
        self.assertEqual(out, BANNER + Lines(
            b"Loaded 0 cities to search.",
            b"Loaded 5 search terms.",
            b"Running search...") + NO_CHANGES)
        self.assertEqual(status, 0)


class KeyboardTest(unittest.TestCase):
    """Keys typed into a real terminal. The only feed fails (nothing listens
    on the port), so it takes five fetches a second apart unless Escape ends
    the pass."""

    FILES = {"clcities.txt": b"sfbay\r\n", "clsearch.txt": b"sss, bike\r\n"}
    PREFIX = b"   bike (sss): "

    def test_escape_ends_the_search_pass(self):
        cases = {
            "escape": ESCAPE,
            # Ctrl+C is an ordinary key for the run: it is polled and passed
            # over, and the Escape after it still ends the pass.
            "ctrl+c, then escape": CTRL_C + ESCAPE,
        }
        for name, keys in cases.items():
            with self.subTest(name), WorkDir(self.FILES) as work:
                session = work.StartInTerminal()
                try:
                    session.Expect(b"Running search...\n")
                    session.Expect(b"Searching city: sfbay\n")
                    session.Expect(self.PREFIX)
                    # The first ". " comes after the first poll: by then the
                    # keyboard is surely in raw mode (Wine's console switches
                    # the terminal only when the program first reads it).
                    session.Expect(b". ")
                    session.Send(keys)
                    rest_of_line = session.Expect(b"Aborted\n")
                    self.assertRegex(rest_of_line, rb"^(\. )*Aborted\n$")
                    session.Expect(b"Found 0 new items\n")
                    session.Expect(b"No changes... exiting\n")
                    self.assertEqual(session.Finish(), 0)
                    self.assertNotIn(b"Failed", session.Text())
                finally:
                    session.Close()


# The first line of every report: the day and time of the run vary.
BUILD_HEADING = re.compile(
    rb"<h3>Trawlfeed build for \d\d-\d\d-\d{4} at \d\d:\d\d:\d\d</h3>\r\n")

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


def Old(item):
    return item + b"</li>"


def New(item):
    return item + b" <b>NEW</b></li>"


class RunCase(unittest.TestCase):
    """Checks shared by the cases of whole runs."""

    def assertReport(self, report, lines):
        """`report` is a build heading, then exactly `lines`, each ended by
        CR LF."""
        heading = BUILD_HEADING.match(report)
        self.assertIsNotNone(heading, "no build heading in %r" % report[:80])
        self.assertEqual(report[heading.end():], Lines(*lines))

    def assertViewerOpenedReport(self, work):
        """Since the last check the viewer was started once, on the report,
        in the run's folder."""
        folder = (None if IsWindowsBuild()
                  else os.path.realpath(work.path).encode())
        self.assertEqual(work.ViewerLaunches(),
                         [(folder, [b"trawlfeed.html"])])

    def assertViewerNotStarted(self, work):
        self.assertEqual(work.ViewerLaunches(), [])


class SearchPassTest(RunCase):

    @NeedsFakeFeed
    def test_two_cities_two_searches_a_shared_listing_and_retries(self):
        bike = FeedPath(b"sss", b"bike")
        car = FeedPath(b"bia", b"red+car")
        boston_bike = (b"Green fixie",
                       b"http://boston.craigslist.org/bik/201.html",
                       b"2026-12-13T07:15:00-05:00")
        car_seat = (b"Red car seat", b"http://sfbay.craigslist.org/bia/301.html",
                    b"2026-12-11T11:00:00-08:00")
        # RED_BIKE is in three feeds. The car search fails twice in sfbay;
        # its last answer repeats for boston.
        script = (b"[" + bike + b"]\n" +
                  Rss(RED_BIKE, BLUE_BIKE) + Rss(boston_bike, RED_BIKE) +
                  b"[" + car + b"]\n" +
                  b"fail\nfail\n" + Rss(RED_BIKE, car_seat))
        files = {"clcities.txt": b"sfbay\r\nboston\r\n",
                 "clsearch.txt": b"sss, bike\r\nbia, red car\r\n"}
        with WorkDir(files) as work, ScriptedFeed(script) as feed:
            out, status = work.Run(feed.env)
            self.assertEqual(out, BANNER + Lines(
                b"Loaded 2 cities to search.",
                b"Loaded 2 search terms.",
                b"Running search...",
                b"Searching city: sfbay",
                b"   bike (sss): 2 (2 new)",
                b"   red car (bia): . . 2 (1 new)",
                b"Searching city: boston",
                b"   bike (sss): 2 (1 new)",
                b"   red car (bia): 2 (0 new)",
                b"Found 4 new items") + WRITTEN)
            self.assertEqual(status, 0)
            self.assertEqual(feed.RequestHeads(), [
                Head(bike, b"sfbay"),
                Head(car, b"sfbay"), Head(car, b"sfbay"), Head(car, b"sfbay"),
                Head(bike, b"boston"),
                Head(car, b"boston"),
            ])
            self.assertReport(work.Read("trawlfeed.html"), [
                b"<h3>December 13, 2026</h3>",
                b"<ul>",
                New(BLUE_ITEM),
                New(RED_ITEM),
                New(b'<li>2026-12-13 <a href="http://boston.craigslist.org/'
                    b'bik/201.html">Green fixie</a>'),
                b"</ul>",
                b"<h3>December 11, 2026</h3>",
                b"<ul>",
                New(b'<li>2026-12-11 <a href="http://sfbay.craigslist.org/'
                    b'bia/301.html">Red car seat</a>'),
                b"</ul>",
            ])
            self.assertViewerOpenedReport(work)


class ReportAcrossRunsTest(RunCase):

    @NeedsFakeFeed
    def test_three_runs_in_one_folder(self):
        loaded_old = ONE_FEED_LOADED + Lines(b"Loaded old file with 3 lines.")
        searching = Lines(b"Running search...", b"Searching city: sfbay")
        with WorkDir(ONE_FEED) as work, ScriptedFeed(
                Rss(RED_BIKE, BLUE_BIKE, KIDS_BIKE)) as feed:
            # No report yet: everything is new.
            out, status = work.Run(feed.env)
            self.assertEqual(out, BANNER + ONE_FEED_LOADED + searching + Lines(
                b"   bike (sss): 3 (3 new)",
                b"Found 3 new items") + WRITTEN)
            self.assertEqual(status, 0)
            report = work.Read("trawlfeed.html")
            self.assertReport(report, [
                b"<h3>December 13, 2026</h3>",
                b"<ul>",
                New(BLUE_ITEM),
                New(RED_ITEM),
                b"</ul>",
                b"<h3>December 5, 2026</h3>",
                b"<ul>",
                New(KIDS_ITEM),
                b"</ul>",
            ])
            self.assertViewerOpenedReport(work)

            # The same listings in another order: nothing new.
            feed.SetScript(Rss(KIDS_BIKE, RED_BIKE, BLUE_BIKE))
            out, status = work.Run(feed.env)
            self.assertEqual(out, BANNER + loaded_old + searching + Lines(
                b"   bike (sss): 3 (0 new)") + NO_CHANGES)
            self.assertEqual(status, 0)
            self.assertEqual(work.Read("trawlfeed.html"), report)
            self.assertEqual(work.Names(), sorted(ONE_FEED) + ["trawlfeed.html"])
            self.assertViewerNotStarted(work)

            # One new listing; two old ones left the feed but stay reported.
            feed.SetScript(Rss(GREEN_BIKE, RED_BIKE))
            out, status = work.Run(feed.env)
            self.assertEqual(out, BANNER + loaded_old + searching + Lines(
                b"   bike (sss): 2 (1 new)",
                b"Found 1 new items") + WRITTEN)
            self.assertEqual(status, 0)
            self.assertReport(work.Read("trawlfeed.html"), [
                b"<h3>December 13, 2026</h3>",
                b"<ul>",
                New(GREEN_ITEM),
                Old(BLUE_ITEM),
                Old(RED_ITEM),
                b"</ul>",
                b"<h3>December 5, 2026</h3>",
                b"<ul>",
                Old(KIDS_ITEM),
                b"</ul>",
            ])
            self.assertViewerOpenedReport(work)


# The markup a report may hold: its own headings, lists and marks, and
# links to web addresses or to nowhere ("#") with no quote inside.
REPORT_TAG = re.compile(
    rb'</?(?:h3|ul|li|b)>|</a>|<a href="(?:#|https?://[^"<>]*)">')


class HostileFeedTest(RunCase):

    @NeedsFakeFeed
    def test_feed_markup_never_reaches_the_report_as_markup(self):
        date = b"2026-12-13T09:00:00-08:00"
        listings = [
            (b"<script>alert(1)</script><img src=x onerror=alert(2)>Bike",
             b"http://sfbay.craigslist.org/bik/1.html", date),
            (b"Quoted link",
             b'http://sfbay.craigslist.org/bik/2.html" onmouseover="alert(3)',
             date),
            (b"Script link", b"javascript:alert(4)", date),
            (b"Shouting script link", b"JAVASCRIPT:alert(5)", date),
            (b"Data link", b"data:text/html,<script>alert(6)</script>", date),
            # A CR splits a line of the report, and the list item markers
            # would end the entry early when it is read back.
            (b"Two\rlines</li><li>injected",
             b"http://sfbay.craigslist.org/bik/7.html", date),
            (b"Odd date", b"http://sfbay.craigslist.org/bik/8.html",
             b"<b>2026-12-13</b>"),
        ]
        with WorkDir(ONE_FEED) as work, ScriptedFeed(Rss(*listings)) as feed:
            out, status = work.Run(feed.env)
            self.assertEqual(out, BANNER + ONE_FEED_LOADED + Lines(
                b"Running search...",
                b"Searching city: sfbay",
                b"   bike (sss): 7 (7 new)",
                b"Found 7 new items") + WRITTEN)
            self.assertEqual(status, 0)
            self.assertViewerOpenedReport(work)

            report = work.Read("trawlfeed.html")
            self.assertTrue(report.endswith(b"\r\n"))
            lines = report[:-2].split(b"\r\n")
            for line in lines:
                self.assertNotIn(b"\r", line)
                self.assertNotIn(b"\n", line)
            items = [line for line in lines if b"<li>" in line]
            self.assertEqual(len(items), 7)
            for item in items:
                self.assertTrue(item.startswith(b"<li>"), item)
                self.assertTrue(item.endswith(b"</li>"), item)
                self.assertEqual(item.count(b"<li>"), 1, item)
                self.assertEqual(item.count(b"</li>"), 1, item)
            text = REPORT_TAG.sub(b"", report)
            self.assertNotIn(b"<", text)
            self.assertNotIn(b">", text)
            links = re.findall(rb'<a href="([^"]*)">', report)
            self.assertEqual(links.count(b"#"), 3)
            quoted = [link for link in links if b"/bik/2.html" in link]
            self.assertEqual(len(quoted), 1)
            self.assertTrue(quoted[0].startswith(
                b"http://sfbay.craigslist.org/bik/2.html"))

            # The next run knows every one of them.
            out, status = work.Run(feed.env)
            self.assertEqual(out, BANNER + ONE_FEED_LOADED + Lines(
                b"Loaded old file with 7 lines.",
                b"Running search...",
                b"Searching city: sfbay",
                b"   bike (sss): 7 (0 new)") + NO_CHANGES)
            self.assertEqual(status, 0)
            self.assertEqual(work.Read("trawlfeed.html"), report)
            self.assertViewerNotStarted(work)


# A report as an earlier run wrote it, with one listing.
OLD_REPORT = Lines(
    b"<h3>Trawlfeed build for 12-13-2026 at 18:00:00</h3>",
    b"<h3>December 13, 2026</h3>",
    b"<ul>",
    Old(BLUE_ITEM),
    b"</ul>")


class ReportFailureTest(RunCase):

    @NeedsFakeFeed
    def test_report_that_cannot_be_replaced(self):
        # Under Wine the mode 0444 is the file's read-only attribute.
        cases = [
            ("read-only report", OLD_REPORT, 0o444,
             Lines(b"Loaded old file with 1 lines."), b"2 (1 new)",
             b"Found 1 new items"),
            ("a folder named trawlfeed.html", FOLDER, None,
             b"", b"2 (2 new)", b"Found 2 new items"),
        ]
        with ScriptedFeed(Rss(RED_BIKE, BLUE_BIKE)) as feed:
            for name, report, mode, loaded_old, counts, found in cases:
                files = dict(ONE_FEED, **{"trawlfeed.html": report})
                with self.subTest(name), WorkDir(files) as work:
                    if mode is not None:
                        os.chmod(work.Path("trawlfeed.html"), mode)
                    before = work.Names()
                    out, status = work.Run(feed.env)
                    self.assertEqual(out, BANNER + ONE_FEED_LOADED +
                                     loaded_old + Lines(
                                         b"Running search...",
                                         b"Searching city: sfbay",
                                         b"   bike (sss): " + counts,
                                         found,
                                         b"Error: Could not write "
                                         b"trawlfeed.html"))
                    self.assertEqual(status, 1)
                    self.assertEqual(work.Names(), before)
                    if report is FOLDER:
                        self.assertEqual(os.listdir(work.Path(
                            "trawlfeed.html")), [])
                    else:
                        self.assertEqual(work.Read("trawlfeed.html"), report)
                        self.assertEqual(os.stat(work.Path(
                            "trawlfeed.html")).st_mode & 0o777, mode)
                    self.assertViewerNotStarted(work)

    @NeedsFakeFeed
    @unittest.skipIf(os.name != "posix" or os.geteuid() == 0,
                     "root reads every file")
    def test_unreadable_report_ends_the_run_before_the_search(self):
        files = dict(ONE_FEED, **{"trawlfeed.html": OLD_REPORT})
        with WorkDir(files) as work, ScriptedFeed(Rss(RED_BIKE)) as feed:
            report = work.Path("trawlfeed.html")
            os.chmod(report, 0)
            try:
                out, status = work.Run(feed.env)
            finally:
                os.chmod(report, 0o644)
            self.assertEqual(out, BANNER + ONE_FEED_LOADED + Lines(
                b"Error: Could not read trawlfeed.html"))
            self.assertEqual(status, 1)
            self.assertEqual(feed.Requests(), [])
            self.assertEqual(work.Names(), sorted(files))
            self.assertEqual(work.Read("trawlfeed.html"), OLD_REPORT)
            self.assertViewerNotStarted(work)


class ConnectToSettingTest(unittest.TestCase):

    def test_malformed_value_is_an_error_before_anything_else(self):
        for value in [b"nocolon", b"host:0", b"host:99999", b":80"]:
            with self.subTest(value), WorkDir(ONE_FEED) as work:
                out, status = work.Run({"TRAWLFEED_CONNECT_TO":
                                        value.decode("ascii")})
                self.assertEqual(out, Lines(
                    b'Error: TRAWLFEED_CONNECT_TO must be HOST:PORT, not "' +
                    value + b'"'))
                self.assertEqual(status, 1)
                self.assertEqual(work.Names(), sorted(ONE_FEED))


class ViewerTest(RunCase):
    """Whether the viewer is started, and on what, is checked by the cases
    above after each run: once after a report was written, never after a
    run that found nothing new or could not write it."""

    @NeedsFakeFeed
    def test_run_without_an_opener_ends_normally(self):
        if IsWindowsBuild():
            self.skipTest("the Windows build runs the system's cmd.exe")
        with WorkDir(ONE_FEED) as work, ScriptedFeed(
                Rss(RED_BIKE)) as feed, tempfile.TemporaryDirectory(
                    prefix="trawlfeed-path-") as empty:
            out, status = work.Run(dict(feed.env, PATH=empty))
            self.assertEqual(out, BANNER + ONE_FEED_LOADED + Lines(
                b"Running search...",
                b"Searching city: sfbay",
                b"   bike (sss): 1 (1 new)",
                b"Found 1 new items") + WRITTEN)
            self.assertEqual(status, 0)
            self.assertReport(work.Read("trawlfeed.html"), [
                b"<h3>December 13, 2026</h3>", b"<ul>", New(RED_ITEM),
                b"</ul>"])
            self.assertViewerNotStarted(work)


class ClosingResult(unittest.TextTestResult):
    """Counts passes for the closing line."""

    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self.passed = 0

    def addSuccess(self, test):
        super().addSuccess(test)
        self.passed += 1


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
    closing = "%d passed, %d failed" % (result.passed, failed)
    if result.skipped:
        closing += ", %d skipped" % len(result.skipped)
    print(closing)
    return 0 if failed == 0 and result.testsRun > 0 else 1


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--binary", required=True)
    parser.add_argument("--runner")
    parser.add_argument("--fakefeed")
    parser.add_argument("-k", dest="patterns", action="append", default=[])
    args = parser.parse_args()
    Config.binary = os.path.abspath(args.binary)
    Config.runner = args.runner or None
    Config.fakefeed = os.path.abspath(args.fakefeed) if args.fakefeed else None
    if not os.path.exists(Config.binary):
        print("no program at %s" % Config.binary)
        print("0 passed, 1 failed")
        return 1

    return RunCases(sys.modules[__name__], args.patterns)

if __name__ == "__main__":
    sys.exit(main())
