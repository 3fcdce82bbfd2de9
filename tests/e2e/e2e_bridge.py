#!/usr/bin/env python3
"""End-to-end cases through a real feed bridge: RSS-Bridge.

Each case runs Debian's rss-bridge (apt-get install -y
--no-install-recommends rss-bridge php-cli) under PHP's built-in server on
a free port of 127.0.0.1, started and stopped by the case. Installed as
packaged it serves a few bridges only and writes to a system cache, so each
case copies /usr/share/rss-bridge with its links resolved into a temporary
folder of its own, with whitelist.txt holding "*", an empty cache folder
and its own config.ini.php. The program reads the bridge's feeds through
TRAWLFEED_FEED_URL:

  - the Filter bridge re-serves the fake feed service's RSS 2.0 search feed
    (its `url` parameter, the search put in by {search}) as Mrss (RSS 2.0)
    and as Atom;
  - the XPath bridge turns a fake result page of the service into a feed
    whose items carry the time of each request;
  - a page the service does not have makes the bridge serve its error
    notice, which is a failed attempt; with the bridge's errors as HTTP
    statuses it is the status.

The cases are skipped when rss-bridge or php is not installed.
Arguments and what every run gets: see harness.py.
"""

import html
import html.parser
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.parse
import urllib.request

import unittest

try:
    import feedparser
except ImportError:
    # Debian's python3-feedparser, under another interpreter of the same
    # version.
    sys.path.append("/usr/lib/python3/dist-packages")
    try:
        import feedparser
    except ImportError:
        feedparser = None

import harness
from harness import (BANNER, CertPath, FileLines, From, Lines, NO_CHANGES, NeedsFakeFeed,
                     SFBAY_BIKE, Accepts, FreePort,
                     New, ONE_FEED, ONE_FEED_LOADED, RED_BIKE, RED_ITEM, Rss,
                     RunCase, ScriptedFeed, WRITTEN, WorkDir)

BRIDGE_APP = "/usr/share/rss-bridge"
INSTALL = "apt-get install -y --no-install-recommends rss-bridge php-cli"

# Seconds the server may take to accept connections, and to stop.
START_TIMEOUT = 30
STOP_TIMEOUT = 10
# Starts with a fresh port when the one picked was taken meanwhile.
START_ATTEMPTS = 3

MONTHS = ["January", "February", "March", "April", "May", "June", "July",
          "August", "September", "October", "November", "December"]


def NeedsBridge(case):
    """Marks a case that runs rss-bridge; decided when the case runs."""
    def Checked(self, *args, **kwargs):
        if not (os.path.isdir(BRIDGE_APP) and shutil.which("php")):
            self.skipTest("rss-bridge or php is not installed (%s)" % INSTALL)
        return case(self, *args, **kwargs)
    Checked.__name__ = case.__name__
    Checked.__doc__ = case.__doc__
    return Checked


CONFIG = """\
; <?php exit; ?> DO NOT REMOVE THIS LINE
[system]
timezone = "UTC"

[cache]
type = "file"
custom_timeout = false

[error]
output = "{error_output}"
report_limit = 1
"""


class RssBridge:
    """rss-bridge on PHP's built-in server for the life of a `with` block,
    from a copy of the package's folder. `error_output` is its [error]
    output setting: "feed" (the default) or "http"."""

    def __init__(self, error_output="feed"):
        self._temp = tempfile.TemporaryDirectory(prefix="trawlfeed-bridge-")
        self.app = os.path.join(self._temp.name, "app")
        # The package links its cache, whitelist, configuration and
        # libraries to system folders: `cp -rL` copies what the links name.
        # It complains of a link to nothing (an absent whitelist) and goes
        # on; those files are made anew below.
        subprocess.run(["cp", "-rL", BRIDGE_APP, self.app],
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        if not os.path.exists(os.path.join(self.app, "index.php")):
            raise AssertionError("could not copy %s" % BRIDGE_APP)
        cache = os.path.join(self.app, "cache")
        shutil.rmtree(cache, ignore_errors=True)
        if os.path.lexists(cache):
            os.remove(cache)
        os.mkdir(cache)
        with open(os.path.join(self.app, "whitelist.txt"), "w") as f:
            f.write("*\n")
        with open(os.path.join(self.app, "config.ini.php"), "w") as f:
            f.write(CONFIG.format(error_output=error_output))
        self._log_path = os.path.join(self._temp.name, "server.log")
        self.process = None
        try:
            self._Start()
        except BaseException:
            self._Stop()
            self._temp.cleanup()
            raise

    def _Start(self):
        for _ in range(START_ATTEMPTS):
            self.port = FreePort()
            log = open(self._log_path, "ab")
            try:
                self.process = subprocess.Popen(
                    ["php", "-S", "127.0.0.1:%d" % self.port, "-t", self.app],
                    cwd=self.app, stdin=subprocess.DEVNULL, stdout=log,
                    stderr=subprocess.STDOUT)
            finally:
                log.close()
            deadline = time.monotonic() + START_TIMEOUT
            while time.monotonic() < deadline and self.process.poll() is None:
                if Accepts(self.port):
                    self.connect_to = "127.0.0.1:%d" % self.port
                    return
                time.sleep(0.05)
            self._Stop()
        raise AssertionError("PHP's server did not start:\n" + self.Log())

    def _Stop(self):
        if self.process is not None and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=STOP_TIMEOUT)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.process = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self._Stop()
        self._temp.cleanup()

    def Log(self):
        if not os.path.exists(self._log_path):
            return ""
        with open(self._log_path, "r", errors="replace") as f:
            return f.read()

    def RequestPaths(self):
        """The paths of the requests the server answered, in order."""
        return re.findall(r"\[\d{3}\]: GET (\S+)", self.Log())


def FeedUrl(server, service, name, **parameters):
    """TRAWLFEED_FEED_URL for the bridge `name` of rss-bridge on `server`:
    the fake service's search page or feed, with the search put in by
    {search}, is its `url` parameter; the other parameters follow, `format`
    last."""
    url = "http://%s/search/" % service.connect_to
    query = "action=display&bridge=%s&url=%s{search}" % (
        name, urllib.parse.quote(url, safe=""))
    fmt = parameters.pop("format")
    for name, value in parameters.items():
        query += "&%s=%s" % (name, urllib.parse.quote(value, safe=""))
    return "http://%s/?%s&format=%s" % (server.connect_to, query, fmt)


def Rss2(*items, cdata=True):
    """A script response: "200 OK" with an RSS 2.0 search feed of (title,
    link, pubDate or None) items, the service's own shape; each title in a
    CDATA section, or as it stands when not `cdata`."""
    lines = [b"status HTTP/1.1 200 OK",
             b"header Content-Type: application/rss+xml; charset=utf-8",
             b'body <?xml version="1.0" encoding="utf-8"?>',
             b'body <rss version="2.0"><channel><title>craigslist | for sale'
             b'</title><link>https://sfbay.craigslist.org/search/sss</link>'
             b'<description>search results</description>'
             b'<pubDate>Sun, 20 Dec 2026 12:00:00 -0800</pubDate>']
    for title, link, date in items:
        if cdata:
            title = b"<![CDATA[%s]]>" % title
        item = b"body <item><title>%s</title><link>%s</link>" % (title, link)
        if date:
            item += b"<pubDate>%s</pubDate>" % date
        lines.append(item + b"<description>a listing</description></item>")
    lines.append(b"body </channel></rss>")
    return b"\n".join(lines) + b"\n"


def ResultPage(*items):
    """A script response: a search result page of the service with (title,
    link) listings, which carry no date."""
    lines = [b"status HTTP/1.1 200 OK",
             b"header Content-Type: text/html; charset=utf-8",
             b"body <!DOCTYPE html><html><head><title>sfbay bikes</title>"
             b'</head><body><ol class="cl-static-search-results">']
    for title, link in items:
        lines.append(b'body <li class="cl-static-search-result"><a href="%s">'
                     b'<div class="title">%s</div><div class="price">$100'
                     b"</div></a></li>" % (link, title))
    lines.append(b"body </ol></body></html>")
    return b"\n".join(lines) + b"\n"


# Listings; noon UTC is the same day from UTC-11 to UTC+11, so the report's
# day does not hang on the machine's time zone.
RED = (b"Red road bike", b"https://sfbay.craigslist.org/sfc/bik/d/red/7001.html",
       b"Sun, 13 Dec 2026 04:00:00 -0800")
# The bridge writes the "&" of a CDATA title as "&amp;", which the report
# keeps as it is.
BLUE = (b"Blue cruiser & bell",
        b"https://sfbay.craigslist.org/eby/bik/d/blue/7002.html", None)
GREEN = (b"Green fixie", b"https://sfbay.craigslist.org/sfc/bik/d/green/7003.html",
         b"Fri, 11 Dec 2026 12:00:00 GMT")
STEEL = (b"Steel touring bike",
         b"https://sfbay.craigslist.org/sfc/bik/d/steel/7101.html")
FOLDING = (b"Folding bike",
           b"https://sfbay.craigslist.org/eby/bik/d/folding/7102.html")


def Today():
    return time.strftime("%Y-%m-%d").encode()


def Entry(day, title, link):
    return b'%s <a href="%s">%s</a>' % (day, link, title)


def ReportLines(new, old=()):
    """The lines after the build heading of a report of the entries `new`
    (marked; each an entry found by the feed of SFBAY_BIKE, or a pair of an
    entry and the city, query and category of the feed that found it) and
    `old` (as an earlier report holds them): newest first, one heading per
    day."""
    def Found(e):
        entry, where = e if isinstance(e, tuple) else (e, SFBAY_BIKE)
        return entry + From(where) + b" <b>NEW</b>"
    items = sorted([(Found(e), Found(e)) for e in new] +
                   [(e, e) for e in old], reverse=True)
    lines = []
    day = None
    for entry, text in items:
        if entry[:10] != day:
            if day is not None:
                lines.append(b"</ul>")
            day = entry[:10]
            year, month, dom = int(day[:4]), int(day[5:7]), int(day[8:10])
            lines += [b"<h3>%s %d, %d</h3>" % (MONTHS[month - 1].encode(),
                                              dom, year), b"<ul>"]
        lines.append(b"<li>" + text + b"</li>")
    return lines + [b"</ul>"]


class _HtmlText(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.parts = []

    def handle_data(self, data):
        self.parts.append(data)


def ShownText(markup):
    """What a browser shows of the HTML `markup`, blank runs as one blank."""
    parser = _HtmlText()
    parser.feed(markup)
    parser.close()
    return " ".join("".join(parser.parts).split())


def ReaderTitles(feed):
    """link -> title of each item of `feed` (bytes) as feedparser shows it."""
    titles = {}
    for entry in feedparser.parse(feed).entries:
        title = entry.get("title", "")
        if entry.title_detail.type != "text/plain":
            title = ShownText(title)
        titles[entry.link] = " ".join(title.split())
    return titles


def ReportTitles(report):
    """link -> title of each entry of `report` (bytes) as a browser shows it."""
    return {html.unescape(link.decode()): ShownText(title.decode())
            for link, title in re.findall(rb'<a href="([^"]*)">(.*?)</a>', report)}


def ProgramEnv(bridge, feed_url):
    return {"TRAWLFEED_FEED_URL": feed_url,
            "TRAWLFEED_CONNECT_TO": bridge.connect_to}


class BridgeTest(RunCase):

    def assertTwoRuns(self, work, env, lines, entries, bridge):
        """A first run that prints `lines` after the banner and finds
        `entries` new, then a second run over the same listings that finds
        nothing new and leaves the report as it was."""
        out, status = work.Run(env)
        self.assertEqual(out, BANNER + Lines(*lines) + Lines(
            b"Found %d new items" % len(entries)) + WRITTEN,
            "the bridge's log:\n" + bridge.Log())
        self.assertEqual(status, 0)
        report = work.Read("trawlfeed.html")
        self.assertReport(report, ReportLines(entries))

        counts = [re.sub(rb"\(\d+ new\)", b"(0 new)", line) for line in lines]
        counts.insert(2, b"Loaded old file with %d lines." % len(entries))
        out, status = work.Run(env)
        self.assertEqual(out, BANNER + Lines(*counts) + NO_CHANGES,
                         "the bridge's log:\n" + bridge.Log())
        self.assertEqual(status, 0)
        self.assertEqual(work.Read("trawlfeed.html"), report)

    @NeedsBridge
    @NeedsFakeFeed
    def test_filter_bridge_as_rss2_and_atom(self):
        """The service's RSS 2.0 feeds re-served by the Filter bridge, as
        Mrss and as Atom: dated listings under their day, an undated one
        under the day it was first seen; the second run finds nothing new.
        The bridge asked the service for each search's own path."""
        script = (b"[/search/sss?query=bike]\n" + Rss2(RED, BLUE) +
                  b"[/search/bia?query=c%2B%2B+50%25]\n" + Rss2(GREEN))
        files = {"clcities.txt": b"sfbay\r\n",
                 "clsearch.txt": b"sss, bike\r\nbia, c++ 50%\r\n"}
        for fmt in ("Mrss", "Atom"):
            with self.subTest(format=fmt), WorkDir(files) as work, \
                    ScriptedFeed(script) as service, RssBridge() as bridge:
                url = FeedUrl(bridge, service, "Filter", format=fmt)
                self.assertTwoRuns(
                    work, ProgramEnv(bridge, url),
                    [b"Loaded 1 cities to search.", b"Loaded 2 search terms.",
                     b"Running search...", b"Searching city: sfbay",
                     b"   bike (sss): 2 (2 new)",
                     b"   c++ 50% (bia): 1 (1 new)"],
                    [Entry(b"2026-12-13", RED[0], RED[1]),
                     Entry(Today(), b"Blue cruiser &amp; bell", BLUE[1]),
                     (Entry(b"2026-12-11", GREEN[0], GREEN[1]),
                      (b"sfbay", b"c++ 50%", b"bia"))], bridge)
                # Every request of the program named the search in the
                # bridge's `url` parameter, one parameter for the whole
                # search path.
                search = urllib.parse.quote(
                    "http://%s/search/" % service.connect_to, safe="")
                self.assertEqual(sorted(set(bridge.RequestPaths())), sorted([
                    "/?action=display&bridge=Filter&url=%ssss%%3Fquery%%3Dbike"
                    "&format=%s" % (search, fmt),
                    "/?action=display&bridge=Filter&url=%sbia%%3Fquery%%3D"
                    "c%%252B%%252B%%2B50%%2525&format=%s" % (search, fmt)]))
                # And the bridge asked the service for each search's path.
                self.assertTrue(service.RequestHeads() and all(
                    head[0].split(b" ")[1] in (
                        b"/search/sss?query=bike",
                        b"/search/bia?query=c%2B%2B+50%25")
                    for head in service.RequestHeads()),
                    service.RequestHeads())

    @NeedsBridge
    @NeedsFakeFeed
    def test_titles_show_as_a_feed_reader_shows_them(self):
        """Titles that hold "&", escaped markup and an escaped entity, in a
        feed re-served by the Filter bridge as Mrss and as Atom: the report
        shows each title as feedparser shows the bridge's feed."""
        if feedparser is None:
            self.skipTest("feedparser is not installed "
                          "(apt-get install -y python3-feedparser)")
        date = b"Sun, 13 Dec 2026 04:00:00 -0800"
        link = b"https://sfbay.craigslist.org/sfc/bik/d/%s/%d.html"
        items = [(b"Fixie &amp; lock", link % (b"fixie", 7201), date),
                 (b"&lt;b&gt;Tandem&lt;/b&gt; &amp;amp; trailer",
                  link % (b"tandem", 7202), date),
                 (b"Wheels 1 &lt; 2 &gt; 0", link % (b"wheels", 7203), date),
                 (b"Caf&amp;eacute; racer &amp;amp; bell",
                  link % (b"cafe", 7204), date)]
        script = (b"[/search/sss?query=bike]\n" + Rss2(*items, cdata=False) +
                  b"[/search/bia?query=bike]\n" +
                  Rss2((b"Basket & bell", link % (b"basket", 7205), date)))
        files = {"clcities.txt": b"sfbay\r\n",
                 "clsearch.txt": b"sss, bike\r\nbia, bike\r\n"}
        for fmt in ("Mrss", "Atom"):
            with self.subTest(format=fmt), WorkDir(files) as work, \
                    ScriptedFeed(script) as service, RssBridge() as bridge:
                url = FeedUrl(bridge, service, "Filter", format=fmt)
                out, status = work.Run(ProgramEnv(bridge, url))
                self.assertEqual(status, 0, out + b"\n" + bridge.Log().encode())
                self.assertIn(b"Found 5 new items", out)
                shown = ReportTitles(work.Read("trawlfeed.html"))
                # The bridge's feeds, as the program read them (from the
                # bridge's cache now).
                read = {}
                for path in sorted(set(bridge.RequestPaths())):
                    with urllib.request.urlopen(
                            "http://%s%s" % (bridge.connect_to, path),
                            timeout=30) as answer:
                        read.update(ReaderTitles(answer.read()))
                self.assertEqual(len(read), 5, read)
                self.assertEqual(shown, read)
                self.assertEqual(shown[(link % (b"tandem", 7202)).decode()],
                                 "Tandem & trailer")

    @NeedsBridge
    @NeedsFakeFeed
    def test_xpath_bridge_over_a_result_page(self):
        """The XPath bridge turns a result page of the service into an Atom
        feed whose entries carry the time of the request. A listing that an
        earlier report holds under an older day stays known; the other is
        new under today; the next run finds nothing new."""
        script = b"[/search/bik?query=bike]\n" + ResultPage(STEEL, FOLDING)
        older = Entry(b"2026-12-01", STEEL[0], STEEL[1])
        report = (b"<h3>Trawlfeed build for 12-01-2026 at 10:00:00</h3>\r\n" +
                  FileLines(*ReportLines([], [older])))
        files = {"clcities.txt": b"sfbay\r\n", "clsearch.txt": b"bik, bike\r\n",
                 "trawlfeed.html": report}
        with WorkDir(files) as work, ScriptedFeed(script) as service, \
                RssBridge() as bridge:
            url = FeedUrl(bridge, service, "XPath",
                          item='//li[@class="cl-static-search-result"]',
                          title='.//div[@class="title"]', uri=".//a/@href",
                          format="Atom")
            env = ProgramEnv(bridge, url)
            for run, loaded, new in ((1, 1, 1), (2, 2, 0)):
                out, status = work.Run(env)
                self.assertEqual(out, BANNER + Lines(
                    b"Loaded 1 cities to search.", b"Loaded 1 search terms.",
                    b"Loaded old file with %d lines." % loaded,
                    b"Running search...", b"Searching city: sfbay",
                    b"   bike (bik): 2 (%d new)" % new,
                    b"Found %d new items" % new) +
                    (WRITTEN if new else Lines(b"No changes... exiting")),
                    "run %d; the bridge's log:\n%s" % (run, bridge.Log()))
                self.assertEqual(status, 0)
                self.assertReport(work.Read("trawlfeed.html"), ReportLines(
                    [(Entry(Today(), FOLDING[0], FOLDING[1]),
                      (b"sfbay", b"bike", b"bik"))], [older]))

    @NeedsBridge
    @NeedsFakeFeed
    def test_the_template_of_the_help_text_reads_a_result_page(self):
        """The example of --help, as written, with the site's address
        (https://{city}.craigslist.org/search/) put to the fake service:
        Debian's XPath bridge makes a feed of the page's listings."""
        script = b"[/search/bik?query=bike]\n" + ResultPage(STEEL, FOLDING)
        with WorkDir() as work:
            help_text, status = work.Run(args=["--help"])
        self.assertEqual(status, 0)
        examples = [line.split(b" = ", 1)[1].decode() for line in help_text.splitlines()
                    if line.startswith(b"  feed_url = ")]
        self.assertEqual(len(examples), 1, help_text)
        site = urllib.parse.quote("https://{city}.craigslist.org/search/", safe="{}")
        self.assertIn(site, examples[0])
        files = {"clcities.txt": b"sfbay\r\n", "clsearch.txt": b"bik, bike\r\n"}
        with WorkDir(files) as work, ScriptedFeed(script) as service, \
                RssBridge() as bridge:
            url = examples[0].replace(site, urllib.parse.quote(
                "http://%s/search/" % service.connect_to, safe=""))
            out, status = work.Run(ProgramEnv(bridge, url), args=["--no-open"])
            self.assertEqual(out, BANNER + Lines(
                b"Loaded 1 cities to search.", b"Loaded 1 search terms.",
                b"Running search...", b"Searching city: sfbay",
                b"   bike (bik): 2 (2 new)", b"Found 2 new items") + WRITTEN,
                "the bridge's log:\n%s" % bridge.Log())
            self.assertEqual(status, 0)

    @NeedsBridge
    @NeedsFakeFeed
    def test_a_missing_page_is_the_bridges_error(self):
        """A search the service does not have: the bridge serves its error
        notice as a feed, which is a failed attempt every time, its message
        shown after the reason (its first line), and the next
        search is read as usual. With the bridge's errors as HTTP statuses
        the refusal shows as such and is not tried again."""
        script = b"[/search/sss?query=bike]\n" + Rss2(RED)
        files = {"clcities.txt": b"sfbay\r\n",
                 "clsearch.txt": b"zzz, nothing\r\nsss, bike\r\n"}
        cases = [("feed", b"   nothing (zzz): . . . . Failed (bridge error: "
                          b"Unexpected response from upstream.)"),
                 ("http", b"   nothing (zzz): Failed (HTTP 404)")]
        for error_output, failed in cases:
            with self.subTest(error_output=error_output), \
                    WorkDir(files) as work, ScriptedFeed(script) as service, \
                    RssBridge(error_output) as bridge:
                url = FeedUrl(bridge, service, "Filter", format="Mrss")
                out, status = work.Run(ProgramEnv(bridge, url))
                self.assertEqual(out, BANNER + Lines(
                    b"Loaded 1 cities to search.", b"Loaded 2 search terms.",
                    b"Running search...", b"Searching city: sfbay", failed,
                    b"   bike (sss): 1 (1 new)",
                    b"1 of 2 searches failed.",
                    b"Found 1 new items") + WRITTEN,
                    "the bridge's log:\n" + bridge.Log())
                self.assertEqual(status, 2)  # a feed ended "Failed"
                self.assertReport(work.Read("trawlfeed.html"), ReportLines(
                    [Entry(b"2026-12-13", RED[0], RED[1])]))


class TemplateTest(RunCase):
    """The feed address template against the fake feed service alone."""

    @NeedsFakeFeed
    def test_placeholders_and_a_port_in_the_request(self):
        """Each placeholder filled in, and the template's port named in the
        Host line; the connection goes to TRAWLFEED_CONNECT_TO."""
        path = (b"/sfbay/bia?q=c%2B%2B+50%25&s=bia%3Fquery%3Dc%252B%252B%2B50"
                b"%2525")
        files = {"clcities.txt": b"sfbay\r\n", "clsearch.txt": b"bia, c++ 50%\r\n"}
        with WorkDir(files) as work, ScriptedFeed(
                b"[" + path + b"]\n" + Rss(RED_BIKE)) as feed:
            out, status = work.Run(dict(feed.env, TRAWLFEED_FEED_URL=(
                "http://feeds.example:8080/{city}/{category}?q={query}"
                "&s={search}")))
            self.assertEqual(out, BANNER + ONE_FEED_LOADED + Lines(
                b"Running search...", b"Searching city: sfbay",
                b"   c++ 50% (bia): 1 (1 new)", b"Found 1 new items") + WRITTEN)
            self.assertEqual(status, 0)
            self.assertEqual(feed.RequestHeads(), [
                (b"GET " + path + b" HTTP/1.0", b"Host: feeds.example:8080")])
            self.assertReport(work.Read("trawlfeed.html"), [
                b"<h3>December 13, 2026</h3>", b"<ul>",
                New(RED_ITEM, (b"sfbay", b"c++ 50%", b"bia")), b"</ul>"])

    @NeedsFakeFeed
    def test_an_https_template_is_read_over_tls_from_the_first_request(self):
        """An https template: the first request already goes over TLS,
        checked against the test CA; a service that speaks no TLS fails the
        feed, and is never sent a request in the clear."""
        script = b"[/feeds/sfbay?q=bike]\n" + Rss(RED_BIKE)
        cases = [("good.pem", Lines(b"   bike (sss): 1 (1 new)",
                                     b"Found 1 new items") + WRITTEN),
                 (None, Lines(b"   bike (sss): . . . . Failed (TLS failed)",
                              b"1 of 1 searches failed.") + NO_CHANGES)]
        for certificate, end in cases:
            with self.subTest(certificate), WorkDir(ONE_FEED) as work, \
                    ScriptedFeed(script, tls_cert=certificate) as feed:
                out, status = work.Run(dict(
                    feed.env, TRAWLFEED_CA_FILE=CertPath("ca.ca.pem"),
                    TRAWLFEED_FEED_URL="HTTPS://sfbay.craigslist.org/feeds/"
                                       "{city}?q={query}"))
                self.assertEqual(out, BANNER + ONE_FEED_LOADED + Lines(
                    b"Running search...", b"Searching city: sfbay") + end)
                self.assertEqual(status, 0 if certificate else 2)
                heads = [head for head in feed.RequestHeads()
                         if head[0].startswith(b"GET ")]
                self.assertEqual(heads, [
                    (b"GET /feeds/sfbay?q=bike HTTP/1.0",
                     b"Host: sfbay.craigslist.org")] * (1 if certificate else 0))


    @NeedsFakeFeed
    def test_an_ipv6_address_in_brackets(self):
        """A template naming an IPv6 address in brackets and a port: the
        connection goes there, and the Host line names it with its
        brackets."""
        script = b"[/bia%3Fquery%3Dbike]\n" + Rss(RED_BIKE)
        files = {"clcities.txt": b"sfbay\r\n", "clsearch.txt": b"bia, bike\r\n"}
        with WorkDir(files) as work, ScriptedFeed(script, listen="::1") as feed:
            # No end point: the connection goes where the template says.
            out, status = work.Run({
                "TRAWLFEED_CONNECT_TO": None,
                "TRAWLFEED_FEED_URL": "http://[::1]:%d/{search}" % feed.port})
            self.assertEqual(out, BANNER + ONE_FEED_LOADED + Lines(
                b"Running search...", b"Searching city: sfbay",
                b"   bike (bia): 1 (1 new)", b"Found 1 new items") + WRITTEN)
            self.assertEqual(status, 0)
            self.assertEqual(feed.RequestHeads(), [
                (b"GET /bia%3Fquery%3Dbike HTTP/1.0",
                 b"Host: [::1]:%d" % feed.port)])


class TemplateErrorTest(unittest.TestCase):
    """A template that is no feed address is one line and exit status 1,
    before the banner and before any file is touched."""

    def test_malformed_templates(self):
        """The line says what is wrong with the value."""
        port = b"its port is not a number from 1 to 65535"
        for value, fault in [
                ("ftp://feeds.example/{search}",
                 b"it does not begin with http:// or https://"),
                ("feeds.example/{search}",
                 b"it does not begin with http:// or https://"),
                ("http:///{search}", b"it names no host"),
                ("http://feeds.example:0/{search}", port),
                ("http://feeds.example:99999/", port),
                ("http://{city}:{query}/", port),
                ("http://[::1/{search}",
                 b'its IPv6 address is not "[", the address, "]"'),
                ("http://::1:8080/{search}",
                 b"an IPv6 address goes in brackets"),
                ("http://feeds.example/{town}",
                 b"a { or } belongs to none of the placeholders"),
                ("http://feeds.example/{query",
                 b"a { or } belongs to none of the placeholders"),
                ("http://feeds.example/search", b"it holds no placeholder")]:
            with self.subTest(value), WorkDir(ONE_FEED) as work:
                out, status = work.Run({"TRAWLFEED_FEED_URL": value})
                self.assertEqual(out, Lines(
                    b"Error: TRAWLFEED_FEED_URL must be an http:// or https:// "
                    b"address with {city}, {category}, {query} or {search}, "
                    b'not "' + value.encode() + b'" (' + fault + b")"))
                self.assertEqual(status, 1)
                self.assertEqual(work.Names(), sorted(ONE_FEED))


if __name__ == "__main__":
    sys.exit(harness.Main(sys.modules[__name__]))
