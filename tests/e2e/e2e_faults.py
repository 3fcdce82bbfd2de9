#!/usr/bin/env python3
"""Fault cases of the trawlfeed program, end to end.

Whatever a server sends and whatever lies in the working folder, a run must
end with every feed's line as it should read, go on to the next feed, say
what it could not do, and lose nothing of the report, the user's only
record. Four groups:

  network   feeds that reset, send junk, 40 MiB, a byte at a time, redirect
            in a circle or to https, or never answer, in one run each
            against the fake feed service and a server of byte faults;
  files     a report held open by another process (Windows), of 100,000
            items, with NUL bytes or a byte 26; list files of binary junk
            and of 1 MB lines (a report that is a folder or read-only is a
            case of e2e_report.py);
  crashes   the program killed at random moments of writing the report,
            200 times: the report is each time the whole old or the whole
            new one;
  browser   reports opened in headless Chromium: one made of hostile feeds
            runs no script and shows no element the report's format does
            not have; an ordinary one shows its day headings and links.

Arguments: those of every suite (harness.py: --binary, --runner,
--fakefeed, -k), and
  --screenshot PATH   also save the ordinary report's screenshot there
"""

import array
import collections
import concurrent.futures
import fcntl
import html
import html.parser
import os
import random
import re
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time
import unittest

import harness
from harness import (BANNER, BLUE_BIKE, BLUE_ITEM, Chromium, Config, EOL, FeedPath,
                     IsWindowsBuild, Lines, NeedsFakeFeed, ONE_FEED,
                     ONE_FEED_LOADED, OpenInChromium, RED_BIKE, RED_ITEM, Rss,
                     ScriptedFeed, SearchesFailed, FailedOf, WRITTEN, WorkDir)


class Options:
    screenshot = None


# ---------------------------------------------------------------------------
# Feeds, entries and reports.

REPORT = "trawlfeed.html"
NEW_MARK = b" <b>NEW</b>"

# The feed most cases read, and its entries.
ITEMS = [RED_BIKE, BLUE_BIKE]
ITEM_ENTRIES = [RED_ITEM[len(b"<li>"):], BLUE_ITEM[len(b"<li>"):]]


def Entry(title, link, date):
    """The report entry of an item with fields that need no escaping."""
    return date[:10] + b' <a href="' + link + b'">' + title + b"</a>"


def Section(path, response):
    """A script section: `response` for requests of exactly `path`."""
    return b"[" + path + b"]\n" + response


def ReportLines(data):
    """The lines of a text file by its rules: a byte 26 ends the data; a CR,
    an LF, or a CR with one LF right after it ends a line."""
    data = data.split(b"\x1a", 1)[0]
    lines = []
    at = 0
    while at < len(data):
        ends = [i for i in (data.find(b"\r", at), data.find(b"\n", at)) if i >= 0]
        if not ends:
            lines.append(data[at:])
            break
        end = min(ends)
        lines.append(data[at:end])
        at = end + 1
        if data[end:end + 1] == b"\r" and data[at:at + 1] == b"\n":
            at += 1
    return lines


def Identity(entry):
    """The part of an entry that identifies its listing: up to and
    including its last </a>, without the fields that follow."""
    end = entry.rfind(b"</a>")
    return entry if end < 0 else entry[:end + len(b"</a>")]


def ReportEntries(data):
    """The entries a report gives back, as their identities: each line
    holding <li>, the text up to the next </li>, without one new-entry mark
    at its end, up to the end of its link."""
    entries = []
    for line in ReportLines(data):
        line = line.strip(b" ")
        if b"<li>" not in line:
            continue
        entry = line.split(b"<li>", 1)[1].split(b"</li>", 1)[0]
        if entry.endswith(NEW_MARK):
            entry = entry[:-len(NEW_MARK)]
        entries.append(Identity(entry))
    return entries


def MakeReport(entries):
    """A report in the writer's layout, entries sorted newest first."""
    entries = sorted(entries, reverse=True)
    lines = [b"<h3>Trawlfeed build for 12-01-2026 at 08:00:00</h3>"]
    day = None
    for entry in entries:
        if entry[:10] != day:
            if day is not None:
                lines.append(b"</ul>")
            day = entry[:10]
            lines += [b"<h3>day " + day + b"</h3>", b"<ul>"]
        lines.append(b"<li>" + entry + b"</li>")
    lines.append(b"</ul>")
    return b"".join(line + b"\r\n" for line in lines)


def OldEntries(count):
    return [b"2026-11-%02d <a href=\"http://sfbay.example/old/%d.html\">"
            b"Old listing %d</a>" % (1 + n % 28, n, n) for n in range(count)]


def Loaded(cities, searches):
    """The count lines of lists of so many cities and search lines."""
    return Lines(b"Loaded %s cities to search." % "{:,}".format(cities).encode(),
                 b"Loaded %s search terms." % "{:,}".format(searches).encode())


def FeedLine(query, category, result):
    return Lines(b"   " + query + b" (" + category + b"): " + result)


def Failed(reason):
    """The end of the line of a feed whose five attempts all failed."""
    return b". . . . Failed (" + reason + b")"


# ---------------------------------------------------------------------------
# A server of byte-level faults: what the fake feed service's scripts cannot
# say (a reset, random bytes, a huge body, a trickle). It serves each
# connection on a thread of its own and picks the fault by the request's
# query.

def ResetAfterSending(connection, data):
    """Sends `data`, waits until the peer has acknowledged all of it (so it
    lies in the peer's receive queue), then closes with a reset."""
    connection.sendall(data)
    unsent = array.array("i", [0])
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        fcntl.ioctl(connection, termios.TIOCOUTQ, unsent)
        if unsent[0] == 0:
            break
        time.sleep(0.001)  # the kernel offers no wait for this
    connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER,
                          struct.pack("ii", 1, 0))
    connection.close()


class FaultServer:
    """Listens on a free local port for the life of a `with` block; its
    `connect_to` is the value for TRAWLFEED_CONNECT_TO."""

    def __init__(self, responders):
        """responders: query bytes -> function(connection), which sends the
        response; the connection is closed afterwards unless it was."""
        self.responders = responders
        self.requests = []
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(16)
        self.connect_to = "127.0.0.1:%d" % self.listener.getsockname()[1]
        self.thread = threading.Thread(target=self._Serve, daemon=True)
        self.thread.start()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.listener.close()

    def _Serve(self):
        while True:
            try:
                connection, _ = self.listener.accept()
            except OSError:
                return
            threading.Thread(target=self._Answer, args=(connection,),
                             daemon=True).start()

    def _Answer(self, connection):
        try:
            request = b""
            while b"\r\n\r\n" not in request and len(request) < 65536:
                piece = connection.recv(65536)
                if not piece:
                    break
                request += piece
            self.requests.append(request)
            match = re.search(rb"[?&]query=([^& ]*)", request)
            responder = self.responders.get(match.group(1) if match else b"")
            if responder:
                responder(connection)
        except OSError:
            pass  # the client went away: what faults are about
        finally:
            try:
                connection.close()
            except OSError:
                pass


def RssDocument(items, channel=b"feed"):
    """A feed response in the service's layout."""
    doc = (b"HTTP/1.1 200 OK\r\nContent-Type: application/rss+xml\r\n"
           b"Connection: close\r\n\r\n<?xml version=\"1.0\"?>\n<rdf:RDF>\n"
           b"<channel><title>" + channel + b"</title></channel>\n")
    for title, link, date in items:
        doc += (b"<item><title><![CDATA[" + title + b"]]></title>\n<link>" +
                link + b"</link>\n<dc:date>" + date + b"</dc:date>\n</item>\n")
    return doc + b"</rdf:RDF>\n"


# ---------------------------------------------------------------------------

class NetworkFaultTest(unittest.TestCase):
    """Each faulty feed ends with its line as it should read, and the run
    goes on with the next feed. The faults of the fake feed service and the
    byte faults run as two runs side by side."""

    LISTS = {"clcities.txt": b"sfbay\r\n"}

    def _RunAgainstFakeFeed(self):
        searches = [b"sss, loop", b"sss, secure", b"sss, silent",
                    b"sss, bike"]
        script = (Section(FeedPath(b"sss", b"loop"),
                          b"redirect http://loop.example/again\n") +
                  Section(b"/again", b"redirect http://loop.example/again\n") +
                  Section(FeedPath(b"sss", b"secure"),
                          b"redirect https://secure.example/feed\n") +
                  Section(FeedPath(b"sss", b"silent"), b"silent\n") +
                  Section(FeedPath(b"sss", b"bike"), Rss(*ITEMS)))
        files = dict(self.LISTS, **{"clsearch.txt": b"\r\n".join(searches)})
        with WorkDir(files) as work, ScriptedFeed(script) as feed:
            out, status = work.Run(feed.env)
            return (out, status, ReportEntries(work.Read(REPORT)),
                    [line for line, _ in feed.RequestHeads()])

    def _RunAgainstByteFaults(self):
        rng = random.Random(20261213)
        junk = bytes(rng.randrange(256) for _ in range(200000))
        assert b"</channel>" not in junk and b"<feed" not in junk
        reset_items = [(b"First bike", b"http://sfbay.example/r/1.html",
                        b"2026-12-10T01:00:00"),
                       (b"Second bike", b"http://sfbay.example/r/2.html",
                        b"2026-12-10T02:00:00")]
        # Cut in the middle of a third item's title.
        reset_bytes = RssDocument(reset_items).replace(
            b"</rdf:RDF>\n", b"<item><title>Third bi")
        # 40 MiB of well-formed items: past the 32 MiB a response may have.
        huge_item = (b"<item><title>Huge %07d</title><link>http://h/</link>"
                     b"<dc:date>2026-12-11</dc:date></item>\n")
        huge = RssDocument([]) + b"".join(
            huge_item % n for n in range((40 << 20) // len(huge_item % 0) + 1))
        assert len(huge) > 40 << 20
        trickle_item = (b"Slow bike", b"http://sfbay.example/t/1.html",
                        b"2026-12-09")
        trickle = (b"HTTP/1.0 200 OK\r\n\r\n</channel><item><title>"
                   b"Slow bike</title><link>http://sfbay.example/t/1.html"
                   b"</link><dc:date>2026-12-09</dc:date></item>")

        def Trickle(connection):
            # One byte per segment, about 2 s in all, well within each wait.
            connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            for i in range(len(trickle)):
                connection.sendall(trickle[i:i + 1])
                time.sleep(0.015)

        good_items = [(b"Green bike", b"http://sfbay.example/g/1.html",
                       b"2026-12-08T00:00:00"),
                      (b"Grey bike", b"http://sfbay.example/g/2.html",
                       b"2026-12-08T00:00:01")]
        responders = {
            b"reset": lambda c: ResetAfterSending(c, reset_bytes),
            b"junk": lambda c: c.sendall(junk),
            b"huge": lambda c: c.sendall(huge),
            b"trickle": Trickle,
            b"bike": lambda c: c.sendall(RssDocument(good_items)),
        }
        searches = [b"sss, reset", b"sss, junk", b"sss, huge",
                    b"sss, trickle", b"sss, bike"]
        files = dict(self.LISTS, **{"clsearch.txt": b"\r\n".join(searches)})
        with WorkDir(files) as work, FaultServer(responders) as server:
            out, status = work.Run({"TRAWLFEED_CONNECT_TO": server.connect_to})
            entries = ReportEntries(work.Read(REPORT))
        want = ([Entry(*item) for item in reset_items] +
                [b' <a href="#">Third bi</a>'] +
                [Entry(*item) for item in [trickle_item] + good_items])
        return out, status, entries, want, len(server.requests)

    @NeedsFakeFeed
    def test_faulty_feeds_end_with_their_line_and_the_run_goes_on(self):
        with concurrent.futures.ThreadPoolExecutor(2) as pool:
            service_run = pool.submit(self._RunAgainstFakeFeed)
            byte_run = pool.submit(self._RunAgainstByteFaults)
            out, status, entries, request_lines = service_run.result()
            byte_out, byte_status, byte_entries, byte_want, connections = (
                byte_run.result())

        # A redirect to itself, a redirect to https (where the service speaks no
        # TLS) and a silent server each fail all five attempts, each saying
        # why; the feed after them is read as usual.
        searching = Lines(b"Running search...", b"Searching city: sfbay")
        self.assertEqual(out, BANNER + Loaded(1, 4) + searching +
                         FeedLine(b"loop", b"sss",
                                  Failed(b"bad redirect")) +
                         FeedLine(b"secure", b"sss", Failed(b"TLS failed")) +
                         FeedLine(b"silent", b"sss", Failed(b"no answer")) +
                         FeedLine(b"bike", b"sss", b"2 (2 new)") +
                         SearchesFailed(3, 4) +
                         Lines(b"Found 2 new items") + WRITTEN)
        # The run ended with failed feeds: exit status 2, the report saved.
        self.assertEqual(status, 2)
        self.assertEqual(sorted(entries), sorted(ITEM_ENTRIES))
        # Each attempt at the loop gave up once a redirect led back to the
        # address it had just asked.
        self.assertEqual(request_lines.count(b"GET /again HTTP/1.0"), 5)
        self.assertEqual(len(request_lines), 5 * 2 + 5 + 5 + 1)

        # A reset in the middle of a response is a failed attempt: nothing
        # of it is kept. (Wine shows a reset to Windows programs as an
        # orderly close; the document it cut is not complete, so it fails
        # there too.) Random bytes are no answer; 40 MiB is more than a
        # response may be; a trickle is read to its end.
        reset_line = Failed(b"cut short")
        byte_want = byte_want[3:]
        self.assertEqual(byte_out, BANNER + Loaded(1, 5) + searching +
                         FeedLine(b"reset", b"sss", reset_line) +
                         FeedLine(b"junk", b"sss", Failed(b"bad answer")) +
                         FeedLine(b"huge", b"sss", Failed(b"too large")) +
                         FeedLine(b"trickle", b"sss", b"1 (1 new)") +
                         FeedLine(b"bike", b"sss", b"2 (2 new)") +
                         SearchesFailed(3, 5) +
                         Lines(b"Found %d new items" % len(byte_want)) + WRITTEN)
        self.assertEqual(byte_status, 2)
        self.assertEqual(sorted(byte_entries), sorted(byte_want))
        self.assertEqual(connections, 5 + 5 + 5 + 1 + 1)


class DeadServerTest(unittest.TestCase):
    """A server that cannot be reached costs its first feed five attempts
    and every later feed on it one (that a server which answers again is
    read as usual is a case of the run driver's unit tests)."""

    def test_a_refused_port_costs_later_feeds_one_attempt_each(self):
        files = {"clcities.txt": b"sfbay\r\nboston\r\n",
                 "clsearch.txt": b"sss, bike\r\nsss, lamp\r\n"}
        # Every connection goes to a port that refuses it (harness default).
        with WorkDir(files) as work:
            out, status = work.Run()
        self.assertEqual(out, BANNER + Loaded(2, 2) + Lines(
            b"Running search...",
            b"Searching city: sfbay",
            b"   bike (sss): . . . . Failed (could not connect)",
            b"   lamp (sss): Failed (could not connect)",
            b"Searching city: boston",
            b"   bike (sss): Failed (could not connect)",
            b"   lamp (sss): Failed (could not connect)",
            b"4 of 4 searches failed.",
            b"Found 0 new items", b"No changes... exiting"))
        self.assertEqual(status, 2)


class FramingTest(unittest.TestCase):
    """An answer is whole only when its framing says so: a stall or a close
    in the middle of an item is a failed attempt and the retry reads the
    whole feed; chunked answers are decoded; a Content-Length that is no
    plain number fails; a whole answer is taken however long the server
    keeps the connection. Only whole entries reach the report."""

    @staticmethod
    def Listing(tag, n):
        return (b"Listing %s%d" % (tag, n),
                b"http://sfbay.example/%s/%d.html" % (tag, n),
                b"2026-12-1%dT10:00:00" % n)

    def RunFeeds(self, feeds):
        """Runs one search a feed, (query, script, the feed's line, the
        listings it adds), in one city, and checks the console and the
        report."""
        script = b"".join(b"[" + FeedPath(b"sss", q) + b"]\n" + r
                          for q, r, _, _ in feeds)
        files = {"clcities.txt": b"sfbay\r\n",
                 "clsearch.txt": b"".join(b"sss, %s\r\n" % q
                                          for q, _, _, _ in feeds)}
        with WorkDir(files) as work, ScriptedFeed(script) as feed:
            out, _ = work.Run(feed.env)
            entries = ReportEntries(work.Read(REPORT))
        listings = [item for _, _, _, items in feeds for item in items]
        self.assertEqual(out, BANNER + Loaded(1, len(feeds)) + Lines(
            b"Running search...", b"Searching city: sfbay") +
            b"".join(FeedLine(q, b"sss", line) for q, _, line, _ in feeds) +
            FailedOf([line for _, _, line, _ in feeds]) +
            Lines(b"Found %d new items" % len(listings)) + WRITTEN)
        self.assertEqual(sorted(entries),
                         sorted(Entry(*item) for item in listings))

    @NeedsFakeFeed
    def test_only_whole_answers_are_read(self):
        L = self.Listing
        # query, script, the feed's line, the listings it adds.
        feeds = [
            # The wait runs out in the middle of the second item's link.
            (b"stall", Rss(L(b"s", 1), L(b"s", 2)) +
             b"pause-after s/2.h 8000\n" + Rss(L(b"s", 1), L(b"s", 2)),
             b". 2 (2 new)", [L(b"s", 1), L(b"s", 2)]),
            # A whole document, then the connection held open: taken.
            (b"held", Rss(L(b"h", 1)) + b"hold\n", b"1 (1 new)",
             [L(b"h", 1)]),
            (b"closed", Rss(L(b"c", 1), L(b"c", 2)) +
             b"close-after c/2.h\n" + Rss(L(b"c", 1), L(b"c", 2)),
             b". 2 (2 new)", [L(b"c", 1), L(b"c", 2)]),
            (b"chunked", Rss(L(b"k", 1), L(b"k", 2)) + b"chunked 37\n",
             b"2 (2 new)", [L(b"k", 1), L(b"k", 2)]),
            # Cut inside its one chunk, then whole.
            (b"chunkcut", Rss(L(b"u", 1), L(b"u", 2)) +
             b"chunked 100000\nclose-after </item>\n" +
             Rss(L(b"u", 1), L(b"u", 2)) + b"chunked\n",
             b". 2 (2 new)", [L(b"u", 1), L(b"u", 2)]),
            (b"badlength", Rss(L(b"b", 1)) + b"header Content-Length: -1\n",
             b". . . . Failed (bad length)", []),
            # A Content-Length, and the connection held: read at once.
            (b"heldlength", Rss(L(b"l", 1)) + b"length\nhold\n",
             b"1 (1 new)", [L(b"l", 1)]),
        ]
        self.RunFeeds(feeds)

    @NeedsFakeFeed
    def test_a_utf16_feed_cut_short_is_cut_short(self):
        """A feed in UTF-16 ends where its document ends, as one in UTF-8
        does: cut inside its last item or right after <channel>, with a
        Content-Length that says it is whole, it fails; whole, it is read."""
        L = self.Listing
        whole = ('<?xml version="1.0" encoding="UTF-16"?>\n<rdf:RDF xmlns:rdf="r">\n'
                 "<channel><title>bikes</title></channel>\n" +
                 "".join("<item><title>%s</title>\n<link>%s</link>\n<dc:date>%s</dc:date>"
                         "</item>\n" % tuple(part.decode() for part in item)
                         for item in (L(b"w", 1), L(b"w", 2))) + "</rdf:RDF>\n")

        def Answer(text, encoding, mark=b""):
            body = mark + text.encode(encoding)
            return (b"status HTTP/1.1 200 OK\nheader Content-Type: text/xml\n"
                    b"bodyhex " + body.hex().encode() + b"\nlength\n")

        in_item = whole[:whole.rindex("</item>")]
        after_channel = whole[:whole.index("<channel>") + len("<channel>")]
        # query, script, the feed's line, the listings it adds.
        feeds = [
            (b"cutitem", Answer(in_item, "utf-16-le", b"\xff\xfe"),
             b". . . . Failed (cut short)", []),
            (b"cutchannel", Answer(after_channel, "utf-16-be"),
             b". . . . Failed (cut short)", []),
            (b"cutmarked", Answer(after_channel, "utf-16-be", b"\xfe\xff"),
             b". . . . Failed (cut short)", []),
            (b"whole", Answer(whole, "utf-16-le"), b"2 (2 new)", [L(b"w", 1), L(b"w", 2)]),
        ]
        self.RunFeeds(feeds)


class HostileAnswerTest(unittest.TestCase):
    """No framing lets a half listing through: a feed cut in the middle of
    an item whose framing says it is whole is "cut short" (or, with no root
    to tell, read without the cut item); a whole feed with bytes after its
    root is read. An answer that does not begin with a status line is a bad
    answer; interim answers before the final one are passed over; a
    redirect back to the address asked is a bad redirect."""

    @staticmethod
    def Items(query):
        return [(query + b" one", b"http://sfbay.example/%s/1.html" % query,
                 b"2026-12-10T01:00:00"),
                (query + b" two", b"http://sfbay.example/%s/2.html" % query,
                 b"2026-12-10T02:00:00")]

    def test_every_framing_of_a_cut_feed_and_every_bad_first_line(self):
        def Body(query):
            whole = RssDocument(self.Items(query))
            return whole[whole.index(b"\r\n\r\n") + 4:]

        def Cut(query):
            body = Body(query)
            return body[:body.index(b"/2.html") + 3]

        ok = b"HTTP/1.1 200 OK\r\n\r\n"
        # query, the answer, the feed's line, how many of its items are read.
        answers = [
            (b"length", b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n" %
             len(Cut(b"length")) + Body(b"length"), Failed(b"cut short"), 0),
            (b"chunked", b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
             b"%x\r\n" % len(Cut(b"chunked")) + Cut(b"chunked") + b"\r\n0\r\n\r\n",
             Failed(b"cut short"), 0),
            (b"barelf", b"HTTP/1.1 200 OK\nContent-Length: %d\n\n" % len(Cut(b"barelf")) +
             Body(b"barelf"), Failed(b"cut short"), 0),
            (b"noblank", b"HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n" + Cut(b"noblank"),
             Failed(b"cut short"), 0),
            (b"rdf", ok + Cut(b"rdf").replace(b"<rdf:RDF>", b'<RDF xmlns="x">'),
             Failed(b"cut short"), 0),
            (b"noroot", ok + Cut(b"noroot").replace(b"<rdf:RDF>", b""), b"1 (1 new)", 1),
            (b"cached", ok + Body(b"cached") + b"<!-- cached -->\n", b"2 (2 new)", 2),
            (b"s503", b"HTTP/1.1 503Service Unavailable\r\n\r\n" + Body(b"s503"),
             Failed(b"bad answer"), 0),
            (b"s2x0", b"HTTP/1.1 2x0 OK\r\n\r\n" + Body(b"s2x0"), Failed(b"bad answer"), 0),
            (b"s2000", b"HTTP/1.1 2000 OK\r\n\r\n" + Body(b"s2000"),
             Failed(b"bad answer"), 0),
            (b"icy", b"ICY 200 OK\r\n\r\n" + Body(b"icy"), Failed(b"bad answer"), 0),
            (b"nostatus", Body(b"nostatus"), Failed(b"bad answer"), 0),
            (b"interim", b"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early Hints\r\n"
             b"Link: </s.css>\r\n\r\n" + ok + Body(b"interim"), b"2 (2 new)", 2),
            (b"emptyloc", b"HTTP/1.1 302 Found\r\nLocation:\r\n\r\n",
             Failed(b"bad redirect"), 0),
            (b"toploc", b"HTTP/1.1 302 Found\r\nLocation: #top\r\n\r\n",
             Failed(b"bad redirect"), 0),
        ]

        def Run(answers):
            responders = {q: (lambda a: lambda c: c.sendall(a))(a) for q, a, _, _ in answers}
            files = {"clcities.txt": b"sfbay\r\n",
                     "clsearch.txt": b"".join(b"sss, %s\r\n" % q for q, _, _, _ in answers)}
            with WorkDir(files) as work, FaultServer(responders) as server:
                out, status = work.Run({"TRAWLFEED_CONNECT_TO": server.connect_to})
                return out, status, ReportEntries(work.Read(REPORT))

        # Three runs side by side: each failed feed costs five attempts.
        parts = [answers[:6], answers[6:12], answers[12:]]
        with concurrent.futures.ThreadPoolExecutor(len(parts)) as pool:
            runs = list(pool.map(Run, parts))
        for part, (out, status, entries) in zip(parts, runs):
            listings = [Entry(*item) for q, _, _, n in part for item in self.Items(q)[:n]]
            self.assertEqual(out, BANNER + Loaded(1, len(part)) + Lines(
                b"Running search...", b"Searching city: sfbay") +
                b"".join(FeedLine(q, b"sss", line) for q, _, line, _ in part) +
                FailedOf([line for _, _, line, _ in part]) +
                Lines(b"Found %d new items" % len(listings)) + WRITTEN)
            self.assertEqual(status, 2)
            # Only whole listings: none without its link and date.
            self.assertEqual(sorted(entries), sorted(listings))

    def test_template_bytes_never_reach_the_wire(self):
        with FaultServer({b"bike": lambda c: c.sendall(RssDocument(self.Items(b"bike")))}) \
                as server:
            base = "http://feeds.example/search?query={query}"
            for value in [base + "\r\nX-Injected: yes", base + "\r", base + "\t",
                          base + " x", base + "\x7f", "http://feeds.example/x",
                          "http://feeds.example/x#{query}"]:
                with self.subTest(value), WorkDir(ONE_FEED) as work:
                    out, status = work.Run({"TRAWLFEED_CONNECT_TO": server.connect_to,
                                            "TRAWLFEED_FEED_URL": value})
                    # One line: no line end of the value reaches the console.
                    self.assertEqual(out.count(b"\n"), 1, out)
                    self.assertEqual(out.count(b"\r"), EOL.count(b"\r"), out)
                    self.assertTrue(out.startswith(b"Error: TRAWLFEED_FEED_URL must be"), out)
                    self.assertEqual(status, 1)
            self.assertEqual(server.requests, [])
            # The fragment is never sent.
            with WorkDir(ONE_FEED) as work:
                out, status = work.Run({"TRAWLFEED_CONNECT_TO": server.connect_to,
                                        "TRAWLFEED_FEED_URL": base + "#top"})
                self.assertEqual(status, 0, out)
            self.assertEqual([r.split(b"\r\n")[0] for r in server.requests],
                             [b"GET /search?query=bike HTTP/1.0"])


# ---------------------------------------------------------------------------
# Test helpers for the Windows build: a small program (windows_helper.c),
# built here with mingw-w64, that holds a file open without sharing, or
# runs the program and ends it with TerminateProcess at a chosen moment.

WINDOWS_HELPER_SOURCE = os.path.join(
    os.path.dirname(os.path.abspath(__file__)), "windows_helper.c")

_windows_helper = None


def WindowsHelper():
    """The helper .exe, built once; None when no mingw-w64 C compiler is
    installed."""
    global _windows_helper
    if _windows_helper is None:
        compiler = (shutil.which("x86_64-w64-mingw32-gcc-posix") or
                    shutil.which("x86_64-w64-mingw32-gcc"))
        if not compiler:
            return None
        folder = tempfile.TemporaryDirectory(prefix="trawlfeed-helper-")
        exe = os.path.join(folder.name, "helper.exe")
        subprocess.run([compiler, "-O1", "-Wall", "-o", exe,
                        WINDOWS_HELPER_SOURCE], check=True)
        _windows_helper = (folder, exe)
    return _windows_helper[1]


def WindowsPath(path):
    """A path of this machine as Wine's programs see it (drive Z: is /)."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


# ---------------------------------------------------------------------------

class FileFaultTest(unittest.TestCase):
    """Faults in the working folder: the run says what it could not do, and
    nothing of the report is lost. (A report that is a folder or read-only
    is a case of e2e_report.py.)"""

    SEARCH = (Lines(b"Running search...", b"Searching city: sfbay") +
              FeedLine(b"bike", b"sss", b"2 (2 new)") +
              Lines(b"Found 2 new items"))

    def _Run(self, work, before_run=None):
        """Runs in `work` against the two-item feed; `before_run(work)` is
        called once the feed is up."""
        with ScriptedFeed(Rss(*ITEMS)) as feed:
            if before_run:
                before_run(work)
            return work.Run(feed.env)

    @NeedsFakeFeed
    def test_a_closed_console_pipe_never_stops_the_run(self):
        # Every console write fails; the run goes on to its end, saves its
        # report and ends with the status it has without the pipe.
        with WorkDir(ONE_FEED) as work, ScriptedFeed(Rss(*ITEMS)) as feed:
            out, status = work.Run(feed.env, stdout_closed=True)
            self.assertEqual((out, status), (b"", 0))
            self.assertEqual(sorted(ReportEntries(work.Read(REPORT))),
                             sorted(ITEM_ENTRIES))
            self.assertEqual(work.Names(), sorted(list(ONE_FEED) + [REPORT]))

    @NeedsFakeFeed
    def test_report_held_open_by_another_process_is_left_alone(self):
        if not IsWindowsBuild():
            self.skipTest("POSIX files have no share modes")
        helper = WindowsHelper()
        if helper is None:
            self.skipTest("no mingw-w64 C compiler to build the holder")
        old = MakeReport(OldEntries(3))
        holders = []

        def Hold(work):
            holder = subprocess.Popen(
                [Config.runner or "wine", helper, "hold", REPORT],
                cwd=work.path, env=harness.ToolEnvironment(),
                stdin=subprocess.PIPE, stdout=subprocess.PIPE)
            holders.append(holder)
            self.assertEqual(holder.stdout.readline().strip(), b"HELD")

        with WorkDir(dict(ONE_FEED, **{REPORT: old})) as work:
            try:
                out, status = self._Run(work, Hold)
            finally:
                for holder in holders:
                    holder.stdin.close()
                    holder.wait(timeout=60)
            self.assertEqual(out, BANNER + ONE_FEED_LOADED +
                             Lines(b"Error: Could not read trawlfeed.html "
                                   b"(in use by another program)"))
            self.assertEqual(status, 1)
            self.assertEqual(work.Read(REPORT), old)

    def _Holder(self, work, name, share):
        """Starts the helper holding `name` in `work` open for reading with
        the share letters `share`; returns it once it holds the file. Its
        hold ends when its standard input is closed."""
        holder = subprocess.Popen(
            [Config.runner or "wine", WindowsHelper(), "hold", name, share],
            cwd=work.path, env=harness.ToolEnvironment(),
            stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.assertEqual(holder.stdout.readline().strip(), b"HELD")
        return holder

    @staticmethod
    def _Release(holder):
        holder.stdin.close()
        holder.wait(timeout=60)

    @NeedsFakeFeed
    def test_files_held_open_with_sharing_do_not_fail_the_run(self):
        """An indexer, a virus scanner or a backup reading the report or
        the lock file, sharing it: the run reads, searches and saves as
        usual. The save waits for a reader of the report that stops its
        replace; a lock file left behind and held is taken over."""
        if not IsWindowsBuild():
            self.skipTest("POSIX files have no share modes")
        if WindowsHelper() is None:
            self.skipTest("no mingw-w64 C compiler to build the holder")
        old_entries = OldEntries(3)
        cases = [
            (REPORT, "rw", {}),
            ("trawlfeed.lock", "rwd", {"trawlfeed.lock": b""}),
            ("trawlfeed.lock", "rw", {"trawlfeed.lock": b""}),
        ]
        for name, share, extra in cases:
            with self.subTest(name=name, share=share):
                files = dict(ONE_FEED, **{REPORT: MakeReport(old_entries)},
                             **extra)
                with WorkDir(files) as work:
                    if name == REPORT and "d" not in share:
                        # The save waits for a reader that keeps the
                        # report from being replaced: it is released once
                        # the new report waits beside the old one.
                        out, status = self._RunReleasingOnSave(work, share)
                    else:
                        holder = self._Holder(work, name, share)
                        try:
                            out, status = self._Run(work)
                        finally:
                            self._Release(holder)
                    self.assertEqual(out, BANNER + ONE_FEED_LOADED + Lines(
                        b"Loaded old file with 3 lines.") + self.SEARCH +
                        WRITTEN)
                    self.assertEqual(status, 0)
                    self.assertEqual(sorted(ReportEntries(work.Read(REPORT))),
                                     sorted(old_entries + ITEM_ENTRIES))
                    # A lock file held without sharing its removal stays,
                    # for the next run to take over.
                    left = ["trawlfeed.lock"] if share == "rw" and (
                        name == "trawlfeed.lock") else []
                    self.assertEqual(work.Names(),
                                     sorted(list(ONE_FEED) + [REPORT] + left))

    @staticmethod
    def _HasBytes(path):
        try:
            return os.path.getsize(path) > 0
        except OSError:
            return False

    def _RunReleasingOnSave(self, work, share):
        """Runs while a helper holds the report with `share`, and releases
        it once the run's new report is written beside the old one, so that
        the save has to wait for it."""
        holder = self._Holder(work, REPORT, share)
        result = []
        with ScriptedFeed(Rss(*ITEMS)) as feed:
            runner = threading.Thread(
                target=lambda: result.append(work.Run(feed.env)))
            runner.start()
            try:
                deadline = time.monotonic() + harness.RUN_TIMEOUT
                waiting = work.Path(REPORT + ".new")
                # The check before the search leaves an empty one a moment.
                while (not self._HasBytes(waiting) and runner.is_alive()
                       and time.monotonic() < deadline):
                    time.sleep(0.01)
            finally:
                self._Release(holder)
                runner.join()
        return result[0]

    @NeedsFakeFeed
    def test_report_of_100000_items_keeps_them_all(self):
        old_entries = OldEntries(100000)
        with WorkDir(dict(ONE_FEED,
                          **{REPORT: MakeReport(old_entries)})) as work:
            out, status = self._Run(work)
            self.assertEqual(out, BANNER + ONE_FEED_LOADED +
                             Lines(b"Loaded old file with 100,000 lines.") +
                             self.SEARCH + WRITTEN)
            self.assertEqual(status, 0)
            self.assertEqual(sorted(ReportEntries(work.Read(REPORT))),
                             sorted(old_entries + ITEM_ENTRIES))

    @NeedsFakeFeed
    def test_report_with_nul_bytes_is_refused_and_kept(self):
        # A byte 0 makes a report no text (the program writes one as "&#0;"):
        # the run refuses it, says so, and leaves it as it was.
        old_entries = [b'2026-11-01 <a href="http://x/\x00">nul\x00title</a>',
                       b"\x00\x00\x00"]
        report = MakeReport(old_entries)
        with WorkDir(dict(ONE_FEED, **{REPORT: report})) as work:
            out, status = self._Run(work)
            self.assertEqual(out, BANNER + ONE_FEED_LOADED + Lines(
                b"Error: Could not read trawlfeed.html (it holds NUL bytes)"))
            self.assertEqual(status, 1)
            self.assertEqual(work.Read(REPORT), report)

    @NeedsFakeFeed
    def test_a_listing_with_a_nul_byte_keeps_the_report_text(self):
        # The byte is written as "&#0;", and the next run reads the report
        # back and knows the listing.
        item = (b"nul\x00title", b"http://sfbay.example/nul/1.html", b"2026-12-10T01:00:00")
        with WorkDir(ONE_FEED) as work, ScriptedFeed(Rss(item)) as feed:
            out, status = work.Run(feed.env)
            self.assertEqual(status, 0, out)
            report = work.Read(REPORT)
            self.assertNotIn(b"\x00", report)
            self.assertIn(b">nul&#0;title</a>", report)
            out, status = work.Run(feed.env)
            self.assertEqual(out, BANNER + ONE_FEED_LOADED + Lines(
                b"Loaded old file with 1 lines.", b"Running search...",
                b"Searching city: sfbay") + FeedLine(b"bike", b"sss", b"1 (0 new)") +
                harness.NO_CHANGES)
            self.assertEqual(status, 0)

    @NeedsFakeFeed
    def test_a_zeroed_report_or_archive_of_1_gib_is_refused_at_once(self):
        # A file a crash left zeroed (sparse here, so the case is cheap) is
        # refused at its first byte, not read whole first; the report stays
        # as it was.
        archive = "trawlfeed-2026-10.html"
        linked = MakeReport(OldEntries(3)) + (
            b'<p class="archive"><a href="' + archive.encode() +
            b'">October 2026</a></p>\r\n')
        for name, files, zeroed in [
                ("report", ONE_FEED, REPORT),
                ("archive", dict(ONE_FEED, **{REPORT: linked}), archive)]:
            with self.subTest(name), WorkDir(files) as work:
                with open(work.Path(zeroed), "wb") as f:
                    f.truncate(1 << 30)
                before = work.Read(REPORT) if zeroed != REPORT else None
                zeroed_before = os.stat(work.Path(zeroed))
                out, status = self._Run(work)
                self.assertTrue(out.endswith(Lines(
                    b"Error: Could not read " + zeroed.encode() + b" (it holds NUL bytes)")),
                    out)
                self.assertEqual(status, 1)
                # Not written again: its size, time and (sparse) blocks as they were.
                zeroed_after = os.stat(work.Path(zeroed))
                self.assertEqual((zeroed_after.st_size, zeroed_after.st_mtime_ns,
                                  zeroed_after.st_blocks),
                                 (zeroed_before.st_size, zeroed_before.st_mtime_ns,
                                  zeroed_before.st_blocks))
                if before is not None:
                    self.assertEqual(work.Read(REPORT), before)
                self.assertEqual(work.Names(), sorted(set(files) | {zeroed}))

    @NeedsFakeFeed
    def test_report_with_a_byte_26_loses_nothing(self):
        # A byte 26 ends the data of a text file, so entries behind one could
        # never be read back; the run refuses such a report instead of
        # rewriting it without them, says so, and leaves it as it was. The
        # program never writes that byte (entries carry it as "&#26;"): only
        # an edited or damaged report holds one.
        before = OldEntries(2)
        after = [b'2026-11-20 <a href="http://x/after">after the byte</a>']
        report = MakeReport(before) + b"\x1a" + MakeReport(after)
        with WorkDir(dict(ONE_FEED, **{REPORT: report})) as work:
            out, status = self._Run(work)
            self.assertEqual(work.Read(REPORT), report)
            self.assertIn(Lines(b"Error: Could not read trawlfeed.html "
                                b"(data behind a Ctrl-Z byte)"), out)
            self.assertEqual(status, 1)

    @staticmethod
    def _JunkList(rng, lines):
        """Binary junk of `lines` lines (any byte but CR, 26 and 0 inside a
        line: a list holding a byte 0 is no text), then a byte 26 and junk
        of every byte, never read."""
        def Junk(size):
            return bytes(b for b in (rng.randrange(256) for _ in range(size))
                         if b not in (0, 13, 26))
        return (b"\r\n".join(Junk(300) for _ in range(lines)) + b"\x1a" +
                bytes(rng.randrange(256) for _ in range(300)))

    LABEL = re.compile(rb"[A-Za-z0-9-]+")
    CATEGORY = re.compile(rb"[A-Za-z0-9_-]*")
    DOMAIN = b".craigslist.org"

    @classmethod
    def _CheckedList(cls, name, data, is_city):
        """What the program makes of a list file: its entries (lines trimmed
        of blanks, without empty lines and comments) that can make a
        request, and the console lines before the count line for those that
        cannot (a city that is no host label: letters, digits and "-"; a
        search line whose category holds more than letters, digits, "-" and
        "_") and for full host names."""
        used, notes = [], b""
        lines = ReportLines(data)
        if lines and lines[0].startswith(b"\xef\xbb\xbf"):
            lines[0] = lines[0][3:]
        for number, line in enumerate(lines, 1):
            entry = line.strip(b" ")
            if not entry or entry.startswith(b"#"):
                continue
            where = b'%s line %d: "%s"' % (name, number, entry)
            if is_city:
                value = entry
                if value.lower().endswith(cls.DOMAIN):
                    value = value[:-len(cls.DOMAIN)]
                bad = not cls.LABEL.fullmatch(value)
                why = b"a city label holds letters, digits and - only"
            else:
                value = entry
                category = entry.split(b",")[0].strip(b" ")
                bad = not cls.CATEGORY.fullmatch(category)
                why = (b"the category holds letters, digits, - and _ only"
                       if b"," in entry else b"no comma between category and query")
            if bad:
                notes += Lines(b"Skipped " + where + b" (" + why + b")")
                continue
            if value != entry:
                notes += Lines(b'Using city "%s" for %s' % (value, where))
            used.append(value)
        return used, notes

    @NeedsFakeFeed
    def test_list_files_of_binary_junk(self):
        rng = random.Random(26)
        # One good line first, then junk.
        files = {"clcities.txt": b"sfbay\r\n" + self._JunkList(rng, 2),
                 "clsearch.txt": b"sss, bike\r\n" + self._JunkList(rng, 3)}
        cities, city_notes = self._CheckedList(
            b"clcities.txt", files["clcities.txt"], True)
        searches, search_notes = self._CheckedList(
            b"clsearch.txt", files["clsearch.txt"], False)
        # Junk lines that can make a request are cities and search lines,
        # fetched as any other (from the fake service, whatever the request
        # holds); the others are skipped, each named on the console.
        want = (BANNER + city_notes +
                Lines(b"Loaded %d cities to search." % len(cities)) +
                search_notes +
                Lines(b"Loaded %d search terms." % len(searches),
                      b"Running search..."))
        new = 2
        for city in cities:
            want += Lines(b"Searching city: " + city)
            for search in searches:
                fields = search.split(b",")
                category = fields[0].strip(b" ")
                query = fields[1].strip(b" ") if len(fields) > 1 else b""
                want += FeedLine(query, category, b"2 (%d new)" % new)
                new = 0
        want += Lines(b"Found 2 new items") + WRITTEN
        # The junk of this seed holds lines of both kinds.
        self.assertIn(b"Skipped clcities.txt line ", city_notes)
        self.assertIn(b"Skipped clsearch.txt line ", search_notes)
        with WorkDir(files) as work:
            out, status = self._Run(work)
            self.assertEqual(out, want)
            self.assertEqual(status, 0)
            self.assertEqual(sorted(ReportEntries(work.Read(REPORT))),
                             sorted(ITEM_ENTRIES))

    @NeedsFakeFeed
    def test_list_lines_of_one_megabyte(self):
        long_city = b"c" * (1 << 20)
        long_search = b"s" * (1 << 20)
        files = {"clcities.txt": long_city + b"\r\nsfbay\r\n",
                 "clsearch.txt": b"sss, bike\r\n" + long_search + b"\r\n"}
        with WorkDir(files) as work:
            out, status = self._Run(work)
            # Requests of such lines are longer than the fake service reads
            # (it may answer and close before it has read them, which the
            # program sees as a reset); whatever their feeds' lines say, the
            # run goes on and reads every other feed.
            # ("HTTP 404: no such search; check the category" among them).
            any_result = (rb"(?:\. )*(?:Failed \([a-zA-Z0-9 :;]+\)|0|"
                          rb"\d+ \(\d+ new\))" + re.escape(EOL))
            self.assertRegex(out, b"^" + re.escape(
                BANNER + Loaded(2, 2) +
                Lines(b"Running search...", b"Searching city: " + long_city) +
                b"   bike (sss): ") + any_result + re.escape(
                b"    (" + long_search + b"): ") + any_result + re.escape(
                Lines(b"Searching city: sfbay") +
                b"   bike (sss): ") + rb"(?:\. )*2 \([02] new\)" + re.escape(EOL) + re.escape(
                b"    (" + long_search + b"): ") + any_result +
                rb"(?:[1-3] of 4 searches failed\." + re.escape(EOL) + b")?" + re.escape(
                Lines(b"Found 2 new items") + WRITTEN) + b"$")
            # 2 when one of those feeds ended "Failed", which the line
            # before the count then says.
            self.assertEqual(b" of 4 searches failed." in out, b"Failed (" in out)
            self.assertEqual(status, 2 if b"Failed (" in out else 0)
            self.assertEqual(sorted(ReportEntries(work.Read(REPORT))),
                             sorted(ITEM_ENTRIES))


# ---------------------------------------------------------------------------

class RunEndedEarly(AssertionError):
    """The run's output ended before an awaited line; `output` is what
    came."""

    def __init__(self, message, output):
        super().__init__(message)
        self.output = output


class CrashSafetyTest(unittest.TestCase):
    """The program killed at random moments while it writes the report:
    SIGKILL on POSIX, TerminateProcess under Wine. Every time, the report is
    the whole old one or the whole new one."""

    KILLS = 200
    WORKERS = 4
    OLD_ENTRIES = 30000  # a report of about 2.5 MB: a longer write

    def _Start(self, work, env, delay_us):
        """Starts a run; on Windows through the helper, which kills it
        (delay_us >= 0) that long after the "Found" line. The run opens no
        viewer: none is wanted, and one started just before the kill would
        outlive the run."""
        if IsWindowsBuild():
            command = [Config.runner or "wine", WindowsHelper(), "run",
                       str(delay_us), WindowsPath(Config.binary), "--no-open"]
        else:
            command = [Config.binary, "--no-open"]
        return subprocess.Popen(command, cwd=work.path,
                                env=harness.ToolEnvironment(env),
                                stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL)

    @staticmethod
    def _ReadUntil(process, output, marker, deadline):
        """Reads the run's output until `marker` and a line end after it
        have come; returns the output and the time they came."""
        fd = process.stdout.fileno()
        while True:
            at = output.find(marker)
            if at >= 0 and output.find(b"\n", at) >= 0:
                return output, time.monotonic()
            if time.monotonic() > deadline:
                raise AssertionError("no %r in %r" % (marker, output))
            piece = os.read(fd, 65536)
            if not piece:
                raise RunEndedEarly("the run ended without %r: %r" %
                                    (marker, output), output)
            output += piece

    def _Finish(self, process):
        try:
            process.communicate(timeout=harness.RUN_TIMEOUT)
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()

    def _Calibrate(self, work, env):
        """One whole run: the time from its "Found" line to its "New file
        outputted" line, and the report it wrote."""
        process = self._Start(work, env, -1)
        deadline = time.monotonic() + harness.RUN_TIMEOUT
        try:
            output, found = self._ReadUntil(process, b"", b"Found ", deadline)
            _, written = self._ReadUntil(process, output,
                                         b"New file outputted", deadline)
        finally:
            self._Finish(process)
        return written - found, work.Read(REPORT)

    def _KillOnce(self, work, env, delay):
        # Under a loaded Wine a start now and then fails before the program
        # prints anything; that start is made again, as it killed nothing.
        for attempt in range(3):
            process = self._Start(work, env, int(delay * 1e6))
            try:
                self._ReadUntil(process, b"", b"Found ",
                                time.monotonic() + harness.RUN_TIMEOUT)
                if not IsWindowsBuild():
                    time.sleep(delay)  # the random moment itself
                    process.send_signal(signal.SIGKILL)
                return
            except RunEndedEarly as ended:
                if ended.output or attempt == 2:
                    raise
            finally:
                self._Finish(process)

    @NeedsFakeFeed
    def test_killed_while_writing_leaves_a_whole_report(self):
        if IsWindowsBuild() and WindowsHelper() is None:
            self.skipTest("no mingw-w64 C compiler to build the killer")
        old_entries = OldEntries(self.OLD_ENTRIES)
        old = MakeReport(old_entries)
        heading = re.compile(rb"<h3>Trawlfeed build for \d\d-\d\d-\d{4} at "
                             rb"\d\d:\d\d:\d\d</h3>")
        with ScriptedFeed(Rss(*ITEMS)) as feed, tempfile.TemporaryDirectory(
                prefix="trawlfeed-path-") as no_opener:
            env = dict(feed.env)
            if not IsWindowsBuild():
                env["PATH"] = no_opener  # the viewer launch finds nothing
            with WorkDir(dict(ONE_FEED, **{REPORT: old})) as work:
                window, new = self._Calibrate(work, env)
            self.assertEqual(sorted(ReportEntries(new)),
                             sorted(old_entries + ITEM_ENTRIES))
            # The moment a report was made shows in its title and its build
            # heading; the rest is the same in every run.
            when = re.compile(rb"\d\d-\d\d-\d{4}(?: at)? \d\d:\d\d(?::\d\d)?")
            new_masked = when.sub(b"", new)

            def Outcome(report):
                if report == old:
                    return "old"
                if when.sub(b"", report) == new_masked and heading.search(report):
                    return "new"
                return "neither"

            rng = random.Random(1213)
            # Moments spread over the write and a little past it.
            delays = [rng.uniform(0, window * 1.25) for _ in range(self.KILLS)]
            outcomes = []
            lock = threading.Lock()

            def Worker(my_delays):
                with WorkDir(ONE_FEED) as work:
                    for delay in my_delays:
                        # A temporary file left by the last kill stays, as
                        # it would after a crash.
                        with open(work.Path(REPORT), "wb") as f:
                            f.write(old)
                        self._KillOnce(work, env, delay)
                        outcome = Outcome(work.Read(REPORT))
                        with lock:
                            outcomes.append((outcome, delay))

            with concurrent.futures.ThreadPoolExecutor(self.WORKERS) as pool:
                jobs = [pool.submit(Worker, delays[i::self.WORKERS])
                        for i in range(self.WORKERS)]
                for job in jobs:
                    job.result()
        kinds = [kind for kind, _ in outcomes]
        print("\n    %d kills within %.0f ms of the start of the write: "
              "%d left the old report, %d the new one, %d neither ... " % (
                  len(kinds), window * 1250, kinds.count("old"),
                  kinds.count("new"), kinds.count("neither")), end="")
        self.assertEqual(len(outcomes), self.KILLS)
        self.assertEqual([o for o in outcomes if o[0] == "neither"], [])

    @NeedsFakeFeed
    def test_killed_while_moving_old_days_leaves_every_listing_in_a_file(self):
        """With report_days the report's old days move to their monthly
        archives (four here): archive by archive, then the report. Killed at
        random moments of the move, a run leaves every file whole and every
        old listing in one file at least; the next run that writes the
        report leaves each in exactly one."""
        if IsWindowsBuild() and WindowsHelper() is None:
            self.skipTest("no mingw-w64 C compiler to build the killer")
        old_entries = [b"2026-%02d-%02d <a href=\"http://sfbay.example/old/%d.html\">"
                       b"Old listing %d</a>" % (8 + n % 4, 1 + n % 28, n, n)
                       for n in range(self.OLD_ENTRIES)]
        files = dict(ONE_FEED, **{REPORT: MakeReport(old_entries),
                                  "trawlfeed.ini": b"report_days = 10\r\n"})
        later = (b"Later bike", b"http://sfbay.craigslist.org/bik/200.html",
                 b"2026-12-14T09:00:00-08:00")

        def Files(work):
            return {name: work.Read(name) for name in work.Names()
                    if re.fullmatch(r"trawlfeed(-\d{4}-\d\d)?\.html", name)}

        def Counts(work):
            """How many files hold each old listing; None when a file is not
            whole."""
            seen = collections.Counter()
            for name, data in Files(work).items():
                # The old report as it was, or a whole file of this version.
                if data != files.get(name) and not data.endswith(
                        b"</body>\r\n</html>\r\n"):
                    return None
                seen.update(ReportEntries(data))
            return [seen[entry] for entry in old_entries]

        with ScriptedFeed(Rss(*ITEMS)) as feed, ScriptedFeed(Rss(later)) as next_feed, \
                tempfile.TemporaryDirectory(prefix="trawlfeed-path-") as no_opener:
            env, next_env = dict(feed.env), dict(next_feed.env)
            if not IsWindowsBuild():
                env["PATH"] = next_env["PATH"] = no_opener
            with WorkDir(files) as work:
                window, _ = self._Calibrate(work, env)
                self.assertEqual(sorted(Files(work)), [
                    "trawlfeed-2026-08.html", "trawlfeed-2026-09.html",
                    "trawlfeed-2026-10.html", "trawlfeed-2026-11.html", REPORT])
                self.assertEqual(Counts(work), [1] * len(old_entries))
            rng = random.Random(1214)
            delays = [rng.uniform(0, window * 1.25) for _ in range(self.KILLS // 5)]
            outcomes = []
            lock = threading.Lock()

            def Worker(my_delays):
                for delay in my_delays:
                    with WorkDir(files) as work:
                        self._KillOnce(work, env, delay)
                        killed = Counts(work)
                        out, status = work.Run(next_env, args=("--no-open",))
                        after = Counts(work)
                    with lock:
                        outcomes.append((delay, killed, after, status))

            with concurrent.futures.ThreadPoolExecutor(self.WORKERS) as pool:
                jobs = [pool.submit(Worker, delays[i::self.WORKERS])
                        for i in range(self.WORKERS)]
                for job in jobs:
                    job.result()
        self.assertEqual(len(outcomes), len(delays))
        for delay, killed, after, status in outcomes:
            self.assertIsNotNone(killed, delay)
            self.assertGreaterEqual(min(killed), 1, delay)
            self.assertEqual(status, 0, delay)
            self.assertEqual(after, [1] * len(old_entries), delay)
        print("\n    %d kills within %.0f ms of the start of the move, %d between "
              "two saves ... " % (len(outcomes), window * 1250,
                                  sum(max(k) > 1 for _, k, _, _ in outcomes)), end="")


# ---------------------------------------------------------------------------

class DomSummary(html.parser.HTMLParser):
    """The elements of a document as Chromium serialised it."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.tags = []          # (tag, attributes)
        self.headings = []      # text of each h3
        self.links = []         # (href, text)
        self.text = ""
        self._open = []

    def handle_starttag(self, tag, attrs):
        self.tags.append((tag, attrs))
        self._open.append([tag, dict(attrs), ""])

    def handle_endtag(self, tag):
        while self._open:
            name, attrs, text = self._open.pop()
            if self._open:
                self._open[-1][2] += text
            if name == "h3":
                self.headings.append(text)
            if name == "a":
                self.links.append((attrs.get("href"), text))
            if name == tag:
                break

    def handle_data(self, data):
        self.text += data
        if self._open:
            self._open[-1][2] += data


# The report's own elements.
REPORT_TAGS = {"html", "head", "meta", "title", "style", "body", "h3", "ul",
               "li", "a", "b", "span", "div", "p", "h4", "strong"}

# The attributes each of them may have.
REPORT_ATTRIBUTES = {"a": [["href"]], "span": [["class"]], "html": [["lang"]],
                     "meta": [["charset"], ["name", "content"]],
                     "div": [["class"]], "p": [[], ["class"]]}

# What runs script if it is ever taken as markup: each sets the document's
# title, which the report never has.
PWN = b"document.title='PWND'"
HOSTILE_ITEMS = [
    (b"<script>" + PWN + b"</script>", b"http://h.example/1", b"2026-12-13"),
    (b"<img src=x onerror=\"" + PWN + b"\">", b"javascript:" + PWN,
     b"2026-12-13"),
    (b"<svg onload=" + PWN + b">", b"JaVaScRiPt:" + PWN, b"<svg/onloa"),
    (b"\"><iframe src=\"javascript:" + PWN + b"\">", b" javascript:" + PWN,
     b"2026-12-12"),
    (b"</a><a href=\"javascript:" + PWN + b"\">click</a>",
     b"\tjavascript:" + PWN, b"2026-12-12"),
    (b"</li></ul><script>" + PWN + b"</script><ul><li>",
     b"java&#115;cript:" + PWN, b"2026-12-11"),
    (b"<b onmouseover=\"" + PWN + b"\">bold</b>",
     b"data:text/html,<script>" + PWN + b"</script>", b"2026-12-11"),
    (b"<style>*{display:none}</style>", b"vbscript:msgbox(1)", b"2026-12-11"),
    (b"quote ' and \" and &amp; and &#60;script&#62;",
     b"http://h.example/\" onmouseover=\"" + PWN + b"\" x=\"",
     b"2026-12-10"),
    (b"link breaks out", b"http://h.example/\"><script>" + PWN +
     b"</script>", b"2026-12-10"),
    (b"entity quote", b"http://h.example/&quot; onclick=&quot;" + PWN,
     b"2026-12-10"),
    (b"protocol-relative", b"//evil.example/x", b"2026-12-10"),
    (b"<!--", b"http://h.example/comment", b"2026-12-09"),
    (b"<plaintext>", b"https://h.example/plain", b"2026-12-09"),
]


@unittest.skipUnless(Chromium(), "chromium not installed: the browser cases "
                     "need it (apt-get install -y chromium)")
class BrowserTest(unittest.TestCase):

    def _MakeReport(self, work, items):
        with ScriptedFeed(Rss(*items)) as feed:
            out, status = work.Run(feed.env)
        self.assertTrue(out.endswith(WRITTEN), out)
        return work.Path(REPORT)

    @NeedsFakeFeed
    def test_report_of_hostile_feeds_runs_no_script(self):
        with WorkDir(ONE_FEED) as work:
            report = self._MakeReport(work, HOSTILE_ITEMS)
            dom = DomSummary()
            dom.feed(OpenInChromium(report, "--dump-dom").decode(
                "utf-8", "replace"))
        # Only the report's own elements, each with its own attributes.
        self.assertLessEqual({tag for tag, _ in dom.tags}, REPORT_TAGS)
        for tag, attrs in dom.tags:
            names = [name for name, _ in attrs]
            self.assertIn(names, REPORT_ATTRIBUTES.get(tag, [[]]),
                          (tag, attrs))
        for href, text in dom.links:
            self.assertTrue(href == "#" or re.match(r"https?://", href),
                            (href, text))
        # Every title shows, as text: the browser reads the references
        # that a feed title holds, such as "&amp;", as in the feed itself;
        # each new listing on top and in its day. A title whose markup is
        # only HTML's text markup shows as its text, as a feed reader shows it.
        shown = {b"<b onmouseover=\"" + PWN + b"\">bold</b>": "bold",
                 b"</a><a href=\"javascript:" + PWN + b"\">click</a>": "click"}
        self.assertEqual(sorted(text for _, text in dom.links),
                         sorted(2 * [shown.get(title) or html.unescape(title.decode())
                                     for title, _, _ in HOSTILE_ITEMS]))

    @NeedsFakeFeed
    def test_ordinary_report_shows_its_days_and_links(self):
        yellow = (b"Yellow bike", b"http://sfbay.craigslist.org/bik/100.html",
                  b"2026-12-12T12:00:00-08:00")
        with WorkDir(dict(ONE_FEED, **{REPORT: MakeReport(
                [Entry(*yellow)])})) as work:
            report = self._MakeReport(work, ITEMS)
            dom = DomSummary()
            dom.feed(OpenInChromium(report, "--dump-dom").decode("utf-8"))
            png = work.Path("report.png")
            OpenInChromium(report, "--screenshot=" + png,
                           "--window-size=560,230")
            with open(png, "rb") as f:
                image = f.read()
        self.assertEqual(image[:8], b"\x89PNG\r\n\x1a\n")
        if Options.screenshot:
            with open(Options.screenshot, "wb") as f:
                f.write(image)
        self.assertRegex(dom.headings[0], r"^Trawlfeed build for \d\d-\d\d-"
                         r"\d{4} at \d\d:\d\d:\d\d$")
        self.assertEqual(dom.headings[1:],
                         ["December 13, 2026", "December 12, 2026"])
        days = [(link.decode(), title.decode())
                for title, link, _ in (BLUE_BIKE, RED_BIKE, yellow)]
        # The two new listings on top, then every listing in its day.
        self.assertEqual(sorted(dom.links[:2]), sorted(days[:2]))
        self.assertEqual(dom.links[2:], days)
        self.assertEqual(dom.text.count("NEW"), 4)


# ---------------------------------------------------------------------------

def main():
    args = harness.ParseArguments(
        __doc__, lambda parser: parser.add_argument("--screenshot"))
    Options.screenshot = args.screenshot
    return harness.Main(sys.modules[__name__], args)


if __name__ == "__main__":
    sys.exit(main())
