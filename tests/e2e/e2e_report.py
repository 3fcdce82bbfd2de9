#!/usr/bin/env python3
"""End-to-end cases of the report, trawlfeed.html.

What runs in one folder make of it, one run at a time, what a hostile
feed's markup becomes in it, a report that cannot be read or saved, and the
viewer that opens it. Faults of bigger or damaged reports are cases of
e2e_faults.py.
Arguments and what every run gets: see harness.py.
"""

import os
import re
import subprocess
import sys
import tempfile
import threading
import time
import unittest

import harness
from harness import (BANNER, BLUE_BIKE, BLUE_ITEM, ESCAPE, FOLDER, FeedPath,
                     GREEN_BIKE, GREEN_ITEM, IsWindowsBuild, KIDS_BIKE,
                     KIDS_ITEM, FileLines, Lines, NO_CHANGES, NeedsFakeFeed, New, ONE_FEED,
                     ONE_FEED_LOADED, Old, RED_BIKE, RED_ITEM, Rss, RunCase,
                     ScriptedFeed, WRITTEN, WorkDir)

# A listing of the same day as RED_BIKE, and its list item.
YELLOW_BIKE = (b"Yellow bike", b"http://sfbay.craigslist.org/bik/103.html",
               b"2026-12-13T11:00:00-08:00")
YELLOW_ITEM = (b'<li>2026-12-13 <a href="http://sfbay.craigslist.org/bik/103.html">'
               b'Yellow bike</a>')


REPORT = "trawlfeed.html"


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


class EarlierReportTest(RunCase):

    @NeedsFakeFeed
    def test_an_earlier_versions_report_is_kept_and_gains_the_head_once(self):
        """A report written by an earlier version: no head, entries without
        fields, one still marked NEW. The same feed serving its listings
        finds none new; a new listing rewrites it with every old entry as
        it was and the head once, and later runs keep one head."""
        earlier = FileLines(
            b"<h3>Trawlfeed build for 12-13-2026 at 10:00:00</h3>",
            b"<h3>December 13, 2026</h3>",
            b"<ul>",
            RED_ITEM + b" <b>NEW</b></li>",
            Old(BLUE_ITEM, None),
            b"</ul>",
            b"<h3>December 5, 2026</h3>",
            b"<ul>",
            Old(KIDS_ITEM, None),
            b"</ul>")
        loaded_old = ONE_FEED_LOADED + Lines(b"Loaded old file with 3 lines.")
        searching = Lines(b"Running search...", b"Searching city: sfbay")
        with WorkDir(dict(ONE_FEED, **{REPORT: earlier})) as work, \
                ScriptedFeed(Rss(KIDS_BIKE, RED_BIKE, BLUE_BIKE)) as feed:
            out, status = work.Run(feed.env)
            self.assertEqual(out, BANNER + loaded_old + searching + Lines(
                b"   bike (sss): 3 (0 new)") + NO_CHANGES)
            self.assertEqual(status, 0)
            self.assertEqual(work.Read(REPORT), earlier)

            for run, (listing, item) in enumerate([(GREEN_BIKE, GREEN_ITEM),
                                                  (YELLOW_BIKE, YELLOW_ITEM)]):
                feed.SetScript(Rss(listing, KIDS_BIKE, RED_BIKE, BLUE_BIKE))
                out, status = work.Run(feed.env)
                self.assertEqual(out, BANNER + ONE_FEED_LOADED + Lines(
                    b"Loaded old file with %d lines." % (3 + run)) +
                    searching + Lines(b"   bike (sss): 4 (1 new)",
                                      b"Found 1 new items") + WRITTEN)
                self.assertEqual(status, 0)
                found = [Old(GREEN_ITEM), New(YELLOW_ITEM)] if run else \
                    [New(GREEN_ITEM)]
                self.assertReport(work.Read(REPORT), [
                    b"<h3>December 13, 2026</h3>",
                    b"<ul>"] + sorted(found + [
                        Old(BLUE_ITEM, None), Old(RED_ITEM, None)],
                        reverse=True) + [
                    b"</ul>",
                    b"<h3>December 5, 2026</h3>",
                    b"<ul>",
                    Old(KIDS_ITEM, None),
                    b"</ul>",
                ])


# The markup a report may hold: its own headings, lists and marks, and
# links to web addresses or to nowhere ("#") with no quote inside.
REPORT_TAG = re.compile(
    rb'</?(?:h3|h4|ul|li|b|p|strong|div|body|html)>|</a>|<a href="(?:#|https?://[^"<>]*)">'
    rb'|<span class="(?:price|place|from)">|</span>'
    rb'|<div class="(?:summary|news)">|<p class="(?:failed|stopped)">')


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
            head = harness.REPORT_HEAD.match(report)
            self.assertIsNotNone(head)
            text = REPORT_TAG.sub(b"", report[head.end():])
            self.assertNotIn(b"<", text)
            self.assertNotIn(b">", text)
            # Each listing's link once in its day (and once on top).
            links = re.findall(rb'<a href="([^"]*)">', b"\r\n".join(items))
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
OLD_REPORT = FileLines(
    b"<h3>Trawlfeed build for 12-13-2026 at 18:00:00</h3>",
    b"<h3>December 13, 2026</h3>",
    b"<ul>",
    Old(BLUE_ITEM),
    b"</ul>")


class HistorySurvivesTest(RunCase):
    """A previous report of five entries, changed as files really are, and
    one feed with one new listing: every old entry stays in the new report."""

    OLD_ITEMS = [
        b'<li>2026-12-1%d <a href="http://sfbay.craigslist.org/bik/%03d.html">'
        b'Old bike %d</a>' % (n % 3, n, n) for n in range(1, 6)]

    def _OldReport(self, line_end):
        lines = [b"<h3>Trawlfeed build for 12-12-2026 at 10:00:00</h3>",
                 b"<h3>December 12, 2026</h3>", b"<ul>"]
        lines += [Old(item) for item in self.OLD_ITEMS]
        lines += [b"</ul>"]
        return b"".join(line + line_end for line in lines)

    def _SetAttribute(self, work, flag):
        # Wine's own attrib sets the attribute as Windows programs see it.
        subprocess.run([harness.Config.runner, "cmd", "/c", "attrib", flag, REPORT],
                       cwd=work.path, env=harness.ToolEnvironment(),
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=harness.RUN_TIMEOUT,
                       check=True)

    def _Attributes(self, work):
        done = subprocess.run([harness.Config.runner, "cmd", "/c", "attrib", REPORT],
                              cwd=work.path, env=harness.ToolEnvironment(),
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, timeout=harness.RUN_TIMEOUT)
        return done.stdout.split(REPORT.encode())[0].decode("ascii", "replace")

    def _RunKeepsEveryOldEntry(self, work, feed, counts):
        """Runs the one feed over the old report of OLD_ITEMS, whose feed
        line ends with `counts`: its five entries are read, and the new
        report holds them all beside the green bike, new."""
        out, status = work.Run(feed.env)
        self.assertEqual(out, BANNER + ONE_FEED_LOADED + Lines(
            b"Loaded old file with 5 lines.",
            b"Running search...",
            b"Searching city: sfbay",
            b"   bike (sss): " + counts,
            b"Found 1 new items") + WRITTEN)
        self.assertEqual(status, 0)
        entries = [line for line in work.Read(REPORT).split(b"\r\n")
                   if line.startswith(b"<li>")]
        self.assertEqual(sorted(entries),
                         sorted([New(GREEN_ITEM)] +
                                [Old(item) for item in self.OLD_ITEMS]))

    @NeedsFakeFeed
    def test_every_old_entry_survives(self):
        cases = [("CR LF", self._OldReport(b"\r\n"), None),
                 ("LF", self._OldReport(b"\n"), None),
                 ("CR", self._OldReport(b"\r"), None),
                 ("byte 26 at the very end", self._OldReport(b"\r\n") + b"\x1a", None)]
        if IsWindowsBuild():
            cases += [("hidden", self._OldReport(b"\r\n"), "+h"),
                      ("system", self._OldReport(b"\r\n"), "+s")]
        for name, report, attribute in cases:
            with self.subTest(name), WorkDir(dict(ONE_FEED, **{REPORT: report})) as work, \
                    ScriptedFeed(Rss(GREEN_BIKE)) as feed:
                if attribute:
                    self._SetAttribute(work, attribute)
                self._RunKeepsEveryOldEntry(work, feed, b"1 (1 new)")
                if attribute:
                    # A hidden or system report stays so when replaced.
                    self.assertIn(attribute[1].upper(), self._Attributes(work))


    @NeedsFakeFeed
    def test_a_report_an_editor_reshaped_keeps_every_listing(self):
        """A report re-saved by an editor: entries joined on one line, tags
        in capitals, "<li>" and "</li>" on lines of their own, UTF-16 with
        its mark (Notepad's "Unicode"). Every entry is read, keeps its
        identity (the old listing the feed serves again is not new), and
        the next report holds them all."""
        report = self._OldReport(b"\r\n")
        own_lines = report.replace(b"<li>", b"  <li>\r\n    ").replace(
            b"</li>", b"\r\n  </li>")
        cases = [
            ("joined on one line", report.replace(b"\r\n", b"") + b"\r\n"),
            ("capitals", report.replace(b"li>", b"LI>").replace(b"ul>", b"UL>")
             .replace(b"<a href", b"<A HREF").replace(b"</a>", b"</A>")),
            ("tags on lines of their own", own_lines),
            ("UTF-16", b"\xff\xfe" + report.decode().encode("utf-16-le")),
            ("UTF-16 big end first", b"\xfe\xff" + own_lines.decode().encode("utf-16-be")),
        ]
        old_bike = (b"Old bike 1", b"http://sfbay.craigslist.org/bik/001.html",
                    b"2026-12-11T09:00:00-08:00")
        for name, reshaped in cases:
            with self.subTest(name), WorkDir(dict(ONE_FEED, **{REPORT: reshaped})) as work, \
                    ScriptedFeed(Rss(GREEN_BIKE, old_bike)) as feed:
                self._RunKeepsEveryOldEntry(work, feed, b"2 (1 new)")


class LinkedReportTest(RunCase):

    @NeedsFakeFeed
    def test_a_report_that_is_a_link_is_saved_through_it(self):
        """trawlfeed.html links to a report kept in another folder: it is
        read through the link, and the save replaces the file the link
        leads to and keeps the link."""
        if IsWindowsBuild():
            self.skipTest("a symbolic link of the POSIX file system")
        with WorkDir(ONE_FEED) as work, ScriptedFeed(Rss(RED_BIKE, BLUE_BIKE)) as feed:
            os.mkdir(work.Path("kept"))
            with open(work.Path("kept/report.html"), "wb") as f:
                f.write(OLD_REPORT)
            os.symlink("kept/report.html", work.Path(REPORT))
            out, status = work.Run(feed.env)
            self.assertIn(Lines(b"Loaded old file with 1 lines."), out)
            self.assertIn(Lines(b"   bike (sss): 2 (1 new)") + Lines(b"Found 1 new items"), out)
            self.assertEqual(status, 0)
            self.assertTrue(os.path.islink(work.Path(REPORT)))
            self.assertEqual(os.readlink(work.Path(REPORT)), "kept/report.html")
            saved = work.Read("kept/report.html")
            self.assertIn(New(RED_ITEM), saved)
            self.assertIn(Old(BLUE_ITEM), saved)
            self.assertEqual(os.listdir(work.Path("kept")), ["report.html"])


class ReportFailureTest(RunCase):

    @NeedsFakeFeed
    def test_report_that_cannot_be_saved_ends_the_run_before_the_search(self):
        # The save is tried before any feed is fetched, so no pass is lost.
        # Under Wine the mode 0444 is the file's read-only attribute.
        # The error line names the cause, the same on every system.
        cases = [
            ("read-only report", OLD_REPORT, 0o444,
             Lines(b"Loaded old file with 1 lines."), b"permission denied"),
            ("a folder named trawlfeed.html", FOLDER, None, b"", b"is a folder"),
        ]
        with ScriptedFeed(Rss(RED_BIKE, BLUE_BIKE)) as feed:
            for name, report, mode, loaded_old, cause in cases:
                files = dict(ONE_FEED, **{"trawlfeed.html": report})
                with self.subTest(name), WorkDir(files) as work:
                    if mode is not None:
                        os.chmod(work.Path("trawlfeed.html"), mode)
                    before = work.Names()
                    out, status = work.Run(feed.env)
                    self.assertEqual(out, BANNER + ONE_FEED_LOADED +
                                     loaded_old + Lines(
                                         b"Error: Could not write "
                                         b"trawlfeed.html (" + cause + b")"))
                    self.assertEqual(status, 1)
                    self.assertEqual(feed.Requests(), [])
                    # Neither a lock file nor a trial file is left.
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
    def test_archive_that_cannot_be_saved_ends_the_run_before_the_search(self):
        # With report_days the report's October listing would move to its
        # archive at the end of the run: that save is tried before any feed
        # is fetched, whether the report links the archive already (the run
        # would only add to it) or not, and the line names the archive.
        # Under Wine the mode 0444 is the file's read-only attribute.
        archive_name = "trawlfeed-2026-10.html"
        archive = FileLines(
            b"<h3>Trawlfeed build for 10-20-2026 at 09:00:00</h3>",
            b"<h3>October 5, 2026</h3>", b"<ul>",
            b'<li>2026-10-05 <a href="http://sfbay.craigslist.org/bik/90.html">'
            b"Rack</a></li>",
            b"</ul>")
        report = [
            b"<h3>Trawlfeed build for 12-13-2026 at 18:00:00</h3>",
            b"<h3>December 13, 2026</h3>", b"<ul>", Old(BLUE_ITEM),
            b'<li>2026-10-02 <a href="http://sfbay.craigslist.org/bik/91.html">'
            b"Bell</a></li>",
            b"</ul>"]
        link = (b'<p class="archive"><a href="trawlfeed-2026-10.html">'
                b"October 2026</a></p>")
        cases = [
            ("read-only archive the report links", FileLines(*report, link),
             archive, 0o444,
             Lines(b"Loaded 1 lines from 1 archive."), b"permission denied"),
            ("a folder in place of an archive", FileLines(*report), FOLDER,
             None, b"", b"is a folder"),
        ]
        with ScriptedFeed(Rss(RED_BIKE, BLUE_BIKE)) as feed:
            for name, report_bytes, archive_bytes, mode, loaded, cause in cases:
                files = dict(ONE_FEED, **{REPORT: report_bytes,
                                          archive_name: archive_bytes,
                                          "trawlfeed.ini": b"report_days = 10\r\n"})
                with self.subTest(name), WorkDir(files) as work:
                    if mode is not None:
                        os.chmod(work.Path(archive_name), mode)
                    before = work.Names()
                    out, status = work.Run(feed.env)
                    self.assertEqual(out, BANNER + ONE_FEED_LOADED + Lines(
                        b"Loaded old file with 2 lines.") + loaded + Lines(
                            b"Error: Could not write " +
                            archive_name.encode() + b" (" + cause + b")"))
                    self.assertEqual(status, 1)
                    self.assertEqual(feed.Requests(), [])
                    self.assertEqual(work.Names(), before)
                    self.assertEqual(work.Read(REPORT), report_bytes)
                    if archive_bytes is FOLDER:
                        self.assertEqual(os.listdir(work.Path(archive_name)), [])
                    else:
                        self.assertEqual(work.Read(archive_name), archive_bytes)
                        self.assertEqual(os.stat(work.Path(
                            archive_name)).st_mode & 0o777, mode)
                    self.assertViewerNotStarted(work)

    @NeedsFakeFeed
    def test_an_unusable_lock_file_is_named_and_ends_the_run(self):
        # The lock's own name is taken by a folder (or a FIFO): that name,
        # not the report's, is in the error line.
        cases = [("a folder", FOLDER, b"is a folder")]
        if not IsWindowsBuild():
            cases.append(("a FIFO", "fifo", b"invalid argument"))
        for name, lock, cause in cases:
            files = dict(ONE_FEED, **{"trawlfeed.html": OLD_REPORT})
            if lock is FOLDER:
                files["trawlfeed.lock"] = FOLDER
            with self.subTest(name), WorkDir(files) as work, \
                    ScriptedFeed(Rss(RED_BIKE)) as feed:
                if lock == "fifo":
                    os.mkfifo(work.Path("trawlfeed.lock"))
                before = work.Names()
                out, status = work.Run(feed.env)
                self.assertEqual(out, BANNER + ONE_FEED_LOADED + Lines(
                    b"Error: Could not write trawlfeed.lock (" + cause + b")"))
                self.assertEqual(status, 1)
                self.assertEqual(feed.Requests(), [])
                self.assertEqual(work.Names(), before)
                self.assertEqual(work.Read("trawlfeed.html"), OLD_REPORT)

    @NeedsFakeFeed
    @unittest.skipIf(os.name != "posix" or os.geteuid() == 0,
                     "root writes into every folder")
    def test_folder_that_takes_no_new_file_ends_the_run_before_the_search(self):
        files = dict(ONE_FEED, **{"trawlfeed.html": OLD_REPORT})
        with WorkDir(files) as work, ScriptedFeed(Rss(RED_BIKE)) as feed:
            os.chmod(work.path, 0o555)
            try:
                out, status = work.Run(feed.env)
            finally:
                os.chmod(work.path, 0o755)
            self.assertEqual(out, BANNER + ONE_FEED_LOADED + Lines(
                b"Error: Could not write trawlfeed.html (permission denied)"))
            self.assertEqual(status, 1)
            self.assertEqual(feed.Requests(), [])
            self.assertEqual(work.Names(), sorted(files))
            self.assertEqual(work.Read("trawlfeed.html"), OLD_REPORT)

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
                b"Error: Could not read trawlfeed.html (permission denied)"))
            self.assertEqual(status, 1)
            self.assertEqual(feed.Requests(), [])
            self.assertEqual(work.Names(), sorted(files))
            self.assertEqual(work.Read("trawlfeed.html"), OLD_REPORT)
            self.assertViewerNotStarted(work)


    @NeedsFakeFeed
    def test_a_report_cut_inside_an_entry_ends_the_run_before_the_search(self):
        # Taking the entries before the cut would drop the rest from the
        # next report without a word.
        for name, report, cause in [
                ("cut inside an entry", OLD_REPORT[:-len(b"</li>\r\n</ul>\r\n") - 5],
                 b"the entry of line 4 has no end"),
                ("UTF-16 without its mark", OLD_REPORT.decode().encode("utf-16-le"),
                 b"it holds NUL bytes")]:
            files = dict(ONE_FEED, **{"trawlfeed.html": report})
            with self.subTest(name), WorkDir(files) as work, \
                    ScriptedFeed(Rss(RED_BIKE)) as feed:
                out, status = work.Run(feed.env)
                self.assertEqual(out, BANNER + ONE_FEED_LOADED + Lines(
                    b"Error: Could not read trawlfeed.html (" + cause + b")"))
                self.assertEqual(status, 1)
                self.assertEqual(feed.Requests(), [])
                self.assertEqual(work.Names(), sorted(files))
                self.assertEqual(work.Read("trawlfeed.html"), report)
                self.assertViewerNotStarted(work)


class FullDiskTest(RunCase):

    @NeedsFakeFeed
    @unittest.skipIf(not sys.platform.startswith("linux") or os.geteuid() != 0,
                     "mounts a small file system for the run (Linux, by a user "
                     "allowed to mount)")
    def test_full_disk_at_the_save_says_so_and_leaves_the_old_report(self):
        # The old report fills more than half of a small file system, so the
        # new one cannot be written beside it: the probe before the search
        # passes (its trial file is empty), the save after it fails.
        old = FileLines(b"<h3>Trawlfeed build for 12-01-2026 at 18:00:00</h3>",
                    b"<h3>December 1, 2026</h3>", b"<ul>",
                    *[b'<li>2026-12-01 <a href="http://sfbay.craigslist.org/'
                      b'bik/%d.html">Old bike number %d</a></li>' % (9000 + i, i)
                      for i in range(2000)],
                    b"</ul>")
        with WorkDir() as work, ScriptedFeed(Rss(RED_BIKE, BLUE_BIKE)) as feed:
            mounted = subprocess.run(
                ["mount", "-t", "tmpfs", "-o", "size=%dk" % (len(old) // 1024 + 64),
                 "tmpfs", work.path], stdout=subprocess.DEVNULL,
                stderr=subprocess.DEVNULL).returncode == 0
            if not mounted:
                self.skipTest("no tmpfs could be mounted here")
            try:
                for name, content in dict(ONE_FEED, **{REPORT: old}).items():
                    with open(work.Path(name), "wb") as f:
                        f.write(content)
                out, status = work.Run(feed.env)
                self.assertTrue(out.endswith(Lines(
                    b"Found 2 new items",
                    b"Error: Could not write trawlfeed.html (disk full)")), out)
                self.assertEqual(status, 1)
                self.assertEqual(work.Read(REPORT), old)
                # Neither the save's temporary file nor the lock is left.
                self.assertEqual(work.Names(), sorted(ONE_FEED) + [REPORT])
                self.assertViewerNotStarted(work)
            finally:
                subprocess.run(["umount", work.path])


class OneRunPerFolderTest(RunCase):
    """A run holds the folder from before it reads the report until it has
    saved it: a second run in the same folder ends at once, before it reads
    the report or fetches anything; a run that was killed holds nothing.

    The first run holds the folder in a long pause that its second feed's
    server asks for (Retry-After: 60), on a terminal, so that Escape ends it
    when the case is ready."""

    FILES = {"clcities.txt": b"sfbay\r\n",
             "clsearch.txt": b"sss, bike\r\nsss, lamp\r\n",
             "trawlfeed.html": OLD_REPORT}
    SCRIPT = (b"[" + FeedPath(b"sss", b"bike") + b"]\n" +
              Rss(RED_BIKE, BLUE_BIKE) +
              b"[" + FeedPath(b"sss", b"lamp") + b"]\n"
              b"status HTTP/1.1 503 Service Unavailable\n"
              b"header Retry-After: 60\n")

    @NeedsFakeFeed
    def test_a_second_run_in_the_folder_ends_at_once(self):
        # The service holds the 503 until the first run has read it and
        # closed the connection: Escape, typed only then, comes in the pause.
        script = self.SCRIPT + b"length\nhold\n"
        with WorkDir(self.FILES) as work, ScriptedFeed(script) as feed:
            first = work.StartInTerminal(feed.env)
            try:
                first.Expect(b"   bike (sss): 2 (1 new)\n")
                first.Expect(b"   lamp (sss): ")
                started = time.monotonic()
                out, status = work.Run(feed.env)
                elapsed = time.monotonic() - started
                self.assertEqual(out, BANNER + Lines(
                    b"Loaded 1 cities to search.",
                    b"Loaded 2 search terms.",
                    b"Error: another run is using this folder"))
                self.assertEqual(status, 1)
                # It did not wait for the first run, which still pauses.
                self.assertIsNone(first.process.poll())
                self.assertLess(elapsed, 30)
                bike_requests = [head for head in feed.RequestHeads()
                                 if FeedPath(b"sss", b"bike") in head[0]]
                self.assertEqual(len(bike_requests), 1)

                deadline = time.monotonic() + 30
                while (feed.ClosedConnections() < 2 and
                       time.monotonic() < deadline):
                    time.sleep(0.05)
                self.assertEqual(feed.ClosedConnections(), 2)
                first.Send(ESCAPE)
                self.assertEqual(first.Expect(b"Aborted\n"), b". Aborted\n")
                first.Expect(b"Found 1 new items\n")
                first.Expect(b"Done!\n")
                self.assertEqual(first.Finish(), 0)
            finally:
                first.Close()
            entries = sorted(line for line in work.Read(REPORT).split(b"\r\n")
                             if line.startswith(b"<li>"))
            self.assertEqual(entries, sorted([New(RED_ITEM), Old(BLUE_ITEM)]))
            self.assertEqual(work.Names(), sorted(self.FILES))
            self.assertViewerOpenedReport(work)

    @NeedsFakeFeed
    def test_a_run_killed_while_it_holds_the_folder_holds_nothing(self):
        with WorkDir(self.FILES) as work, ScriptedFeed(self.SCRIPT) as feed:
            first = work.StartInTerminal(feed.env)
            try:
                first.Expect(b"   lamp (sss): ")
            finally:
                first.Close()  # SIGKILL, to the program and all it started
            if not IsWindowsBuild():
                # The lock file stays, held by nobody (Windows removes it
                # with the last handle).
                self.assertIn("trawlfeed.lock", work.Names())
            self.assertEqual(work.Read(REPORT), OLD_REPORT)
            feed.SetScript(Rss(RED_BIKE, BLUE_BIKE))
            out, status = work.Run(feed.env)
            self.assertEqual(out, BANNER + Lines(
                b"Loaded 1 cities to search.",
                b"Loaded 2 search terms.",
                b"Loaded old file with 1 lines.",
                b"Running search...",
                b"Searching city: sfbay",
                b"   bike (sss): 2 (1 new)",
                b"   lamp (sss): 2 (0 new)",
                b"Found 1 new items") + WRITTEN)
            self.assertEqual(status, 0)
            self.assertEqual(work.Names(), sorted(self.FILES))


class ViewerTest(RunCase):
    """Whether the viewer is started, and on what, is checked by the cases
    above after each run: once after a report was written, never after a
    run that found nothing new or could not write it."""

    @NeedsFakeFeed
    def test_run_without_an_opener_ends_normally(self):
        if IsWindowsBuild():
            self.skipTest("the Windows build asks the shell to open the report")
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

    # An opener that complains at length, as xdg-open does without a
    # desktop, and then stays until its FIFO is written to, as one that
    # runs the browser until it is closed.
    LOUD_OPENER = """#!/bin/sh
printf '%%s\\n' "$@" > '%(folder)s/call'
i=0
while [ $i -lt 50 ]; do
  echo "xdg-open: no method available for opening '$1'"
  echo "/usr/bin/xdg-open: 882: www-browser: not found" >&2
  i=$((i + 1))
done
read line < '%(folder)s/hold'
"""

    @NeedsFakeFeed
    def test_the_opener_says_nothing_on_the_console_and_is_not_waited_for(self):
        if IsWindowsBuild():
            self.skipTest("the Windows build asks the shell to open the report")
        with WorkDir(ONE_FEED) as work, ScriptedFeed(
                Rss(RED_BIKE)) as feed, tempfile.TemporaryDirectory(
                    prefix="trawlfeed-opener-") as folder:
            hold = os.path.join(folder, "hold")
            os.mkfifo(hold)
            for name in harness.OPENER_NAMES:
                script = os.path.join(folder, name)
                with open(script, "w") as f:
                    f.write(self.LOUD_OPENER % {"folder": folder})
                os.chmod(script, 0o755)
            path = folder + os.pathsep + os.environ.get("PATH", os.defpath)
            # The opener is released only once the run has ended (or after
            # OPENER_TIMEOUT, should the run wait for it): opening the FIFO
            # for writing waits for the opener to be at its other end.
            run_ended = threading.Event()
            ended_first = []

            def Release():
                run_ended.wait(harness.OPENER_TIMEOUT)
                ended_first.append(run_ended.is_set())
                os.close(os.open(hold, os.O_WRONLY))

            releaser = threading.Thread(target=Release)
            releaser.start()
            try:
                out, status = work.Run(dict(feed.env, PATH=path))
            finally:
                run_ended.set()
                releaser.join(harness.OPENER_TIMEOUT)
                if releaser.is_alive():  # no opener came: let the thread go
                    os.close(os.open(hold, os.O_RDONLY | os.O_NONBLOCK))
                    releaser.join()
            self.assertEqual(ended_first, [True],
                             "the run waited for the opener to end")
            self.assertEqual(out, BANNER + ONE_FEED_LOADED + Lines(
                b"Running search...",
                b"Searching city: sfbay",
                b"   bike (sss): 1 (1 new)",
                b"Found 1 new items") + WRITTEN)
            self.assertEqual(work.last_stderr, b"")
            self.assertEqual(status, 0)
            with open(os.path.join(folder, "call"), "rb") as f:
                self.assertEqual(f.read(), b"trawlfeed.html\n")


if __name__ == "__main__":
    sys.exit(harness.Main(sys.modules[__name__]))
