#!/usr/bin/env python3
"""End-to-end cases of the two lists and the console.

A missing list, how the lines of clcities.txt and clsearch.txt become
cities and search terms (the lines that cannot make a request skipped),
the command line's options, and the keys typed into a real terminal.
Arguments and what every run gets: see harness.py.
"""

import os
import re
import signal
import subprocess
import sys
import time
import unittest

import harness
from harness import (BANNER, CTRL_C, EOL, ESCAPE, FOLDER, FeedPath, IsWindowsBuild, Head, Lines,
                     NO_CHANGES, NeedsFakeFeed, ONE_FEED, ONE_FEED_LOADED,
                     RED_BIKE, RED_ITEM, New, Rss, RunCase, RunTool,
                     ScriptedFeed, WRITTEN, WorkDir)


class MissingListTest(unittest.TestCase):
    """A missing list: the run could not be done (exit status 1), and the
    line after the error names the folder where the list was looked for."""

    def test_missing_cities_list_ends_the_run_after_its_error(self):
        cases = {
            "no files": {},
            "search list only": {"clsearch.txt": b"sss, bike\r\n"},
        }
        for name, files in cases.items():
            with self.subTest(name), WorkDir(files) as work:
                before = work.Names()
                out, status = work.Run()
                self.assertEqual(out, BANNER + Lines(
                    b"Error: Could not load clcities.txt",
                    b"Looked in: " + work.ProgramPath()))
                self.assertEqual(status, 1)
                self.assertEqual(work.Names(), before)

    def test_missing_search_list_ends_the_run_after_the_city_count(self):
        cases = {
            "no file": {"clcities.txt": b"sfbay\r\nboston\r\n"},
        }
        for name, files in cases.items():
            with self.subTest(name), WorkDir(files) as work:
                before = work.Names()
                out, status = work.Run()
                self.assertEqual(out, BANNER + Lines(
                    b"Loaded 2 cities to search.",
                    b"Error: Could not load clsearch.txt",
                    b"Looked in: " + work.ProgramPath()))
                self.assertEqual(status, 1)
                self.assertEqual(work.Names(), before)


# The ends of the Skipped lines: why a line cannot make a request.
CITY_RULE = b" (a city label holds letters, digits and - only)"
NO_COMMA = b" (no comma between category and query)"
CATEGORY_RULE = b" (the category holds letters, digits, - and _ only)"


class UnusableListTest(RunCase):
    """A list that exists but gives nothing to search is no run: its error
    line, exit status 1, nothing fetched, the folder as it was."""

    def test_a_list_that_cannot_be_used_ends_the_run(self):
        cities = b"sfbay\r\n"
        searches = b"sss, bike\r\n"
        after_cities = Lines(b"Loaded 1 cities to search.")
        cases = [
            ("a folder named clcities.txt", FOLDER, searches, Lines(
                b"Error: Could not load clcities.txt",
                b"Reason: is a folder")),
            ("a folder named clsearch.txt", cities, FOLDER, after_cities + Lines(
                b"Error: Could not load clsearch.txt",
                b"Reason: is a folder")),
            ("an empty city list", b"", searches, Lines(
                b"Error: clcities.txt names no city")),
            ("comments only", b"# sfbay\r\n\r\n   \r\n", searches, Lines(
                b"Error: clcities.txt names no city")),
            ("no usable city", b"san francisco\r\n", searches, Lines(
                b'Skipped clcities.txt line 1: "san francisco"' + CITY_RULE,
                b"Error: clcities.txt names no city")),
            ("an empty search list", cities, b"", after_cities + Lines(
                b"Error: clsearch.txt holds no search")),
            ("UTF-16 without its mark", "sfbay\r\n".encode("utf-16-le"),
             searches, Lines(b"Error: clcities.txt is not a text file "
                             b"(it holds NUL bytes)")),
            ("a binary search list", cities, b"\x7fELF\x02\x01\x00\x00",
             after_cities + Lines(b"Error: clsearch.txt is not a text file "
                                  b"(it holds NUL bytes)")),
        ]
        for name, cities_file, search_file, lines in cases:
            with self.subTest(name), WorkDir({"clcities.txt": cities_file,
                                              "clsearch.txt": search_file}) as work:
                before = work.Names()
                out, status = work.Run()
                self.assertEqual(out, BANNER + lines)
                self.assertEqual(status, 1)
                self.assertEqual(work.Names(), before)

    def test_a_list_without_read_permission_says_so(self):
        if harness.IsWindowsBuild() or os.geteuid() == 0:
            self.skipTest("file permissions do not stop this user")
        with WorkDir({"clcities.txt": b"sfbay\r\n",
                      "clsearch.txt": b"sss, bike\r\n"}) as work:
            os.chmod(work.Path("clcities.txt"), 0)
            out, status = work.Run()
            self.assertEqual(out, BANNER + Lines(
                b"Error: Could not load clcities.txt",
                b"Reason: permission denied"))
            self.assertEqual(status, 1)

    @NeedsFakeFeed
    def test_utf16_lists_with_their_mark_are_read_as_text(self):
        # As Notepad's "Unicode" and PowerShell 5's ">" save them, and the
        # other byte order; the query is converted to UTF-8.
        for encoding in ("utf-16-le", "utf-16-be"):
            mark = "\ufeff".encode(encoding)
            files = {"clcities.txt": mark + "# mine\r\nsfbay\r\n".encode(encoding),
                     "clsearch.txt": mark + "sss, v\u00e9lo\r\n".encode(encoding)}
            with self.subTest(encoding), WorkDir(files) as work, \
                    ScriptedFeed(Rss(RED_BIKE)) as feed:
                out, status = work.Run(feed.env, args=["--no-open"])
                self.assertEqual(out, BANNER + ONE_FEED_LOADED + Lines(
                    b"Running search...",
                    b"Searching city: sfbay",
                    "   v\u00e9lo (sss): 1 (1 new)".encode("utf-8"),
                    b"Found 1 new items") + WRITTEN)
                self.assertEqual(status, 0)
                self.assertEqual(feed.RequestHeads(), [
                    Head(FeedPath(b"sss", b"v%C3%A9lo"), b"sfbay")])


class ListFormatTest(unittest.TestCase):
    """How the lines of clcities.txt become cities. Runs without search
    lines, so that no feed is fetched: each city only gets its line."""

    def assertCities(self, cities_file, cities, skipped=b""):
        """`skipped`: the console lines before the count line. The search
        list is empty, so the run ends after the count line, before any
        feed: the lines show how many cities were read."""
        with WorkDir({"clcities.txt": cities_file,
                      "clsearch.txt": b""}) as work:
            out, status = work.Run()
            self.assertEqual(out, BANNER + skipped + Lines(
                b"Loaded %s cities to search." % "{:,}".format(
                    len(cities)).encode("ascii"),
                b"Error: clsearch.txt holds no search"))
            self.assertEqual(status, 1)
            self.assertEqual(work.Names(), ["clcities.txt", "clsearch.txt"])

    @NeedsFakeFeed
    def assertCitiesSearched(self, cities_file, cities, skipped=b""):
        """As assertCities, but with one search line, so that each city is
        seen by its own line and its feed."""
        with WorkDir({"clcities.txt": cities_file,
                      "clsearch.txt": b"sss, bike\r\n"}) as work, \
                ScriptedFeed(Rss(RED_BIKE)) as feed:
            out, status = work.Run(feed.env, args=["--no-open"])
            feeds = []
            for n, city in enumerate(cities):
                feeds += [b"Searching city: " + city,
                          b"   bike (sss): 1 (%d new)" % (n == 0)]
            self.assertEqual(out, BANNER + skipped + Lines(
                b"Loaded %d cities to search." % len(cities),
                b"Loaded 1 search terms.",
                b"Running search...", *feeds,
                b"Found 1 new items") + WRITTEN)
            self.assertEqual(status, 0)
            self.assertEqual([head[1] for head in feed.RequestHeads()],
                             [b"Host: " + city + b".craigslist.org"
                              for city in cities])

    def test_lines_become_cities(self):
        skipped_tabs = Lines(b'Skipped clcities.txt line 2: "\tboston\t"' + CITY_RULE,
                             b'Skipped clcities.txt line 3: "\t# not a comment"' + CITY_RULE)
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
            # A tab stays, and a label with a tab names no host.
            ("blanks around a label are trimmed, tabs are not",
             b"  sfbay   \r\n\tboston\t\r\n\t# not a comment\r\n",
             [b"sfbay"], skipped_tabs),
            ("a lone CR ends a line too, and the last line needs no end",
             b"sfbay\rboston\r\r\nchicago",
             [b"sfbay", b"boston", b"chicago"]),
            ("duplicates are kept",
             b"sfbay\r\nsfbay\r\n",
             [b"sfbay", b"sfbay"]),
            ("an LF alone ends a line",
             b"sf\nbay\r\n",
             [b"sf", b"bay"]),
            ("the byte 26 ends the data",
             b"sfbay\r\n\x1aboston\r\n",
             [b"sfbay"]),
        ]
        for name, cities_file, cities, *skipped in cases:
            with self.subTest(name):
                self.assertCitiesSearched(cities_file, cities, *skipped)

    def test_every_line_end_separates_cities(self):
        # Files as Linux and macOS editors save them, as Windows does, as
        # old Macs did, and all three mixed.
        for cities_file in (b"sfbay\nnewyork\n",
                            b"sfbay\r\nnewyork\r\n",
                            b"sfbay\rnewyork",
                            b"# my cities\nsfbay\r\n\nnewyork\r"):
            with self.subTest(cities_file=cities_file):
                self.assertCitiesSearched(cities_file, [b"sfbay", b"newyork"])

    def test_thousands_of_cities_are_counted_with_grouping(self):
        cities = [b"city%04d" % n for n in range(1, 1235)]
        self.assertCities(b"".join(city + b"\r\n" for city in cities), cities)

    def test_search_lines_are_counted(self):
        # A folder in place of the report ends the run before any feed is
        # fetched, whatever the search lines say.
        search_file = (b"# category, query\r\n"
                       b"sss, bike\r\n"
                       b"  \r\n"
                       b"  apa ,  two rooms  \r\n"
                       b"no comma\r\n"
                       b", empty category\r\n"
                       b"sss\nbike\nlf only\n")
        # The last three lines end in LF alone. A line without a comma is
        # all category, which cannot hold a blank.
        out, status = RunTool({"clcities.txt": b"sfbay\r\n",
                               "clsearch.txt": search_file,
                               "trawlfeed.html": FOLDER})
        self.assertEqual(out, BANNER + Lines(
            b"Loaded 1 cities to search.",
            b'Skipped clsearch.txt line 5: "no comma"' + NO_COMMA,
            b'Skipped clsearch.txt line 9: "lf only"' + NO_COMMA,
            b"Loaded 5 search terms.",
            b"Error: Could not write trawlfeed.html (is a folder)"))
        self.assertEqual(status, 1)


class CheckedListsTest(RunCase):
    """Lines that cannot make a request are skipped, each with a line that
    names it, and send nothing; what the other lines send is clean."""

    BOM = b"\xef\xbb\xbf"

    @NeedsFakeFeed
    def test_lines_that_cannot_make_a_request_send_nothing(self):
        # As Windows Notepad saves UTF-8: a byte-order mark first.
        files = {"clcities.txt": self.BOM + b"sfbay.craigslist.org\r\n"
                                 b"san francisco\r\n"
                                 b"# comment\r\n"
                                 b"boston\r\n",
                 "clsearch.txt": self.BOM + b"sss, bike\r\n"
                                 b"road bike\r\n"
                                 b"bia\troad bike\r\n"
                                 b"\r\n"
                                 b"bia, road\tbike\r\n"}
        bike = FeedPath(b"sss", b"bike")
        tab_query = FeedPath(b"bia", b"road%09bike")
        with WorkDir(files) as work, ScriptedFeed(Rss(RED_BIKE)) as feed:
            out, status = work.Run(feed.env)
            self.assertEqual(out, BANNER + Lines(
                b'Using city "sfbay" for clcities.txt line 1: '
                b'"sfbay.craigslist.org"',
                b'Skipped clcities.txt line 2: "san francisco"' + CITY_RULE,
                b"Loaded 2 cities to search.",
                b'Skipped clsearch.txt line 2: "road bike"' + NO_COMMA,
                b'Skipped clsearch.txt line 3: "bia\troad bike"' + NO_COMMA,
                b"Loaded 2 search terms.",
                b"Running search...",
                b"Searching city: sfbay",
                b"   bike (sss): 1 (1 new)",
                b"   road\tbike (bia): 1 (0 new)",
                b"Searching city: boston",
                b"   bike (sss): 1 (0 new)",
                b"   road\tbike (bia): 1 (0 new)",
                b"Found 1 new items") + WRITTEN)
            self.assertEqual(status, 0)
            # No mark and no domain twice in a Host line, no blank or tab
            # in a request line.
            self.assertEqual(feed.RequestHeads(), [
                Head(bike, b"sfbay"), Head(tab_query, b"sfbay"),
                Head(bike, b"boston"), Head(tab_query, b"boston")])
            self.assertReport(work.Read("trawlfeed.html"), [
                b"<h3>December 13, 2026</h3>", b"<ul>", New(RED_ITEM),
                b"</ul>"])

    @NeedsFakeFeed
    def test_a_list_of_only_such_lines_fetches_nothing(self):
        files = {"clcities.txt": b"sfbay\r\n",
                 "clsearch.txt": b"road bike\r\nbia\troad bike\r\n"
                                 b"../bia, bike\r\n"}
        with WorkDir(files) as work, ScriptedFeed(Rss(RED_BIKE)) as feed:
            out, status = work.Run(feed.env)
            self.assertEqual(out, BANNER + Lines(
                b"Loaded 1 cities to search.",
                b'Skipped clsearch.txt line 1: "road bike"' + NO_COMMA,
                b'Skipped clsearch.txt line 2: "bia\troad bike"' + NO_COMMA,
                b'Skipped clsearch.txt line 3: "../bia, bike"' + CATEGORY_RULE,
                b"Error: clsearch.txt holds no search"))
            self.assertEqual(status, 1)
            self.assertEqual(feed.Requests(), [])
            self.assertEqual(work.Names(), sorted(files))


class SettingsFileTest(RunCase):
    """trawlfeed.ini in the folder: "name = value" lines, values as written
    (an "&" or "%3A" in the address is no trouble), the environment over
    the file, and each broken line one error line that names the file and
    the line, with exit status 1 before anything is read."""

    @NeedsFakeFeed
    def test_the_file_sets_what_the_environment_does_not(self):
        template = (b"http://bridge.example/feeds?action=display&bridge=CL"
                    b"&region={city}&q=%3A{query}")
        path = b"/feeds?action=display&bridge=CL&region=sfbay&q=%3Abike"
        with ScriptedFeed(Rss(RED_BIKE)) as feed:
            # As Notepad saves it as "Unicode" (UTF-16, little end first,
            # with its byte-order mark), or PowerShell 5 with ">".
            unicode_ini = ("# mine\r\nfeed_url = %s\r\nconnect_to = %s\r\n" % (
                template.decode(), feed.connect_to))
            for name, ini, env in [
                ("from the file", b"\xef\xbb\xbf# mine\r\n; too\r\n\r\n"
                 b"feed_url = " + template + b"\r\nconnect_to=" +
                 feed.connect_to.encode() + b"\n",
                 {"TRAWLFEED_CONNECT_TO": None}),
                ("UTF-16 with its mark", b"\xff\xfe" + unicode_ini.encode("utf-16-le"),
                 {"TRAWLFEED_CONNECT_TO": None}),
                ("UTF-16, big end first", b"\xfe\xff" + unicode_ini.encode("utf-16-be"),
                 {"TRAWLFEED_CONNECT_TO": None}),
                ("the environment wins", b"feed_url = " + template +
                 b"\r\nconnect_to = 127.0.0.1:1\r\n", feed.env),
                # An editor's end mark: the data ends there, as in the lists.
                ("a byte 26 at its end", b"feed_url = " + template +
                 b"\r\nconnect_to=" + feed.connect_to.encode() + b"\r\n\x1a",
                 {"TRAWLFEED_CONNECT_TO": None}),
            ]:
                files = dict(ONE_FEED, **{"trawlfeed.ini": ini})
                with self.subTest(name), WorkDir(files) as work:
                    before = len(feed.Requests())
                    out, status = work.Run(env, args=["--no-open"])
                    self.assertEqual(out, BANNER + ONE_FEED_LOADED + Lines(
                        b"Running search...",
                        b"Searching city: sfbay",
                        b"   bike (sss): 1 (1 new)",
                        b"Found 1 new items") + WRITTEN)
                    self.assertEqual(status, 0)
                    self.assertEqual(feed.RequestHeads()[before:], [
                        (b"GET " + path + b" HTTP/1.0",
                         b"Host: bridge.example")])

    def test_each_broken_line_is_one_error(self):
        cases = [
            (b"feedurl = http://h/{city}\r\n",
             b'Error: trawlfeed.ini line 1: unknown setting "feedurl" '
             b"(the settings are feed_url, connect_to, ca_file, report_days, notify and notify_failures)"),
            (b"# x\r\n\r\nconnect_to 127.0.0.1:80\r\n",
             b'Error: trawlfeed.ini line 3: no "=" in "connect_to 127.0.0.1:80"'),
            (b"connect_to = a:1\nconnect_to = b:2\n",
             b"Error: trawlfeed.ini line 2: connect_to was set on line 1 already"),
            (b"\r\nconnect_to = nowhere\r\n",
             b'Error: trawlfeed.ini line 2: connect_to must be HOST:PORT, '
             b'not "nowhere"'),
            (b"feed_url = ftp://h/{city}\r\n",
             b"Error: trawlfeed.ini line 1: feed_url must be an http:// or "
             b"https:// address with {city}, {category}, {query} or {search}, "
             b'not "ftp://h/{city}" (it does not begin with http:// or '
             b'https://)'),
            (b"ca_file = missing.pem\r\n",
             b"Error: Could not read ca_file missing.pem (file not found)"),
            # Control bytes of a value are shown, never sent raw.
            (b"connect_to = a\x1b[31m\r\n",
             b'Error: trawlfeed.ini line 1: connect_to must be HOST:PORT, '
             b'not "a\\x1B[31m"'),
            (b"# " + b"x" * (1 << 20) + b"\r\n",
             b"Error: trawlfeed.ini is larger than 1 MiB"),
            # UTF-16 without its byte-order mark.
            ("connect_to = a:1\r\n".encode("utf-16-le"),
             b"Error: trawlfeed.ini line 1: not text (it holds NUL bytes; "
             b"save the file as UTF-8)"),
            ("connect_to = nowhere\r\n".encode("utf-16"),
             b'Error: trawlfeed.ini line 1: connect_to must be HOST:PORT, '
             b'not "nowhere"'),
        ]
        for ini, error in cases:
            files = dict(ONE_FEED, **{"trawlfeed.ini": ini})
            with self.subTest(ini), WorkDir(files) as work:
                out, status = work.Run({"TRAWLFEED_CONNECT_TO": None})
                self.assertEqual(out, Lines(error))
                self.assertEqual(status, 1)
                self.assertEqual(work.Names(), sorted(files))

    def test_a_device_as_ca_file_is_refused_at_once(self):
        # Opening it would open the device, which can wait for ever.
        devices = ([b"AUX", b"nul", b"COM1"] if harness.IsWindowsBuild()
                   else [b"ca.fifo", b"/dev/zero"])
        for device in devices:
            files = dict(ONE_FEED, **{"trawlfeed.ini": b"ca_file = " + device + b"\r\n"})
            with self.subTest(device), WorkDir(files) as work:
                if device == b"ca.fifo":
                    os.mkfifo(work.Path("ca.fifo"))
                out, status = work.Run({"TRAWLFEED_CONNECT_TO": None})
                self.assertEqual(out, Lines(
                    b"Error: Could not read ca_file " + device +
                    b" (file not found)"))
                self.assertEqual(status, 1)

    def test_a_bad_value_in_the_environment_names_the_variable(self):
        files = dict(ONE_FEED, **{"trawlfeed.ini": b"connect_to = 127.0.0.1:1\r\n"})
        with WorkDir(files) as work:
            out, status = work.Run({"TRAWLFEED_CONNECT_TO": "nowhere"})
            self.assertEqual(out, Lines(
                b'Error: TRAWLFEED_CONNECT_TO must be HOST:PORT, not "nowhere"'))
            self.assertEqual(status, 1)


class ConsoleStreamsTest(RunCase):
    """Console lines end as the system's text does: LF on Linux and macOS,
    CR LF on Windows. The lines of an error that ends the run go to standard
    error, everything else to standard output."""

    def assertSystemLineEnds(self, data):
        if IsWindowsBuild():
            self.assertEqual(data.count(b"\n"), data.count(b"\r\n"), data)
        else:
            self.assertNotIn(b"\r", data)

    @NeedsFakeFeed
    def test_a_run_writes_the_systems_line_ends_to_standard_output(self):
        with WorkDir(ONE_FEED) as work, ScriptedFeed(Rss(RED_BIKE)) as feed:
            out, status = work.Run(feed.env, args=["--no-open"])
            self.assertEqual(status, 0)
            self.assertEqual(work.last_stderr, b"")
            self.assertSystemLineEnds(work.last_stdout)
            self.assertEqual(work.last_stdout.count(b"\n"), 12, out)
            for args in (["--help"], ["--version"]):
                with self.subTest(args):
                    work.Run(args=args)
                    self.assertEqual(work.last_stderr, b"")
                    self.assertSystemLineEnds(work.last_stdout)

    def test_error_lines_go_to_standard_error(self):
        # (name, files, environment, arguments, standard output, standard
        # error of the run in the folder `work`)
        cases = [
            ("a missing list", {}, {}, [], BANNER,
             lambda work: Lines(b"Error: Could not load clcities.txt",
                                b"Looked in: " + work.ProgramPath())),
            ("no usable search line", {"clcities.txt": b"sfbay\r\n",
                                       "clsearch.txt": b"road bike\r\n"}, {}, [],
             BANNER + Lines(b"Loaded 1 cities to search.",
                            b'Skipped clsearch.txt line 1: "road bike"' + NO_COMMA),
             lambda work: Lines(b"Error: clsearch.txt holds no search")),
            ("a bad setting", ONE_FEED, {"TRAWLFEED_CONNECT_TO": "nowhere"}, [], b"",
             lambda work: Lines(
                 b'Error: TRAWLFEED_CONNECT_TO must be HOST:PORT, not "nowhere"')),
            ("an unknown argument", ONE_FEED, {}, ["--bogus"], b"",
             lambda work: Lines(b'Error: unknown argument "--bogus"; trawlfeed '
                                b"--help lists the options")),
        ]
        for name, files, env, args, stdout, stderr in cases:
            with self.subTest(name), WorkDir(files) as work:
                out, status = work.Run(env, args=args)
                self.assertEqual(status, 1)
                self.assertEqual(work.last_stdout, stdout)
                self.assertEqual(work.last_stderr, stderr(work))
                self.assertSystemLineEnds(out)


class OptionsTest(RunCase):
    """The command line: --help, --version and an unknown argument read
    nothing (no setting, no list, no report) and send nothing; --no-open is
    a run that does not open the report. Without arguments a run is as
    every other case of the suites shows it."""

    def _RunWithArguments(self, args, env=None):
        """Runs with `args` in a folder of one feed's lists against a fake
        service; returns the output, the status, the requests and whether
        the folder is as it was."""
        with WorkDir(ONE_FEED) as work, ScriptedFeed(Rss(RED_BIKE)) as feed:
            out, status = work.Run(dict(feed.env, **(env or {})), args)
            self.assertViewerNotStarted(work)
            return out, status, feed.Requests(), work.Names() == sorted(ONE_FEED)

    @NeedsFakeFeed
    def test_help_version_and_unknown_arguments_read_nothing(self):
        unknown = b"; trawlfeed --help lists the options"
        eol = re.escape(EOL)
        help_text = re.compile(
            rb"Usage: trawlfeed \[--no-open\]" + eol + rb"(?:[^\r\n]*" + eol + rb")*\Z")
        cases = [
            (["--help"], help_text, 0),
            (["-h"], help_text, 0),
            (["--version"], re.compile(rb"trawlfeed \d+\.\d+\.\d+" + eol + rb"\Z"), 0),
            (["--no-open", "--version"],
             re.compile(rb"trawlfeed \d+\.\d+\.\d+" + eol + rb"\Z"), 0),
            (["--bogus"], Lines(b'Error: unknown argument "--bogus"' + unknown),
             1),
            (["--no-open", "clcities.txt"],
             Lines(b'Error: unknown argument "clcities.txt"' + unknown), 1),
        ]
        for args, want, want_status in cases:
            with self.subTest(args=args):
                out, status, requests, unchanged = self._RunWithArguments(args)
                if isinstance(want, bytes):
                    self.assertEqual(out, want)
                else:
                    self.assertRegex(out, want)
                self.assertEqual(status, want_status)
                self.assertEqual(requests, [])
                self.assertTrue(unchanged)

    @NeedsFakeFeed
    def test_help_names_the_settings_and_the_exit_statuses(self):
        out, status, _, _ = self._RunWithArguments(["--help"])
        self.assertEqual(status, 0)
        for part in [b"clcities.txt", b"clsearch.txt", b"trawlfeed.html",
                     b"--no-open", b"--version", b"TRAWLFEED_FEED_URL",
                     b"TRAWLFEED_CONNECT_TO", b"TRAWLFEED_CA_FILE",
                     b"Exit status", b"  0  ", b"  1  ", b"  2  "]:
            self.assertIn(part, out)

    @NeedsFakeFeed
    def test_options_are_read_before_the_settings(self):
        bad = {"TRAWLFEED_CONNECT_TO": "nocolon"}
        out, status, _, _ = self._RunWithArguments(["--bogus"], bad)
        self.assertEqual(out, Lines(
            b'Error: unknown argument "--bogus"; trawlfeed --help lists the '
            b'options'))
        self.assertEqual(status, 1)
        out, status, _, _ = self._RunWithArguments(["--version"], bad)
        self.assertRegex(out, rb"^trawlfeed \d")
        self.assertEqual(status, 0)

    @NeedsFakeFeed
    def test_no_open_runs_without_opening_the_report(self):
        with WorkDir(ONE_FEED) as work, ScriptedFeed(Rss(RED_BIKE)) as feed:
            out, status = work.Run(feed.env, ["--no-open"])
            self.assertEqual(out, BANNER + ONE_FEED_LOADED + Lines(
                b"Running search...",
                b"Searching city: sfbay",
                b"   bike (sss): 1 (1 new)",
                b"Found 1 new items") + WRITTEN)
            self.assertEqual(status, 0)
            self.assertEqual(len(feed.Requests()), 1)
            self.assertReport(work.Read("trawlfeed.html"), [
                b"<h3>December 13, 2026</h3>", b"<ul>", New(RED_ITEM),
                b"</ul>"])
            self.assertViewerNotStarted(work)


class KeyboardTest(unittest.TestCase):
    """Keys typed into a real terminal. The only feed fails (nothing listens
    on the port), so it takes five fetches a second apart unless Escape ends
    the pass."""

    FILES = {"clcities.txt": b"sfbay\r\n", "clsearch.txt": b"sss, bike\r\n"}
    PREFIX = b"   bike (sss): "

    def test_escape_ends_the_search_pass(self):
        cases = {
            "escape": ESCAPE,
            # Another key is polled and passed over, and the Escape after
            # it still ends the pass.
            "a letter, then escape": b"x" + ESCAPE,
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
                    self.assertEqual(session.Expect(b"Found 0 new items\n"),
                                     b"Stopped early: 1 of 1 searches not run.\n"
                                     b"Found 0 new items\n")
                    session.Expect(b"No changes... exiting\n")
                    self.assertEqual(session.Finish(), 0)
                    self.assertNotIn(b"Failed", session.Text())
                finally:
                    session.Close()

    def test_a_terminal_shows_utf8_text_as_written(self):
        """A query in UTF-8 shows as the same characters in a terminal: on
        Windows the console is written in UTF-16 whatever its code page
        (Wine then writes the terminal in its locale, UTF-8 here)."""
        files = {"clcities.txt": b"sfbay\r\n",
                 "clsearch.txt": "sss, v\u00e9lo \u20ac\r\n".encode("utf-8")}
        with WorkDir(files) as work:
            session = work.StartInTerminal({"LANG": "C.UTF-8",
                                            "LC_ALL": "C.UTF-8"})
            try:
                session.Expect("   v\u00e9lo \u20ac (sss): ".encode("utf-8"))
                session.Expect(b". ")
                session.Send(ESCAPE)
                session.Expect(b"Aborted\n")
                self.assertEqual(session.Finish(), 0)
            finally:
                session.Close()

    def _EscapeAfterTheFirstRequest(self, response, once_closed=False):
        """Runs the one feed against the fake service answering `response`,
        types Escape once the service has the first request (with
        `once_closed`, once the client has also closed that connection),
        and returns the rest of the feed's line; checks that no second
        request came."""
        script = b"[" + FeedPath(b"sss", b"bike") + b"]\n" + response
        with WorkDir(self.FILES) as work, ScriptedFeed(script) as feed:
            session = work.StartInTerminal(feed.env)
            try:
                session.Expect(self.PREFIX)
                # The first poll came before the request: the keyboard is
                # read by now.
                deadline = time.monotonic() + 30
                while ((not feed.Requests() or
                        (once_closed and not feed.ClosedConnections())) and
                       time.monotonic() < deadline):
                    time.sleep(0.05)
                self.assertEqual(len(feed.Requests()), 1)
                if once_closed:
                    self.assertEqual(feed.ClosedConnections(), 1)
                session.Send(ESCAPE)
                rest_of_line = session.Expect(b"Aborted\n", timeout=20)
                session.Expect(b"No changes... exiting\n")
                self.assertEqual(session.Finish(), 0)
                self.assertEqual(len(feed.Requests()), 1)
                return rest_of_line
            finally:
                session.Close()

    @NeedsFakeFeed
    def test_escape_during_a_fetch_that_waits(self):
        """The server takes the request and sends nothing: Escape typed
        during the fetch's wait ends the pass at once, not after the wait
        (5.5 s) and a retry."""
        self.assertEqual(self._EscapeAfterTheFirstRequest(b"silent\n"),
                         b"Aborted\n")

    @NeedsFakeFeed
    def test_escape_during_a_long_retry_after_pause(self):
        """The server asks for a pause of 60 s; Escape typed during it ends
        the pass at the next of its once-a-second polls. The service holds
        the connection until the client has read the answer and closed it:
        Escape typed only then comes in the pause, not in the fetch."""
        self.assertEqual(self._EscapeAfterTheFirstRequest(
            b"status HTTP/1.1 503 Service Unavailable\n"
            b"header Retry-After: 60\n"
            b"length\n"
            b"hold\n", once_closed=True), b". Aborted\n")

class StopTest(RunCase):
    """Ctrl+C typed in a terminal, and SIGTERM, end the pass as Escape does:
    what was found is saved, the lock file is gone, and the exit status is
    130; the report is not opened. The first feed gives a listing, the
    second one's server takes the request and stays silent: the stop comes
    during that fetch."""

    FILES = {"clcities.txt": b"sfbay\r\n",
             "clsearch.txt": b"sss, bike\r\nsss, lamp\r\nsss, desk\r\n"}
    SCRIPT = (b"[" + FeedPath(b"sss", b"bike") + b"]\n" + Rss(RED_BIKE) +
              b"[" + FeedPath(b"sss", b"lamp") + b"]\nsilent\n")

    def _AwaitRequests(self, feed, count):
        deadline = time.monotonic() + 30
        while len(feed.Requests()) < count and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertEqual(len(feed.Requests()), count)

    def assertSavedAndUnlocked(self, work, feed):
        self.assertEqual(len(feed.Requests()), 2)
        self.assertReport(work.Read("trawlfeed.html"), [
            b"<h3>December 13, 2026</h3>", b"<ul>", New(RED_ITEM), b"</ul>"])
        self.assertEqual(work.Names(), sorted(list(self.FILES) +
                                              ["trawlfeed.html"]))
        self.assertViewerNotStarted(work)

    @NeedsFakeFeed
    def test_ctrl_c_in_a_terminal(self):
        with WorkDir(self.FILES) as work, ScriptedFeed(self.SCRIPT) as feed:
            session = work.StartInTerminal(feed.env)
            try:
                session.Expect(b"   lamp (sss): ")
                self._AwaitRequests(feed, 2)
                session.Send(CTRL_C)
                self.assertEqual(session.Expect(b"Aborted\n", timeout=20),
                                 b"Aborted\n")
                self.assertEqual(session.Expect(b"Found 1 new items\n"),
                                 b"Stopped early: 2 of 3 searches not run.\n"
                                 b"Found 1 new items\n")
                session.Expect(b"Done!\n")
                self.assertEqual(session.Finish(), 130)
            finally:
                session.Close()
            self.assertSavedAndUnlocked(work, feed)

    @NeedsFakeFeed
    def test_sigterm(self):
        if harness.IsWindowsBuild():
            self.skipTest("a signal to Wine ends Wine, not the program")
        with WorkDir(self.FILES) as work, ScriptedFeed(self.SCRIPT) as feed:
            process = subprocess.Popen(
                harness.ToolCommand(), cwd=work.path,
                env=work._Environment(feed.env), stdin=subprocess.DEVNULL,
                stdout=subprocess.PIPE)
            try:
                self._AwaitRequests(feed, 2)
                process.send_signal(signal.SIGTERM)
                out, _ = process.communicate(timeout=30)
            finally:
                if process.poll() is None:
                    process.kill()
                    process.wait()
            self.assertEqual(process.returncode, 130)
            self.assertEqual(out, BANNER + Lines(
                b"Loaded 1 cities to search.", b"Loaded 3 search terms.",
                b"Running search...", b"Searching city: sfbay",
                b"   bike (sss): 1 (1 new)", b"   lamp (sss): Aborted",
                b"Stopped early: 2 of 3 searches not run.",
                b"Found 1 new items") + WRITTEN)
            self.assertSavedAndUnlocked(work, feed)


if __name__ == "__main__":
    sys.exit(harness.Main(sys.modules[__name__]))
