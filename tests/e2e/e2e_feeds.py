#!/usr/bin/env python3
"""End-to-end cases of the search pass and its feeds.

Which feeds a run requests, in what order and with what retries, and what
each feed's line says; and the setting that sends every connection
elsewhere (TRAWLFEED_CONNECT_TO). Servers and feeds that misbehave are cases
of e2e_faults.py; what a feed's markup becomes in the report, of
e2e_report.py.
Arguments and what every run gets: see harness.py.
"""

import sys
import unittest

import harness
from harness import (BANNER, IsWindowsBuild, BLUE_BIKE, BLUE_ITEM, FeedPath, Head, Lines,
                     NeedsFakeFeed, New, ONE_FEED, RED_BIKE, RED_ITEM, Rss,
                     RunCase, ScriptedFeed, WRITTEN, WorkDir)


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


class ListLineEndsTest(RunCase):

    @NeedsFakeFeed
    def test_lists_with_any_line_ends_give_clean_requests(self):
        bike = FeedPath(b"sss", b"bike")
        car = FeedPath(b"bia", b"car")
        for cities, searches in [
                (b"sfbay\nboston\n", b"sss, bike\nbia, car\n"),
                (b"sfbay\rboston", b"sss, bike\rbia, car"),
                (b"# c\r\nsfbay\nboston\r", b"sss, bike\r\n\nbia, car\r")]:
            with self.subTest(cities=cities, searches=searches), WorkDir(
                    {"clcities.txt": cities, "clsearch.txt": searches}) as work, \
                    ScriptedFeed(Rss(RED_BIKE)) as feed:
                out, status = work.Run(feed.env)
                self.assertEqual(out, BANNER + Lines(
                    b"Loaded 2 cities to search.",
                    b"Loaded 2 search terms.",
                    b"Running search...",
                    b"Searching city: sfbay",
                    b"   bike (sss): 1 (1 new)",
                    b"   car (bia): 1 (0 new)",
                    b"Searching city: boston",
                    b"   bike (sss): 1 (0 new)",
                    b"   car (bia): 1 (0 new)",
                    b"Found 1 new items") + WRITTEN)
                self.assertEqual(status, 0)
                self.assertEqual(feed.RequestHeads(), [
                    Head(bike, b"sfbay"), Head(car, b"sfbay"),
                    Head(bike, b"boston"), Head(car, b"boston")])


class CutResponseTest(RunCase):
    """A response cut short is a failed attempt: no part of it reaches the
    report, and the feed is fetched again."""

    @NeedsFakeFeed
    def test_cut_responses_are_retried_and_only_whole_ones_are_read(self):
        whole = Rss(RED_BIKE, BLUE_BIKE)
        script = (
            # Closed inside the second item's link, with a Content-Length
            # of the whole.
            whole + b"length\nclose-after bik/10\n" +
            # Reset right after the first item: natively without a
            # Content-Length; Wine shows a reset to Windows programs as an
            # orderly close, so there the Content-Length shows the cut.
            whole + (b"length\n" if IsWindowsBuild() else b"") + b"reset-after </item>\n" +
            # A Content-Length larger than the body, the connection held.
            whole + b"length +50\nhold\n" +
            # Then whole: no Content-Length, closed by the server.
            whole)
        with WorkDir(ONE_FEED) as work, ScriptedFeed(script) as feed:
            out, status = work.Run(feed.env)
            self.assertEqual(out, BANNER + Lines(
                b"Loaded 1 cities to search.",
                b"Loaded 1 search terms.",
                b"Running search...",
                b"Searching city: sfbay",
                b"   bike (sss): . . . 2 (2 new)",
                b"Found 2 new items") + WRITTEN)
            self.assertEqual(status, 0)
            self.assertEqual(len(feed.Requests()), 4)
            self.assertReport(work.Read("trawlfeed.html"), [
                b"<h3>December 13, 2026</h3>",
                b"<ul>",
                New(BLUE_ITEM),
                New(RED_ITEM),
                b"</ul>",
            ])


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


if __name__ == "__main__":
    sys.exit(harness.Main(sys.modules[__name__]))
