#!/usr/bin/env python3
"""End-to-end cases of the report as a browser shows it.

The program's report, written by real runs against the fake feed service,
is opened in Debian's headless Chromium (`--dump-dom`), and the document
the browser built is read back: the title element, each entry's where-from
field, titles with references and markup shown as text, the NEW marks, and
the character set; the price and place of listings read from the
service's search pages; text of feeds in ISO-8859-1 and UTF-8, and of an
earlier version's report, shown as the same characters. Skipped when
chromium is not installed.
Arguments and what every run gets: see harness.py.
"""

import html.parser
import re
import sys
import unittest

import harness
from harness import (Chromium, Lines, NeedsFakeFeed, OpenInChromium, Rss,
                     ScriptedFeed, WRITTEN, WorkDir)


REPORT = "trawlfeed.html"

def DumpDom(report_path):
    """The document Chromium builds from the report, serialised."""
    return OpenInChromium(report_path, "--dump-dom").decode("utf-8")


class Dom(html.parser.HTMLParser):
    """What a serialised document shows: the text of its title, of each
    list item, of each link, of each element by class, and its scripts."""

    def __init__(self, text):
        super().__init__(convert_charrefs=True)
        self.title = None
        self.items = []     # text of each li
        self.links = []     # text of each a
        self.classes = {}   # class -> texts of its elements
        self.marks = []     # text of each b
        self.scripts = 0
        self.charsets = []  # the charset of each meta element
        self._open = []     # [tag, class, text]
        self.feed(text)
        self.close()

    def handle_starttag(self, tag, attrs):
        if tag == "script":
            self.scripts += 1
        if tag == "meta" and "charset" in dict(attrs):
            self.charsets.append(dict(attrs)["charset"].lower())
        if tag in ("meta", "br", "img", "link"):
            return
        self._open.append([tag, dict(attrs).get("class"), ""])

    def handle_endtag(self, tag):
        while self._open:
            name, cls, text = self._open.pop()
            if self._open:
                self._open[-1][2] += text
            if name == "title":
                self.title = text
            elif name == "li":
                self.items.append(text)
            elif name == "a":
                self.links.append(text)
            elif name == "b":
                self.marks.append(text)
            if cls:
                self.classes.setdefault(cls, []).append(text)
            if name == tag:
                break

    def handle_data(self, data):
        if self._open:
            self._open[-1][2] += data


# Each sets the document's title if it is ever run as script.
PWN = b"document.title='PWND'"

TODAY = b"2026-12-13T09:00:00-08:00"
FIXIE = (b"Fixie &amp; lock", b"http://sfbay.craigslist.org/bik/1.html", TODAY)
SCRIPTED = (b"<script>" + PWN + b"</script> Bike",
            b"http://sfbay.craigslist.org/bik/2.html", TODAY)
CAFE = (b"Caf\xc3\xa9 table, na\xc3\xafve \xe2\x82\xac40",
        b"http://sfbay.craigslist.org/bik/3.html", TODAY)
LAMP = (b"Lamp", b"http://sfbay.craigslist.org/bik/4.html",
        b"2026-12-14T08:00:00-08:00")

TITLE = re.compile(r"^Trawlfeed report, \d\d-\d\d-\d{4} at \d\d:\d\d:\d\d, "
                   r"(\d+) new$")


@unittest.skipUnless(Chromium(), "chromium not installed: the browser cases "
                     "need it (apt-get install -y chromium)")
class ReportInBrowserTest(unittest.TestCase):

    @NeedsFakeFeed
    def test_report_shows_where_from_titles_as_text_and_new_marks(self):
        files = {"clcities.txt": b"sfbay\r\n",
                 "clsearch.txt": b"bik, road & bike\r\n"}
        with WorkDir(files) as work:
            with ScriptedFeed(Rss(FIXIE, SCRIPTED, CAFE)) as feed:
                out, _ = work.Run(feed.env)
            self.assertTrue(out.endswith(WRITTEN), out)
            first = Dom(DumpDom(work.Path(REPORT)))

            # A second run finds one listing more: the head stays one, and
            # only the new listing is marked.
            with ScriptedFeed(Rss(LAMP, FIXIE, SCRIPTED, CAFE)) as feed:
                out, _ = work.Run(feed.env)
            self.assertTrue(out.endswith(WRITTEN), out)
            report = work.Read(REPORT)
            second = Dom(DumpDom(work.Path(REPORT)))

        # The title says when the report was made and how many are new;
        # no script of a feed ever ran to change it.
        self.assertEqual(TITLE.match(first.title).group(1), "3", first.title)
        self.assertEqual(TITLE.match(second.title).group(1), "1", second.title)
        self.assertEqual(first.scripts + second.scripts, 0)

        # The character set is declared, not left to the browser's guess.
        self.assertEqual(first.charsets, ["utf-8"])

        # Titles show as a feed reader shows them: references read once,
        # markup as text; the UTF-8 bytes as their characters.
        want = sorted(["Fixie & lock", "<script>document.title='PWND'</script> Bike",
                       "Caf\u00e9 table, na\u00efve \u20ac40"])
        self.assertEqual(sorted(first.links), want)
        self.assertEqual(sorted(second.links), sorted(want + ["Lamp"]))

        # Each entry shows the city and the search that found it, escaped
        # as titles are.
        self.assertEqual(first.classes.get("from"),
                         ["sfbay: road & bike (bik)"] * 3)
        for item in first.items:
            self.assertTrue(item.endswith(" sfbay: road & bike (bik) NEW"),
                            item)
            self.assertTrue(item.startswith("2026-12-13 "), item)
        self.assertNotIn("price", first.classes)
        self.assertNotIn("place", first.classes)

        # The NEW marks: every entry of the first run, only the new one of
        # the second.
        self.assertEqual(first.marks, ["NEW"] * 3)
        self.assertEqual(second.marks, ["NEW"])
        lamp = [item for item in second.items if "Lamp" in item]
        self.assertEqual(lamp, ["2026-12-14 Lamp sfbay: road & bike (bik) NEW"])

        # The head is written once, however many runs.
        self.assertEqual(report.count(b"<!DOCTYPE html>"), 1)
        self.assertEqual(report.count(b"<title>"), 1)
        self.assertEqual(report.count(b"<style>"), 1)
        self.assertTrue(report.startswith(b"<!DOCTYPE html>\r\n"))
        self.assertTrue(report.endswith(b"</body>\r\n</html>\r\n"))


# The service's own layout, served in ISO-8859-1: "Caf\xe9 racer".
LATIN1_FEED = (
    b"status HTTP/1.1 200 OK\n"
    b"header Content-Type: application/rss+xml\n"
    b'body <?xml version="1.0" encoding="ISO-8859-1"?>\n'
    b'body <rdf:RDF xmlns="http://purl.org/rss/1.0/" '
    b'xmlns:dc="http://purl.org/dc/elements/1.1/">\n'
    b"body <channel><title>sfbay racer</title></channel>\n"
    b"body <item><title><![CDATA[Caf\xe9 racer]]></title>"
    b"<link>http://sfbay.craigslist.org/mcy/5.html</link>"
    b"<dc:date>2026-12-13T09:00:00-08:00</dc:date></item>\n"
    b"body </rdf:RDF>\n")
LATIN1_ENTRY = (b'<li>2026-12-13 <a href="http://sfbay.craigslist.org/mcy/5.html">'
                b"Caf\xe9 racer</a></li>")


def PageScript(path, *listings):
    """A script section: the service's search page at `path`, of (title,
    link, price, place) listings, in UTF-8."""
    return (b"[" + path + b"]\npage\n" +
            b"".join(b"listing %s|%s|%s|%s\n" % listing for listing in listings))


@unittest.skipUnless(Chromium(), "chromium not installed: the browser cases "
                     "need it (apt-get install -y chromium)")
class EncodingAndPagesInBrowserTest(unittest.TestCase):

    @NeedsFakeFeed
    def test_feeds_pages_and_an_earlier_report_show_one_text(self):
        """An earlier version's report holds the byte E9 of an ISO-8859-1
        feed. The same feed serves that listing again: it is known. A
        search page in UTF-8 gives a new listing with its price and place.
        The rewritten report shows both titles as "Caf\u00e9 racer"."""
        files = {"clcities.txt": b"sfbay\r\n",
                 "clsearch.txt": b"mcy, racer\r\nbik, racer\r\n",
                 REPORT: (b"<h3>Trawlfeed build for 12-13-2026 at 10:00:00</h3>\r\n"
                          b"<h3>December 13, 2026</h3>\r\n<ul>\r\n" +
                          LATIN1_ENTRY + b"\r\n</ul>\r\n")}
        script = (b"[/search/mcy?query=racer&format=rss]\n" + LATIN1_FEED +
                  b"[/search/bik?query=racer&format=rss]\n"
                  b"status HTTP/1.1 403 Forbidden\n" +
                  PageScript(b"/search/bik?query=racer",
                             (b"Caf\xc3\xa9 racer", b"/bik/d/cafe-racer/6", b"$1,250",
                              b"Z\xc3\xbcrich")))
        with WorkDir(files) as work, ScriptedFeed(script) as feed:
            out, status = work.Run(feed.env)
            self.assertIn(Lines(b"   racer (mcy): 1 (0 new)",
                                b"   racer (bik): 1 (1 new)"), out)
            self.assertEqual(status, 0)
            report = work.Read(REPORT)
            dom = Dom(DumpDom(work.Path(REPORT)))
        self.assertEqual(sorted(dom.links), ["Caf\u00e9 racer", "Caf\u00e9 racer"])
        self.assertEqual(dom.classes.get("price"), ["$1,250"])
        self.assertEqual(dom.classes.get("place"), ["Z\u00fcrich"])
        self.assertEqual(dom.marks, ["NEW"])
        # The report is UTF-8 throughout: no byte of the old entry is left.
        self.assertNotIn(b"\xe9", report.replace(b"\xc3\xa9", b""))
        self.assertIn(b'<a href="http://sfbay.craigslist.org/mcy/5.html">'
                      b"Caf\xc3\xa9 racer</a>", report)

        # Run again: the converted entry and the page's listing stay known.
        with WorkDir({**files, REPORT: report}) as work, ScriptedFeed(script) as feed:
            out, status = work.Run(feed.env)
            self.assertIn(Lines(b"   racer (mcy): 1 (0 new)",
                                b"   racer (bik): 1 (0 new)"), out)
            self.assertEqual(work.Read(REPORT), report)


if __name__ == "__main__":
    sys.exit(harness.Main(sys.modules[__name__]))
