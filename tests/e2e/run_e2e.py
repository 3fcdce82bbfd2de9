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
sets it, so that no case ever reaches a host on the network.

Closes with the line "N passed, N failed" (and ", N skipped" when some were)
and exits non-zero when any case failed.
"""

import argparse
import fcntl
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


class WorkDir:
    """A fresh temporary folder holding the given files, removed afterwards.

    files: name -> bytes, or FOLDER for an empty folder of that name.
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

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self._temp.cleanup()

    def Names(self):
        return sorted(os.listdir(self.path))

    def Read(self, name):
        with open(os.path.join(self.path, name), "rb") as f:
            return f.read()

    def Run(self, env=None):
        """Runs the program here with no terminal (standard input empty,
        standard output a pipe). Returns (stdout bytes, exit status)."""
        done = subprocess.run(ToolCommand(), cwd=self.path,
                              env=ToolEnvironment(env),
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=RUN_TIMEOUT)
        return done.stdout, done.returncode

    def StartInTerminal(self, env=None):
        """Starts the program here on a fresh pseudo-terminal."""
        return TerminalSession(ToolCommand(), self.path, ToolEnvironment(env))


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


def NeedsFakeFeed(case):
    """Marks a case that talks to the fake feed service."""
    present = bool(Config.fakefeed) and os.path.exists(Config.fakefeed)
    return unittest.skipUnless(
        present, "no fake feed service program")(case)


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


class ClosingResult(unittest.TextTestResult):
    """Counts passes for the closing line."""

    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self.passed = 0

    def addSuccess(self, test):
        super().addSuccess(test)
        self.passed += 1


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

    loader = unittest.TestLoader()
    if args.patterns:
        loader.testNamePatterns = ["*%s*" % p for p in args.patterns]
    suite = loader.loadTestsFromModule(sys.modules[__name__])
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


if __name__ == "__main__":
    sys.exit(main())
