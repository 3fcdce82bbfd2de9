#!/usr/bin/env python3
"""End-to-end cases of the report as a browser shows it.

The program's report, written by real runs against the fake feed service,
is opened in Debian's headless Chromium (`--dump-dom`), and the document
the browser built is read back: the title element, each entry's where-from
field, titles with references and markup shown as text, the NEW marks, and
the character set; the price and place of listings read from the
service's search pages; text of feeds in ISO-8859-1 and UTF-8, and of an
earlier version's report, shown as the same characters; the run's
summary and new listings at the top of the page, above every day, the
title that starts with the news, and the dark style when the system asks
for one (screenshots). Skipped when chromium is not installed.
Arguments and what every run gets: see harness.py, and:
  --narrow-screenshot PATH  also save the report's screenshot on a 400 px
                            wide screen there (docs/report-narrow.png)
"""

import html.parser
import re
import struct
import sys
import unittest
import zlib

import harness
from harness import (Chromium, Lines, NeedsFakeFeed, OpenInChromium, Rss,
                     ScriptedFeed, WRITTEN, WorkDir)


REPORT = "trawlfeed.html"

def DumpDom(report_path):
    """The document Chromium builds from the report, serialised."""
    return OpenInChromium(report_path, "--dump-dom").decode("utf-8")


class Dom(html.parser.HTMLParser):
    """What a serialised document shows: the text of its title, of each
    list item, of each link, of each element by class, and its scripts.
    The report's top part (the summary and the new listings, each a div)
    is kept apart: `top` holds the texts of its paragraphs and headings,
    by the div's class, in page order, and `top_links` and `top_marks` its
    links and marks; everything else is of the days below."""

    def __init__(self, text):
        super().__init__(convert_charrefs=True)
        self.title = None
        self.items = []     # text of each li
        self.links = []     # text of each a
        self.classes = {}   # class -> texts of its elements
        self.marks = []     # text of each b
        self.top = {}       # class of a top div -> texts of its p and h4
        self.top_links = []
        self.top_marks = []
        self.order = []     # ("top" or "day", text of each a), in page order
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
            tops = [c for n, c, _ in self._open if n == "div"]
            if tops:
                if name in ("p", "h4"):
                    self.top.setdefault(tops[-1], []).append(text)
                elif name == "a":
                    self.top_links.append(text)
                    self.order.append(("top", text))
                elif name == "b":
                    self.top_marks.append(text)
                if name == tag:
                    break
                continue
            if name == "a":
                self.order.append(("day", text))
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

# The news first: a narrow tab still shows how many listings are new.
TITLE = re.compile(r"^(\d+) new listings? - Trawlfeed, \d\d-\d\d-\d{4} \d\d:\d\d$")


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


def PngPixel(png, x, y):
    """The (red, green, blue) of pixel (x, y) of a PNG of 8-bit RGB or
    RGBA, not interlaced, as Chromium's screenshots are."""
    width, height, depth, color, _, _, interlace = struct.unpack(
        ">IIBBBBB", png[16:29])
    if depth != 8 or color not in (2, 6) or interlace:
        raise AssertionError("not an 8-bit RGB(A) PNG: %r" % png[16:29])
    size = 3 if color == 2 else 4
    data, at = b"", 8
    while at < len(png):
        length, kind = struct.unpack(">I4s", png[at:at + 8])
        if kind == b"IDAT":
            data += png[at + 8:at + 8 + length]
        at += 12 + length
    raw = zlib.decompress(data)
    stride = width * size
    previous = bytearray(stride)
    for row in range(y + 1):
        start = row * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            left = line[i - size] if i >= size else 0
            up = previous[i]
            corner = previous[i - size] if i >= size else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                best = left if pa <= pb and pa <= pc else up if pb <= pc else corner
                line[i] = (line[i] + best) & 255
        previous = line
    return tuple(previous[x * size:x * size + 3])


class Options:
    # Where to keep the screenshot of the report on a 400 px wide screen.
    narrow_screenshot = None


@unittest.skipUnless(Chromium(), "chromium not installed: the browser cases "
                     "need it (apt-get install -y chromium)")
class NewsInBrowserTest(unittest.TestCase):

    FILES = {"clcities.txt": b"sfbay\r\n",
             "clsearch.txt": b"bik, road bike\r\nsss, lamp\r\n"}
    # The site refuses the feeds; the bikes come from the search page.
    BIKE_FEED = (b"[/search/bik?query=road+bike&format=rss]\n"
                 b"status HTTP/1.1 403 Forbidden\n")
    OLD = (b"Steel touring bike, 56 cm", b"/bik/d/touring/11", b"$400",
           b"berkeley")
    NEW = [(b"Carbon road bike with a very long title, barely ridden",
            b"/bik/d/carbon/12", b"$1,850", b"san francisco downtown"),
           (b"Vintage Peugeot", b"/bik/d/peugeot/13", b"$275",
            b"oakland lake merritt")]

    def _Run(self, work, script, status):
        with ScriptedFeed(script) as feed:
            out, got = work.Run(feed.env)
        self.assertEqual(got, status, out)
        self.assertTrue(out.endswith(WRITTEN), out)
        return out

    @NeedsFakeFeed
    def test_the_news_and_the_failures_lead_the_page(self):
        with WorkDir(self.FILES) as work:
            # The first run knows one bike; the lamp search finds nothing.
            self._Run(work, self.BIKE_FEED +
                      PageScript(b"/search/bik?query=road+bike", self.OLD) +
                      PageScript(b"/search/sss?query=lamp"), 0)
            # The second finds two more bikes, and the lamp search fails:
            # its page is gone (404).
            out = self._Run(work, self.BIKE_FEED + PageScript(
                b"/search/bik?query=road+bike", self.NEW[0], self.OLD,
                self.NEW[1]), 2)
            report = work.Path(REPORT)
            dom = Dom(DumpDom(report))
            pngs = {}
            for name, flags in (("light", []), ("dark", ["--force-dark-mode"]),
                                ("narrow", [])):
                png = work.Path(name + ".png")
                size = "400,900" if name == "narrow" else "800,600"
                OpenInChromium(report, "--screenshot=" + png,
                               "--window-size=" + size, *flags)
                with open(png, "rb") as f:
                    pngs[name] = f.read()

        # The console says it before the count, only because it applies.
        self.assertIn(harness.Lines(
            b"   lamp (sss): Failed (HTTP 404: no such search; check the category)",
            b"1 of 2 searches failed.", b"Found 2 new items"), out)

        self.assertEqual(TITLE.match(dom.title).group(1), "2", dom.title)
        self.assertTrue(dom.title.startswith("2 new listings - Trawlfeed, "),
                        dom.title)
        # The first line names the run that wrote the report.
        self.assertRegex(dom.top["summary"][0],
                         r"^This run, \d\d-\d\d-\d{4} \d\d:\d\d: ")
        self.assertEqual([re.sub(r"^This run, [^:]*:\d\d: ", "", dom.top["summary"][0]),
                          *dom.top["summary"][1:]], [
            "2 new listings, 3 in this report.",
            "2 searches run.",
            "1 of 2 searches failed.",
            "sfbay: lamp (sss): Failed (HTTP 404: no such search; check the category)"])
        # The new listings, grouped by their search, in the order found,
        # with their price and place and the mark at the start of the line.
        heading, *lines = dom.top["news"]
        self.assertEqual(heading, "sfbay: road bike (bik)")
        self.assertEqual(len(lines), 2)
        for line, (title, _, price, place) in zip(lines, self.NEW):
            self.assertRegex(line, r"^NEW \d{4}-\d\d-\d\d ")
            self.assertTrue(line.endswith(" %s %s %s" % (
                title.decode(), price.decode(), place.decode())), line)
        self.assertEqual(dom.top_marks, ["NEW", "NEW"])
        self.assertEqual(dom.top_links, [title.decode() for title, *_ in self.NEW])
        # Above every listing of the days, where each stands once.
        where = [place for place, _ in dom.order]
        self.assertEqual(where, ["top"] * 2 + ["day"] * 3)
        self.assertEqual(sorted(dom.links),
                         sorted(t.decode() for t, *_ in self.NEW + [self.OLD]))
        self.assertEqual(dom.marks, ["NEW", "NEW"])

        # The dark style when the system asks for one: the page's ground.
        light, dark = PngPixel(pngs["light"], 2, 2), PngPixel(pngs["dark"], 2, 2)
        self.assertGreater(min(light), 240, light)
        self.assertLess(max(dark), 40, dark)
        self.assertEqual(pngs["narrow"][:8], b"\x89PNG\r\n\x1a\n")
        if Options.narrow_screenshot:
            with open(Options.narrow_screenshot, "wb") as f:
                f.write(pngs["narrow"])


    @NeedsFakeFeed
    def test_a_block_is_said_at_the_top_of_the_page(self):
        """The service's block page ends the asking: the summary that
        Chromium shows names the blocked search and the searches not run."""
        files = {"clcities.txt": b"sfbay\r\nboston\r\n",
                 "clsearch.txt": b"bik, road bike\r\nsss, lamp\r\n"}
        block = (b"[/search/sss?query=lamp]\n"
                 b"status HTTP/1.1 403 Forbidden\nheader Content-Type: text/html\n"
                 b"body <html><body><p>This IP has been automatically blocked.</p>"
                 b"</body></html>\n")
        with WorkDir(files) as work:
            out = self._Run(work, self.BIKE_FEED + PageScript(
                b"/search/bik?query=road+bike", *self.NEW) + block, 2)
            dom = Dom(DumpDom(work.Path(REPORT)))
        self.assertIn(harness.Lines(
            b"   lamp (sss): Failed (blocked by Craigslist)",
            b"1 of 4 searches failed.",
            b"Stopped early: blocked by Craigslist; 2 of 4 searches not run.",
            b"Found 2 new items"), out)
        self.assertEqual(dom.top["summary"][1:], [
            "2 searches run.",
            "1 of 4 searches failed.",
            "sfbay: lamp (sss): Failed (blocked by Craigslist)",
            "Stopped early: blocked by Craigslist; 2 of 4 searches not run."])
        self.assertEqual(dom.top_links, [title.decode() for title, *_ in self.NEW])


if __name__ == "__main__":
    args = harness.ParseArguments(
        __doc__, lambda parser: parser.add_argument("--narrow-screenshot"))
    Options.narrow_screenshot = args.narrow_screenshot
    sys.exit(harness.Main(sys.modules[__name__], args))
