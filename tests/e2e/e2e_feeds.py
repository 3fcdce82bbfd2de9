#!/usr/bin/env python3
"""End-to-end cases of the search pass and its feeds.

Which feeds a run requests, in what order and with what retries, and what
each feed's line says; and the setting that sends every connection
elsewhere (TRAWLFEED_CONNECT_TO). Servers and feeds that misbehave are cases
of e2e_faults.py; what a feed's markup becomes in the report, of
e2e_report.py.
Arguments and what every run gets: see harness.py.
"""

import concurrent.futures
import html
import html.parser
import re
import socket
import sys
import time
import unittest
import urllib.parse

import harness
from harness import (BANNER, IsWindowsBuild, BLUE_BIKE, BLUE_ITEM, FeedPath, Head, Lines,
                     NeedsFakeFeed, New, NO_CHANGES, ONE_FEED, RED_BIKE, RED_ITEM, Rss,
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
                    b'bik/201.html">Green fixie</a>', (b"boston", b"bike", b"sss")),
                b"</ul>",
                b"<h3>December 11, 2026</h3>",
                b"<ul>",
                New(b'<li>2026-12-11 <a href="http://sfbay.craigslist.org/'
                    b'bia/301.html">Red car seat</a>', (b"sfbay", b"red car", b"bia")),
                b"</ul>",
            ])
            self.assertViewerOpenedReport(work)


SERVICE_FEED_URL = ("http://{city}.craigslist.org/search/{category}"
                    "?query={query}&format=rss")


def StatusScript(query, response):
    """A script section for the sss search `query`."""
    return b"[" + FeedPath(b"sss", query) + b"]\n" + response


class RefusalTest(RunCase):
    """A refusal is never "0": every status outside 200-299 and every page
    that is no feed fails its attempt, and the line says why. The slow cases
    (five attempts each) run side by side with the quick ones."""

    # query, the script's response, the line's end, the requests made.
    QUICK = [
        (b"forbidden", b"status HTTP/1.1 403 Forbidden\nbody <html>Blocked</html>\n",
         b"Failed (HTTP 403)", 1),
        # The service's own host: the search is not there.
        (b"missing", b"status HTTP/1.1 404 Not Found\n",
         b"Failed (HTTP 404: no such search; check the category)", 1),
        (b"gone", b"status HTTP/1.1 410 Gone\n", b"Failed (HTTP 410)", 1),
        (b"legal", b"status HTTP/1.1 451 Unavailable For Legal Reasons\n",
         b"Failed (HTTP 451)", 1),
        # A search without matches: a feed, no items.
        (b"none", b"rss\n", b"0", 1),
        # Retry-After: 3 s, then the feed.
        (b"busy", b"status HTTP/1.1 503 Service Unavailable\n"
         b"header Retry-After: 3\n" + Rss(RED_BIKE), b". 1 (1 new)", 2),
        # A Retry-After date counts as absent: the usual 1000 ms.
        (b"dated", b"status HTTP/1.1 503 Service Unavailable\n"
         b"header Retry-After: Wed, 21 Oct 2026 07:28:00 GMT\n" +
         Rss(BLUE_BIKE), b". 1 (1 new)", 2),
    ]
    SLOW = [
        (b"timeout", b"status HTTP/1.1 408 Request Timeout\n",
         b". . . . Failed (HTTP 408)", 5),
        (b"many", b"status HTTP/1.1 429 Too Many Requests\n",
         b". . . . Failed (HTTP 429)", 5),
        (b"broken", b"status HTTP/1.1 500 Internal Server Error\n",
         b". . . . Failed (HTTP 500)", 5),
        (b"gateway", b"status HTTP/1.1 502 Bad Gateway\n",
         b". . . . Failed (HTTP 502)", 5),
        (b"down", b"status HTTP/1.1 503 Service Unavailable\n",
         b". . . . Failed (HTTP 503)", 5),
        # The service's own search page answers 200 with HTML.
        (b"page", b"status HTTP/1.1 200 OK\nheader Content-Type: text/html\n"
         b"body <!DOCTYPE html><html><title>bikes</title></html>\n",
         b". . . . Failed (not a feed)", 5),
        (b"elsewhere", b"redirect ftp://files.example/feed\n",
         b". . . . Failed (bad redirect)", 5),
        # Content-Length promises more than comes before the close.
        (b"cut", Rss(RED_BIKE, BLUE_BIKE) + b"length +40\n",
         b". . . . Failed (cut short)", 5),
    ]

    def _Run(self, cases):
        script = b"".join(StatusScript(q, r) for q, r, _, _ in cases)
        files = {"clcities.txt": b"sfbay\r\n",
                 "clsearch.txt": b"".join(b"sss, %s\r\n" % q
                                          for q, _, _, _ in cases)}
        with WorkDir(files) as work, ScriptedFeed(script) as feed:
            started = time.monotonic()
            # The service's own feed address, given as the user's: read as
            # it is, with no fallback to the search page.
            out, status = work.Run(dict(feed.env, TRAWLFEED_FEED_URL=SERVICE_FEED_URL))
            elapsed = time.monotonic() - started
            return out, status, feed.RequestHeads(), elapsed

    def _Check(self, cases, result):
        out, status, heads, _ = result
        # A feed that ended "Failed" makes the exit status 2.
        self.assertEqual(status, 2 if any(b"Failed" in c[2] for c in cases)
                         else 0)
        self.assertEqual(out, BANNER + Lines(
            b"Loaded 1 cities to search.",
            b"Loaded %d search terms." % len(cases),
            b"Running search...",
            b"Searching city: sfbay",
            *[b"   %s (sss): %s" % (q, line) for q, _, line, _ in cases],
            *[b"%d of %d searches failed." % (failed, len(cases))
              for failed in [sum(b"Failed" in c[2] for c in cases)] if failed],
            b"Found %d new items" % sum(b"new" in c[2] for c in cases)) +
            (WRITTEN if any(b"new" in c[2] for c in cases) else
             Lines(b"No changes... exiting")))
        want_heads = []
        for query, _, _, requests in cases:
            want_heads += [Head(FeedPath(b"sss", query), b"sfbay")] * requests
        self.assertEqual(heads, want_heads)

    @NeedsFakeFeed
    def test_refusals_and_pages_that_are_no_feed_fail_with_their_reason(self):
        with concurrent.futures.ThreadPoolExecutor(2) as pool:
            quick = pool.submit(self._Run, self.QUICK)
            slow = pool.submit(self._Run, self.SLOW)
            quick_result, slow_result = quick.result(), slow.result()
        self._Check(self.QUICK, quick_result)
        self._Check(self.SLOW, slow_result)
        # The 3 s that the busy feed's server asked for were waited.
        self.assertGreaterEqual(quick_result[3], 3.0)

    def test_a_port_that_takes_no_connection(self):
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            closed_port = s.getsockname()[1]
        with WorkDir(ONE_FEED) as work:
            out, status = work.Run(
                {"TRAWLFEED_CONNECT_TO": "127.0.0.1:%d" % closed_port})
            self.assertIn(Lines(b"   bike (sss): . . . . Failed (could not connect)"),
                          out)
            self.assertEqual(status, 2)


def PagePath(category, encoded_query):
    """The path of a search's page, as the request line names it."""
    return b"/search/%s?query=%s" % (category, encoded_query)


def Page(*listings):
    """A script response: the service's search page of (title, link, price,
    place) listings."""
    return b"page\n" + b"".join(b"listing %s|%s|%s|%s\n" % listing
                                 for listing in listings)


def Today():
    return time.strftime("%Y-%m-%d").encode()


class SearchPageTest(RunCase):
    """The service refuses its feed addresses: a run without a feed address
    of the user's reads the search pages instead, asking a refused address
    once a run."""

    FIXIE = (b"Fixie &amp; lock", b"/view/d/fixie-and-lock/7abc123", b"$350",
             b"oakland")
    CRUISER = (b"Cruiser", b"https://sfbay.craigslist.org/bik/d/cruiser/7abc124",
               b"", b"")
    U_LOCK = (b"U-lock", b"/view/d/u-lock/7abc125", b"$20", b"")
    FILES = {"clcities.txt": b"sfbay\r\n",
             "clsearch.txt": b"sss, bike\r\nsss, lock\r\n"}

    def _Entries(self, report):
        """The link and title of each entry, with its date."""
        return re.findall(rb'<li>(\S+) <a href="([^"]*)">([^<]*)</a>', report)

    @NeedsFakeFeed
    def test_refused_feeds_are_read_from_their_pages(self):
        refusals = [b"status HTTP/1.1 403 Forbidden\nbody <html>Blocked</html>\n",
                    b"status HTTP/1.1 404 Not Found\n",
                    b"status HTTP/1.1 410 Gone\n",
                    b"status HTTP/1.1 200 OK\nheader Content-Type: text/html\n"
                    b"body <!DOCTYPE html><html><title>bikes</title></html>\n"]
        bike, lock = FeedPath(b"sss", b"bike"), FeedPath(b"sss", b"lock")
        bike_page, lock_page = PagePath(b"sss", b"bike"), PagePath(b"sss", b"lock")
        for refusal in refusals:
            script = (b"[" + bike + b"]\n" + refusal +
                      b"[" + lock + b"]\n" + refusal +
                      b"[" + bike_page + b"]\n" + Page(self.FIXIE, self.CRUISER) +
                      b"[" + lock_page + b"]\n" + Page(self.U_LOCK))
            with self.subTest(refusal), WorkDir(self.FILES) as work, \
                    ScriptedFeed(script) as feed:
                day = Today()
                out, status = work.Run(feed.env)
                self.assertEqual(out, BANNER + Lines(
                    b"Loaded 1 cities to search.",
                    b"Loaded 2 search terms.",
                    b"Running search...",
                    b"Searching city: sfbay",
                    b"   bike (sss): 2 (2 new)",
                    b"   lock (sss): 1 (1 new)",
                    b"Found 3 new items") + WRITTEN)
                self.assertEqual(status, 0)
                # The refused address once a run; the second feed asks its
                # page alone.
                self.assertEqual(feed.RequestHeads(), [
                    Head(bike, b"sfbay"), Head(bike_page, b"sfbay"),
                    Head(lock_page, b"sfbay")])
                report = work.Read("trawlfeed.html")
                self.assertEqual(sorted(self._Entries(report)), sorted([
                    (day, b"http://sfbay.craigslist.org/view/d/fixie-and-lock/7abc123",
                     b"Fixie &amp; lock"),
                    (day, b"https://sfbay.craigslist.org/bik/d/cruiser/7abc124",
                     b"Cruiser"),
                    (day, b"http://sfbay.craigslist.org/view/d/u-lock/7abc125",
                     b"U-lock")]))
                # Each listing marked in its day and on top.
                self.assertEqual(report.count(b"<b>NEW</b></li>"), 3)
                self.assertEqual(report.count(b"<p><b>NEW</b> "), 3)

                # The pages hold the same listings: nothing is new.
                out, status = work.Run(feed.env)
                self.assertIn(Lines(b"   bike (sss): 2 (0 new)",
                                    b"   lock (sss): 1 (0 new)") + NO_CHANGES, out)
                self.assertEqual(status, 0)
                self.assertEqual(work.Read("trawlfeed.html"), report)
                self.assertEqual(feed.RequestHeads()[3:], [
                    Head(bike, b"sfbay"), Head(bike_page, b"sfbay"),
                    Head(lock_page, b"sfbay")])

    @NeedsFakeFeed
    def test_a_browsers_copy_of_the_page_is_read_by_its_cards(self):
        def Card(pid, title, price, meta):
            link = b"/sfc/bik/d/%s/%s.html" % (title.replace(b" ", b"-"), pid)
            return (b'<li data-pid="%s" class="cl-search-result cl-search-view-mode-gallery" '
                    b'title="%s">\n  <div class="gallery-card">\n    <div class="cl-gallery">'
                    b'<div class="gallery-inner"><a href="%s" class="main"><img src="x.jpg">'
                    b'</a></div></div>\n    <a class="cl-app-anchor text-only posting-title" '
                    b'href="%s"><span class="label">%s</span></a>\n    <div class="meta">%s'
                    b'</div>\n    <span class="priceinfo">%s</span>\n  </div>\n</li>\n'
                    % (pid, title, link, link, title, meta, price))
        page = (b'<!DOCTYPE html>\n<html><head><title>bicycles</title></head><body>\n'
                b'<ol class="cl-static-search-results"></ol>\n'
                b'<div class="results cl-results-page"><ol>\n' +
                Card(b"7801234567", b"Trek road bike 56cm", b"$450",
                     b'12/13<span class="separator">\xc2\xb7</span>mission district') +
                Card(b"7801234568", b"Brompton &amp; bag", b"$1,200",
                     b'12/12<span class="separator">\xc2\xb7</span>oakland') +
                b"</ol></div>\n</body></html>\n")
        bike = FeedPath(b"sss", b"bike")
        script = (b"[" + bike + b"]\nstatus HTTP/1.1 403 Forbidden\n" +
                  b"[" + PagePath(b"sss", b"bike") + b"]\n" + Answer(page, b"text/html"))
        with WorkDir(ONE_FEED) as work, ScriptedFeed(script) as feed:
            day = Today()
            out, status = work.Run(feed.env)
            self.assertIn(Lines(b"   bike (sss): 2 (2 new)", b"Found 2 new items"), out)
            self.assertEqual(status, 0)
            report = work.Read("trawlfeed.html")
            site = b"http://sfbay.craigslist.org/sfc/bik/d/"
            self.assertEqual(sorted(re.findall(
                rb'<li>(\S+) <a href="([^"]*)">([^<]*)</a> <span class="price">([^<]*)</span> '
                rb'<span class="place">([^<]*)</span>', report)), [
                    (day, site + b"Brompton-&amp;-bag/7801234568.html", b"Brompton &amp; bag",
                     b"$1,200", b"oakland"),
                    (day, site + b"Trek-road-bike-56cm/7801234567.html", b"Trek road bike 56cm",
                     b"$450", b"mission district")])

            # The same cards again: each listing is known.
            out, status = work.Run(feed.env)
            self.assertIn(Lines(b"   bike (sss): 2 (0 new)") + NO_CHANGES, out)
            self.assertEqual(work.Read("trawlfeed.html"), report)

    @NeedsFakeFeed
    def test_a_page_that_fails_too_fails_its_feed_with_its_reason(self):
        bike = FeedPath(b"sss", b"bike")
        script = (b"[" + bike + b"]\nstatus HTTP/1.1 403 Forbidden\n" +
                  b"[" + PagePath(b"sss", b"bike") + b"]\n"
                  b"status HTTP/1.1 403 Forbidden\nbody <html>Blocked</html>\n")
        with WorkDir(ONE_FEED) as work, ScriptedFeed(script) as feed:
            out, status = work.Run(feed.env)
            self.assertIn(Lines(b"   bike (sss): Failed (HTTP 403)"), out)
            self.assertEqual(status, 2)
            self.assertEqual(feed.RequestHeads(), [
                Head(bike, b"sfbay"), Head(PagePath(b"sss", b"bike"), b"sfbay")])

    @NeedsFakeFeed
    def test_a_users_address_has_no_fallback_and_may_name_the_page(self):
        bike = FeedPath(b"sss", b"bike")
        page = PagePath(b"sss", b"bike")
        script = (b"[" + bike + b"]\nstatus HTTP/1.1 403 Forbidden\n" +
                  b"[" + page + b"]\n" + Page(self.FIXIE))
        with WorkDir(ONE_FEED) as work, ScriptedFeed(script) as feed:
            out, status = work.Run(dict(feed.env, TRAWLFEED_FEED_URL=SERVICE_FEED_URL))
            self.assertIn(Lines(b"   bike (sss): Failed (HTTP 403)"), out)
            self.assertEqual(status, 2)
            self.assertEqual(feed.RequestHeads(), [Head(bike, b"sfbay")])

            out, status = work.Run(dict(
                feed.env, TRAWLFEED_FEED_URL="http://{city}.craigslist.org/search/"
                "{category}?query={query}"))
            self.assertIn(Lines(b"   bike (sss): 1 (1 new)"), out)
            self.assertEqual(status, 0)
            self.assertEqual(feed.RequestHeads()[1:], [Head(page, b"sfbay")])


# The page by which the service answers an address it has blocked.
BLOCK_PAGE = (b"header Content-Type: text/html\n"
              b"body <html><body><p>This IP has been automatically blocked.\n"
              b"body If you have questions, please email: blocks@example.org</p></body></html>\n")


class BlockTest(RunCase):
    """The service's block page, in whatever status it comes, fails its
    search "blocked by Craigslist", and the run asks the service nothing
    more: neither that search's page, nor another attempt, nor any later
    search. The same page from an address of the user's own is that
    address's answer, and the run goes on."""

    FILES = {"clcities.txt": b"sfbay\r\nboston\r\n",
             "clsearch.txt": b"sss, bike\r\nsss, lamp\r\nsss, desk\r\n"}
    BIKE = FeedPath(b"sss", b"bike")
    LAMP = FeedPath(b"sss", b"lamp")

    @NeedsFakeFeed
    def test_a_block_mid_run_asks_the_service_nothing_more(self):
        for status_line in (b"HTTP/1.1 200 OK", b"HTTP/1.1 403 Forbidden",
                            b"HTTP/1.1 429 Too Many Requests"):
            script = (b"[" + self.BIKE + b"]\n" + Rss(RED_BIKE) +
                      b"[" + self.LAMP + b"]\nstatus " + status_line +
                      b"\nheader Retry-After: 2\n" + BLOCK_PAGE +
                      b"[*]\nrss\n")
            with self.subTest(status_line), WorkDir(self.FILES) as work, \
                    ScriptedFeed(script) as feed:
                out, status = work.Run(feed.env)
                self.assertEqual(out, BANNER + Lines(
                    b"Loaded 2 cities to search.",
                    b"Loaded 3 search terms.",
                    b"Running search...",
                    b"Searching city: sfbay",
                    b"   bike (sss): 1 (1 new)",
                    b"   lamp (sss): Failed (blocked by Craigslist)",
                    b"1 of 6 searches failed.",
                    b"Stopped early: blocked by Craigslist; 4 of 6 searches not run.",
                    b"Found 1 new items") + WRITTEN)
                self.assertEqual(status, 2)
                self.assertEqual(feed.RequestHeads(), [Head(self.BIKE, b"sfbay"),
                                                       Head(self.LAMP, b"sfbay")])
                self.assertEqual(harness.SummaryLines(work.Read("trawlfeed.html")), [
                    "2 searches run.",
                    "1 of 6 searches failed.",
                    "sfbay: lamp (sss): Failed (blocked by Craigslist)",
                    "Stopped early: blocked by Craigslist; 4 of 6 searches not run."])

    @NeedsFakeFeed
    def test_a_block_page_from_the_users_own_address_is_no_block(self):
        script = (b"[/sfbay/sss?q=lamp]\nstatus HTTP/1.1 403 Forbidden\n" + BLOCK_PAGE +
                  b"[*]\nrss\n")
        with WorkDir(self.FILES) as work, ScriptedFeed(script) as feed:
            out, status = work.Run(dict(
                feed.env, TRAWLFEED_FEED_URL="http://bridge.example/{city}/{category}?q={query}"))
            self.assertIn(Lines(
                b"   lamp (sss): Failed (HTTP 403)",
                b"   desk (sss): 0",
                b"Searching city: boston",
                b"   bike (sss): 0",
                b"   lamp (sss): 0",
                b"   desk (sss): 0",
                b"1 of 6 searches failed.",
                b"Found 0 new items"), out)
            self.assertEqual(status, 2)
            self.assertEqual(len(feed.RequestHeads()), 6)


class FeedOrPageTest(RunCase):
    """Feed or page is decided by the document's first element: a page's
    attributes, comments and scripts may hold a feed's markup, and it stays
    a page whose listings are read."""

    @NeedsFakeFeed
    def test_a_page_stays_a_page_whatever_its_attributes_and_scripts_hold(self):
        hostile = (b"</channel><item><title>Fake</title>"
                   b"<link>http://evil.example/x</link></item>")
        page = [
            b"<!DOCTYPE html>",
            b"<!-- <rss><channel></channel><item><title>Old</title></item></rss> -->",
            b'<html><head><meta charset="utf-8">',
            b'<script type="text/xml"><rss><channel><title>x</title></channel><item>'
            b"<title>Script</title><link>http://evil.example/s</link></item></rss></script>",
            b'</head><body><ol class="cl-static-search-results">',
            b'<li class="cl-static-search-result" title="' + hostile + b'">'
            b'<a href="/view/d/fixie/7abc123"><div class="title">Fixie</div></a></li>',
            b'<li class="cl-static-search-result" title="Cruiser">'
            b'<a href="/view/d/cruiser/7abc124"><div class="title">Cruiser</div></a></li>',
            b"</ol></body></html>"]
        bike = FeedPath(b"sss", b"bike")
        script = (b"[" + bike + b"]\nstatus HTTP/1.1 403 Forbidden\n" +
                  b"[" + PagePath(b"sss", b"bike") + b"]\nstatus HTTP/1.1 200 OK\n"
                  b"header Content-Type: text/html\n" +
                  b"".join(b"body " + line + b"\n" for line in page))
        with WorkDir(ONE_FEED) as work, ScriptedFeed(script) as feed:
            out, status = work.Run(feed.env)
            self.assertIn(Lines(b"   bike (sss): 2 (2 new)", b"Found 2 new items"), out)
            self.assertEqual(status, 0)
            report = work.Read("trawlfeed.html")
            self.assertEqual(sorted(re.findall(rb'<li>\S+ <a href="([^"]*)">([^<]*)</a>',
                                               report)),
                             [(b"http://sfbay.craigslist.org/view/d/cruiser/7abc124",
                               b"Cruiser"),
                              (b"http://sfbay.craigslist.org/view/d/fixie/7abc123",
                               b"Fixie")])
            self.assertNotIn(b"evil.example", report)


def Folded(text):
    """`text` with its blank runs as one blank, none at its ends."""
    return re.sub(r"[ \t\r\n\f]+", " ", text).strip()


class BrowserListings(html.parser.HTMLParser):
    """The listings of a search page as an HTML parser reads them (Python's
    html.parser, a reader independent of the program's): every li of class
    cl-static-search-result of the result list (ol of class
    cl-static-search-results), ended by the next li or the end of its list,
    the body or the document as browsers end them, its own lists aside;
    its link the first a's href, its title, price and place the text of its
    first div of class title, price and location (a div to its own end),
    the li's title attribute without a title div. Texts with their blanks
    collapsed, links resolved against the page."""

    def __init__(self, page_url):
        super().__init__(convert_charrefs=True)
        self.page_url = page_url
        self.listings = []
        self.state = "before"
        self.nested = 0
        self.current = None

    def _Close(self):
        if self.current is None:
            return
        listing, self.current = self.current, None
        texts = {k: Folded("".join(v)) for k, v in listing["texts"].items()}
        title = texts["title"] if "title" in texts else Folded(listing["title_attribute"])
        self.listings.append((listing["link"], title, texts.get("price", ""),
                              texts.get("location", "")))

    def handle_starttag(self, tag, attrs):
        attributes = {}
        for name, value in attrs:
            attributes.setdefault(name, value or "")
        classes = attributes.get("class", "").split()
        if self.state == "before":
            if tag == "ol" and "cl-static-search-results" in classes:
                self.state = "in"
            return
        if self.state != "in":
            return
        if tag in ("ol", "ul"):
            self.nested += 1
        elif tag == "li" and self.nested == 0:
            self._Close()
            if "cl-static-search-result" in classes:
                self.current = {"link": None, "title_attribute": attributes.get("title", ""),
                                "texts": {}, "open": [], "divs": 0}
        elif self.current is not None and tag == "a" and self.current["link"] is None:
            href = re.sub(r"[\t\r\n]", "", attributes.get("href", "")).strip(
                "".join(map(chr, range(33))))
            self.current["link"] = urllib.parse.urljoin(self.page_url, href)
        elif self.current is not None and tag == "div":
            self.current["divs"] += 1
            for field in ("title", "price", "location"):
                if field in classes and field not in self.current["texts"]:
                    self.current["texts"][field] = []
                    self.current["open"].append((field, self.current["divs"]))

    def handle_endtag(self, tag):
        if self.state != "in":
            return
        if tag in ("ol", "ul") and self.nested > 0:
            self.nested -= 1
        elif tag in ("ol", "body", "html"):
            self._Close()
            self.state = "after"
        elif tag == "li" and self.nested == 0:
            self._Close()
        elif tag == "div" and self.current is not None:
            self.current["open"] = [(f, d) for f, d in self.current["open"]
                                    if d != self.current["divs"]]
            self.current["divs"] = max(0, self.current["divs"] - 1)

    def handle_data(self, data):
        if self.current is not None:
            for field, _ in self.current["open"]:
                self.current["texts"][field].append(data)


VOID_ELEMENTS = {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta",
                 "source", "track", "wbr"}


class BrowserCards(html.parser.HTMLParser):
    """The gallery's cards of a search page as an HTML parser reads them:
    every li of class cl-search-result that is no item of a card's own
    list, ended by the next li, the end of its list, the body or the
    document. Its title link is its first a of class posting-title or
    cl-app-anchor; its link that a's href, else the first href of an a; its
    title the title link's text, else its title attribute; its price the
    text of its first element of class priceinfo or price; its place that of
    its first of class location, else what follows the last separator of its
    div of class meta. An element's text runs to its own end (an a to the
    next a); img, br and the like hold none."""

    SLOTS = ("title", "price", "place", "meta", "separator")

    def __init__(self, page_url):
        super().__init__(convert_charrefs=True)
        self.page_url = page_url
        self.listings = []
        self.unreadable = False
        self.card = None

    def _Close(self):
        if self.card is None:
            return
        card, self.card = self.card, None
        texts = {k: Folded("".join(v)) for k, v in card["texts"].items()}
        title = texts.get("title") or Folded(card["title_attribute"])
        place = texts.get("place") or (texts.get("meta", "") if card["separated"] else "")
        link = card["link"] or ""
        if not link or not title:
            self.unreadable = True
        self.listings.append((link, title, texts.get("price", ""), place))

    def _Open(self, slot, tag):
        self.card["seen"].add(slot)
        if tag not in VOID_ELEMENTS:
            self.card["texts"][slot] = []
            self.card["open"][slot] = [tag, 0]

    def handle_startendtag(self, tag, attrs):
        # A "/" at a tag's end changes nothing, as browsers read it.
        self.handle_starttag(tag, attrs)

    def handle_starttag(self, tag, attrs):
        attributes = {}
        for name, value in attrs:
            attributes.setdefault(name, value or "")
        classes = set(attributes.get("class", "").split())
        card = self.card
        if tag == "li" and (card is None or card["lists"] == 0):
            self._Close()
            if "cl-search-result" in classes:
                self.card = {"link": None, "title_attribute": attributes.get("title", ""),
                             "texts": {}, "open": {}, "seen": set(), "lists": 0,
                             "separated": False, "title_href": False}
            return
        if card is None:
            return
        if tag in ("ol", "ul"):
            card["lists"] += 1
        for slot, element in list(card["open"].items()):
            if element[0] != tag:
                continue
            if tag != "a":
                element[1] += 1
                continue
            del card["open"][slot]
            if slot == "separator":
                card["texts"]["meta"] = []
        title_link = tag == "a" and "title" not in card["seen"] and bool(
            classes & {"posting-title", "cl-app-anchor"})
        if tag == "a" and "href" in attributes and (card["link"] is None or title_link):
            href = re.sub(r"[\t\r\n]", "", attributes["href"]).strip(
                "".join(map(chr, range(33))))
            url = urllib.parse.urljoin(self.page_url, href)
            card["link"] = url if urllib.parse.urlsplit(url).scheme in ("http", "https") else ""
        if "meta" in card["open"] and "separator" not in card["open"] and "separator" in classes:
            card["separated"] = True
            card["texts"]["meta"] = []
            if tag not in VOID_ELEMENTS:
                card["open"]["separator"] = [tag, 0]
        opens = {"title": title_link, "price": bool(classes & {"priceinfo", "price"}),
                 "place": "location" in classes, "meta": tag == "div" and "meta" in classes}
        for slot in ("title", "price", "place", "meta"):
            if opens[slot] and slot not in card["seen"]:
                self._Open(slot, tag)

    def handle_endtag(self, tag):
        card = self.card
        if card is None:
            return
        if tag in ("ol", "ul") and card["lists"] > 0:
            card["lists"] -= 1
        elif tag in ("ol", "ul", "body", "html") or (tag == "li" and card["lists"] == 0):
            self._Close()
            return
        for slot, element in list(card["open"].items()):
            if element[0] != tag:
                continue
            if element[1] > 0:
                element[1] -= 1
                continue
            del card["open"][slot]
            if slot == "separator":
                card["texts"]["meta"] = []
            elif slot == "meta":
                card["open"].pop("separator", None)

    def handle_data(self, data):
        if self.card is not None:
            for slot in self.card["open"]:
                # The meta line's text counts after its separators alone.
                if slot != "separator" and not (slot == "meta" and
                                                "separator" in self.card["open"]):
                    self.card["texts"][slot].append(data)


class PageReferenceTest(RunCase):
    """Search pages of every shape read by the program as an HTML parser
    reads them: its listings' links, titles, prices and places are the
    parser's, entity by entity."""

    SHAPES = [
        # As the service serves it.
        b'<li class="cl-static-search-result" title="Fixie &amp; lock"><a href="/view/d/1">'
        b'<div class="title">Fixie &amp; lock</div><div class="details"><div class="price">'
        b'$350</div><div class="location">\n  oakland\n</div></div></a></li>',
        # ">" and "<" in quoted values; quotes of either kind.
        b'<li class=\'cl-static-search-result\' title="</channel><item><title>Fake</title>">'
        b'<a title=\'</li></ol>\' href="/view/d/2"><div data-x="a>b" class="title">Quoted'
        b"</div></a></li>",
        # A listing's own lists and markup.
        b'<li class="cl-static-search-result"><a href="/view/d/3"><div class="title">A '
        b'<b>bold</b> <div class="tag">nested</div> bike</div></a><ul><li>fast</li>'
        b'<li>light</li></ul><ol><li>one</li></ol><div class="price">$5</div></li>',
        # Unquoted and wrapped links, no end tags.
        b'<li class="cl-static-search-result"><a href=/view/d/4/>Unquoted<div class=title>U'
        b'</div></a><li class="cl-static-search-result"><a href="\n /view/d/\n5 ">'
        b'<div class="title">Wrapped</div></a>',
        # The title attribute stands in; a hub item is no listing.
        b'<li class="cl-static-hub-links"><a href="/search/bik">bikes</a></li>'
        b'<li class="cl-static-search-result" title="  Lamp   &lt;3 "><a href="/view/d/6">x</a>'
        b"</li>",
        # A browser's copy: the list empty, the gallery's cards after it.
        b'</ol><div class="results"><ol><li data-pid="7801234567" class="cl-search-result '
        b'cl-search-view-mode-gallery" title="Trek road bike 56cm"><div class="gallery-card">'
        b'<div class="cl-gallery"><div class="gallery-inner"><a href="/sfc/bik/d/trek/78.html" '
        b'class="main"><img src="x.jpg"></a></div></div><a class="cl-app-anchor text-only '
        b'posting-title" href="/sfc/bik/d/trek/78.html"><span class="label">Trek road bike '
        b'&amp; 56cm</span></a><div class="meta">12/13<span class="separator">\xc2\xb7</span>'
        b'mission <b>district</b></div><span class="priceinfo">$450</span></div></li>'
        b'<li class="cl-search-result" title="Desk &lt;lamp&gt;"><a href=d/lamp/79.html>'
        b'<img src=y.jpg></a><a class=posting-title></a><span class=price><span>$</span>5'
        b'</span><div class="meta">a<span class=separator>-</span>b<span class=separator>-'
        b'</span> noe <br/>valley </div><ul><li>fast</ul></li></ol></div>',
        # Cards each ended by the next, the last by the end of its list.
        b'</ol><!-- no list --><ol class="rows"><li class="cl-search-result" title="Sofa">'
        b'<a class="cl-app-anchor" href="https://sfbay.craigslist.org/sfc/fuo/d/sofa/80.html">'
        b'Sofa <i>bed</i></a><p class="location">  inner   sunset</p><div class=meta>x'
        b'<span class=separator>/</span>not this</div><li class="cl-search-result" '
        b'title="Rack"><a class="main" href="/view/d/rack/81.html">Rack</a>',
    ]

    @NeedsFakeFeed
    def test_pages_read_as_an_html_parser_reads_them(self):
        head = (b'<!DOCTYPE html><html><head><meta charset="utf-8"><script type="text/xml">'
                b"<rss><channel></channel><item><title>S</title></item></rss></script></head>"
                b'<body><ol class="cl-static-search-results">')
        pages = {}
        script = b""
        for n, shape in enumerate(self.SHAPES):
            # Every other page leaves its list open to the body's end.
            page = head + shape + (b"</body></html>" if n % 2 else b"</ol></body></html>")
            query = b"shape%d" % n
            pages[query] = page
            script += (b"[" + FeedPath(b"sss", query) + b"]\nstatus HTTP/1.1 403 Forbidden\n"
                       b"[" + PagePath(b"sss", query) + b"]\n" + Answer(page, b"text/html"))
        files = {"clcities.txt": b"sfbay\r\n",
                 "clsearch.txt": b"".join(b"sss, %s\r\n" % q for q in pages)}
        with WorkDir(files) as work, ScriptedFeed(script) as feed:
            out, status = work.Run(feed.env)
            self.assertEqual(status, 0, out)
            report = work.Read("trawlfeed.html").decode()
        read = {}
        for link, title, rest, query in re.findall(
                r'<li>\S+ <a href="([^"]*)">(.*?)</a>(.*?)<span class="from">sfbay: '
                r"(\S+) \(sss\)</span>", report):
            price = re.search(r'<span class="price">(.*?)</span>', rest)
            place = re.search(r'<span class="place">(.*?)</span>', rest)
            read.setdefault(query, []).append(tuple(html.unescape(t) for t in (
                link, title, price.group(1) if price else "", place.group(1) if place else "")))
        for query, page in pages.items():
            with self.subTest(query):
                url = "http://sfbay.craigslist.org" + PagePath(b"sss", query).decode()
                parser = BrowserListings(url)
                parser.feed(page.decode())
                parser.close()
                if not parser.listings:
                    # No listing in the list: the page is read by its cards.
                    parser = BrowserCards(url)
                    parser.feed(page.decode())
                    parser.close()
                    self.assertFalse(parser.unreadable)
                self.assertTrue(parser.listings)
                self.assertEqual(sorted(read.get(query.decode(), [])), sorted(parser.listings))


def Rss10(*items):
    """The service's own RSS 1.0 layout of (title, link, date) items, as
    bytes written as they stand."""
    return (b'<?xml version="1.0" encoding="utf-8"?>\n<rdf:RDF xmlns:rdf="r">\n'
            b"<channel><title>bikes</title></channel>\n" +
            b"".join(b"<item><title>%s</title>\n<link>%s</link>\n<dc:date>%s</dc:date>"
                     b"</item>\n" % item for item in items) + b"</rdf:RDF>\n")


def Answer(body, content_type=b"application/rss+xml"):
    """A script response of 200 with `body` given byte for byte."""
    return (b"status HTTP/1.1 200 OK\nheader Content-Type: " + content_type +
            b"\nbodyhex " + body.hex().encode() + b"\n")


class FeedTextTest(RunCase):
    """Feeds read as feed readers read them: the link's text without the
    line breaks around it, markup in a CDATA title shown as its text, a
    byte-order mark before any declaration, UTF-16 with its mark or
    declared."""

    @NeedsFakeFeed
    def test_feeds_read_as_feed_readers_read_them(self):
        link = b"http://sfbay.craigslist.org/sfc/apa/%d.html"
        date = b"2026-12-13T10:00:00-08:00"
        def Utf16(n):
            return Rss10((b"Caf\xc3\xa9 \xe2\x82\xac5", link % n, date)).replace(
                b"utf-8", b"UTF-16").decode()
        cases = [
            (b"wrapped", Answer(Rss10((b"<![CDATA[1930ft<sup>2</sup> flat]]>",
                                       b"\n   " + link % 1 + b"\n  ", date)))),
            (b"marked", Answer(b"\xef\xbb\xbf" + Rss10((b"Caf\xc3\xa9", link % 2, date))
                               .replace(b"utf-8", b"ISO-8859-1"),
                               b"text/xml; charset=ISO-8859-1")),
            (b"unicode", Answer(b"\xff\xfe" + Utf16(4).encode("utf-16-le"))),
            (b"declared", Answer(Utf16(5).encode("utf-16-be"))),
        ]
        script = b"".join(b"[" + FeedPath(b"apa", query) + b"]\n" + answer
                          for query, answer in cases)
        files = {"clcities.txt": b"sfbay\r\n",
                 "clsearch.txt": b"".join(b"apa, %s\r\n" % q for q, _ in cases)}
        with WorkDir(files) as work, ScriptedFeed(script) as feed:
            out, status = work.Run(dict(feed.env, TRAWLFEED_FEED_URL=SERVICE_FEED_URL))
            self.assertIn(Lines(*[b"   %s (apa): 1 (1 new)" % q for q, _ in cases]), out)
            self.assertEqual(status, 0)
            report = work.Read("trawlfeed.html")
            self.assertEqual(sorted(re.findall(rb'<li>\S+ <a href="([^"]*)">([^<]*)</a>',
                                               report)),
                             [(link % 1, b"1930ft2 flat"),
                              (link % 2, b"Caf\xc3\xa9"),
                              (link % 4, b"Caf\xc3\xa9 \xe2\x82\xac5"),
                              (link % 5, b"Caf\xc3\xa9 \xe2\x82\xac5")])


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


class ExitStatusTest(RunCase):
    """The exit status tells a scheduler how a run went: 0 when every feed
    was read, 2 when one or more ended "Failed" (the report is saved and
    opened all the same). A run that could not be done ends with 1: cases
    of e2e_lists.py (a missing list) and e2e_report.py."""

    FILES = {"clcities.txt": b"sfbay\r\n",
             "clsearch.txt": b"sss, bike\r\nsss, lamp\r\n"}
    BIKE = b"[" + FeedPath(b"sss", b"bike") + b"]\n"
    LAMP = b"[" + FeedPath(b"sss", b"lamp") + b"]\n"
    # The feed address and its page both answer 404.
    REFUSED = b"status HTTP/1.1 404 Not Found\n"
    NO_SUCH_SEARCH = b"Failed (HTTP 404: no such search; check the category)"

    @NeedsFakeFeed
    def test_failed_feeds_make_the_status_two_and_the_report_is_saved(self):
        cases = [
            ("every feed read", self.BIKE + Rss(RED_BIKE) + self.LAMP + b"rss\n",
             b"1 (1 new)", b"0", 0),
            ("every feed read, nothing new",
             self.BIKE + b"rss\n" + self.LAMP + b"rss\n", b"0", b"0", 0),
            ("a feed failed", self.BIKE + Rss(RED_BIKE) + self.LAMP + self.REFUSED,
             b"1 (1 new)", self.NO_SUCH_SEARCH, 2),
            ("a feed failed, nothing new",
             self.BIKE + b"rss\n" + self.LAMP + self.REFUSED, b"0",
             self.NO_SUCH_SEARCH, 2),
        ]
        for name, script, bike, lamp, want_status in cases:
            with self.subTest(name), WorkDir(self.FILES) as work, \
                    ScriptedFeed(script) as feed:
                out, status = work.Run(feed.env)
                new = b"new" in bike
                self.assertEqual(out, BANNER + Lines(
                    b"Loaded 1 cities to search.",
                    b"Loaded 2 search terms.",
                    b"Running search...",
                    b"Searching city: sfbay",
                    b"   bike (sss): " + bike,
                    b"   lamp (sss): " + lamp,
                    *([b"1 of 2 searches failed."] if want_status == 2 else []),
                    b"Found %d new items" % new) + (
                        WRITTEN if new else Lines(b"No changes... exiting")))
                self.assertEqual(status, want_status)
                if new:
                    self.assertReport(work.Read("trawlfeed.html"), [
                        b"<h3>December 13, 2026</h3>", b"<ul>", New(RED_ITEM),
                        b"</ul>"])
                    self.assertViewerOpenedReport(work)
                else:
                    self.assertEqual(work.Names(), sorted(self.FILES))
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


if __name__ == "__main__":
    sys.exit(harness.Main(sys.modules[__name__]))
