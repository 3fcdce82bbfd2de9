#!/usr/bin/env python3
"""End-to-end cases of notifications: the notify setting's addresses told of
a run's new listings after the report is saved.

Each case starts the servers it needs on 127.0.0.1: a stand-in for an ntfy
server that reads both of ntfy's publishing forms (a POST or PUT to /topic
with its headers, and a JSON POST to /), a JSON webhook server, and Debian's
aiosmtpd as the mail server, with STARTTLS and AUTH. The feeds come from the
fake feed service through TRAWLFEED_CONNECT_TO, which notifications never
use: each reaches the server its address names.

Beside Apprise: the same address given to Debian's apprise command reaches
the same server the same way (skipped when apprise is not installed).
Beside Chromium: the text of each listing in the push and the JSON is the
text that headless Chromium shows of the report (skipped when chromium is
not installed).
Arguments and what every run gets: see harness.py.
"""

import base64
import email
import email.header
import email.policy
import html.parser
import http.server
import json
import os
import shutil
import socket
import ssl
import subprocess
import sys
import threading
import unittest

import harness
from harness import (BANNER, BLUE_BIKE, CertPath, DONE, Lines, NeedsFakeFeed,
                     ONE_FEED, ONE_FEED_LOADED, RED_BIKE, Rss, RunCase,
                     ScriptedFeed, WRITTEN, WorkDir, FeedPath)

try:
    import aiosmtpd  # noqa: F401
except ImportError:
    # Debian's package, when this Python is not Debian's own.
    sys.path.append("/usr/lib/python3/dist-packages")
try:
    from aiosmtpd.controller import Controller
    from aiosmtpd.smtp import AuthResult
except ImportError:
    Controller = None

CA_FILE = CertPath("ca.ca.pem")
BIKE = FeedPath(b"sss", b"bike")
SEARCHING = Lines(b"Running search...", b"Searching city: sfbay")


def FeedLine(result):
    return Lines(b"   bike (sss): " + result)


def Found(count):
    return FeedLine(b"%d (%d new)" % (count, count)) + Lines(b"Found %d new items" % count)


def ServerTls():
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(CertPath("good.pem"), CertPath("server.key"))
    return context


class Received:
    """What the stand-in HTTP servers recorded: one dict per request."""

    def __init__(self):
        self.lock = threading.Lock()
        self.items = []

    def Add(self, item):
        with self.lock:
            self.items.append(item)

    def Take(self):
        with self.lock:
            items, self.items = self.items, []
        return items


def Credentials(headers):
    """The user and password of a Basic Authorization header, or None."""
    value = headers.get("Authorization", "")
    if not value.startswith("Basic "):
        return None
    return base64.b64decode(value[6:]).decode("utf-8")


class HttpStandIn:
    """An HTTP server (https with `tls`) on 127.0.0.1 that records each POST
    or PUT and answers `status` (200 by default) with `answer` as its body.
    `kind` "ntfy" reads both
    ntfy publishing forms into one record of the fields that arrived;
    "json" records the path, the headers and the parsed body."""

    def __init__(self, kind, tls=False):
        self.received = Received()
        self.status = 200
        self.answer = b"{}"
        stand_in = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def _Read(self):
                length = int(self.headers.get("Content-Length", "0"))
                body = self.rfile.read(length)
                record = {"method": self.command, "path": self.path,
                          "auth": Credentials(self.headers)}
                if kind == "ntfy":
                    record.update(NtfyFields(self.path, self.headers, body))
                else:
                    record["content_type"] = self.headers.get("Content-Type")
                    record["headers"] = dict(self.headers)
                    record["body"] = json.loads(body.decode("utf-8"))
                stand_in.received.Add(record)
                self.send_response(stand_in.status)
                self.send_header("Content-Length", str(len(stand_in.answer)))
                self.end_headers()
                try:
                    self.wfile.write(stand_in.answer)
                except (BrokenPipeError, ConnectionResetError):
                    pass  # the client read what it needed and closed

            do_POST = _Read
            do_PUT = _Read

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        if tls:
            self.server.socket = ServerTls().wrap_socket(self.server.socket,
                                                         server_side=True)
        self.port = self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.server.shutdown()
        self.server.server_close()


def NtfyFields(path, headers, body):
    """The message that an ntfy server makes of a publish request: a JSON
    POST to / (fields in the body, options also in headers), or a POST or PUT
    to /topic with the message as the body and the rest in headers."""
    def Header(*names):
        for name in names:
            if headers.get(name) is not None:
                return headers.get(name)
        return None
    fields = {"form": "json" if path == "/" else "topic",
              "title": Header("X-Title", "Title", "t"),
              "priority": Header("X-Priority", "Priority", "p"),
              "tags": Header("X-Tags", "Tags", "ta"),
              "click": Header("X-Click", "Click")}
    if path == "/":
        data = json.loads(body.decode("utf-8"))
        fields["topic"] = data.get("topic")
        fields["message"] = data.get("message")
        for name in ("title", "click", "priority", "tags"):
            if name in data:
                fields[name] = data[name]
    else:
        fields["topic"] = path.lstrip("/").split("?")[0]
        fields["message"] = body.decode("utf-8")
    return fields


class Mailbox:
    """Debian's aiosmtpd on 127.0.0.1 with STARTTLS required and AUTH
    (user "me", password "s3cret pass"): the mails it took, with the login
    each came with."""

    USER = "me"
    PASSWORD = "s3cret pass"

    def __init__(self, implicit_tls=False):
        self.mails = Received()
        self.logins = []
        mailbox = self

        class Handler:
            async def handle_DATA(self, server, session, envelope):
                mailbox.mails.Add({
                    "from": envelope.mail_from, "to": list(envelope.rcpt_tos),
                    "login": session.authenticated and session.auth_data.login.decode(),
                    "message": envelope.original_content})
                return "250 OK"

        def Authenticate(server, session, envelope, mechanism, auth_data):
            mailbox.logins.append(mechanism)
            ok = (auth_data.login.decode() == self.USER and
                  auth_data.password.decode() == self.PASSWORD)
            return AuthResult(success=ok, handled=False, auth_data=auth_data)

        # aiosmtpd 1.4 needs its port before it starts.
        with socket.socket() as probe:
            probe.bind(("127.0.0.1", 0))
            self.port = probe.getsockname()[1]
        # TLS from the first byte (mode=ssl), or STARTTLS required. aiosmtpd
        # offers AUTH under implicit TLS only when it is not told to require
        # STARTTLS's TLS for it.
        tls = ({"ssl_context": ServerTls(), "auth_require_tls": False} if implicit_tls else
               {"tls_context": ServerTls(), "require_starttls": True, "auth_require_tls": True})
        self.controller = Controller(
            Handler(), hostname="127.0.0.1", port=self.port, authenticator=Authenticate,
            auth_required=True, **tls)

    def __enter__(self):
        self.controller.start()
        return self

    def __exit__(self, *exc):
        self.controller.stop()


def NeedsMailServer(case):
    def Checked(self, *args, **kwargs):
        if Controller is None:
            self.skipTest("no aiosmtpd (apt-get install -y python3-aiosmtpd)")
        return case(self, *args, **kwargs)
    Checked.__name__ = case.__name__
    return Checked


def NeedsApprise(case):
    def Checked(self, *args, **kwargs):
        if not shutil.which("apprise"):
            self.skipTest("no apprise command (apt-get install -y apprise)")
        return case(self, *args, **kwargs)
    Checked.__name__ = case.__name__
    return Checked


def Apprise(url, title, body):
    """Sends one notification with Debian's apprise command."""
    done = subprocess.run(["apprise", "-vv", "-t", title, "-b", body, url],
                          stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, timeout=60)
    if done.returncode != 0:
        raise AssertionError("apprise failed: %r" % done.stdout[-2000:])


def Settings(feed, notify, *more):
    """The settings of a run: the feeds from `feed`, `notify` in trawlfeed.ini
    with the lines `more`."""
    ini = b"notify = " + notify.encode() + b"\r\n" + b"".join(m + b"\r\n" for m in more)
    return dict(ONE_FEED, **{"trawlfeed.ini": ini}), dict(feed.env, TRAWLFEED_CA_FILE=CA_FILE)


class NtfyTest(RunCase):

    def test_the_stand_in_reads_both_publishing_forms_alike(self):
        import urllib.request
        with HttpStandIn("ntfy") as ntfy:
            base = "http://127.0.0.1:%d" % ntfy.port
            urllib.request.urlopen(urllib.request.Request(
                base + "/bikes", data="Red road bike".encode(), method="PUT",
                headers={"X-Title": "1 new listing", "X-Priority": "high"}), timeout=10)
            urllib.request.urlopen(urllib.request.Request(
                base + "/", method="POST", headers={"X-Priority": "high"},
                data=json.dumps({"topic": "bikes", "title": "1 new listing",
                                 "message": "Red road bike"}).encode()), timeout=10)
            by_topic, by_json = ntfy.received.Take()
            self.assertEqual((by_topic["form"], by_json["form"]), ("topic", "json"))
            for name in ("topic", "title", "message", "priority", "tags", "click"):
                self.assertEqual(by_topic[name], by_json[name], name)

    @NeedsFakeFeed
    def test_new_listings_reach_ntfy_once_and_nothing_when_none_is_new(self):
        with HttpStandIn("ntfy") as ntfy, ScriptedFeed(
                b"[" + BIKE + b"]\n" + Rss(RED_BIKE, BLUE_BIKE)) as feed:
            url = "ntfy://me:pa%%20ss@127.0.0.1:%d/bikes?priority=high&tags=bike" % ntfy.port
            files, env = Settings(feed, url)
            with WorkDir(files) as work:
                out, status = work.Run(env)
                self.assertEqual(out, BANNER + ONE_FEED_LOADED + SEARCHING + Found(2) + WRITTEN)
                self.assertEqual(status, 0)
                [got] = ntfy.received.Take()
                self.assertEqual(got["method"], "POST")
                self.assertEqual(got["topic"], "bikes")
                self.assertEqual(got["auth"], "me:pa ss")
                self.assertEqual(got["title"], "2 new listings")
                self.assertEqual(got["priority"], "high")
                self.assertEqual(got["tags"], "bike")
                self.assertIsNone(got["click"])
                self.assertEqual(
                    got["message"],
                    "Red road bike\nsfbay: bike (sss)\nhttp://sfbay.craigslist.org/bik/101.html"
                    "\n\nBlue cruiser\nsfbay: bike (sss)\n"
                    "http://sfbay.craigslist.org/bik/102.html")
                # Nothing new: nothing sent.
                out, status = work.Run(env)
                self.assertTrue(out.endswith(Lines(b"No changes... exiting")), out)
                self.assertEqual(status, 0)
                self.assertEqual(ntfy.received.Take(), [])

    @NeedsFakeFeed
    def test_ntfys_with_one_listing_clicks_through_and_many_stay_within_4096_bytes(self):
        many = [(b"Bike %d " % i + b"x" * 300, b"http://sfbay.craigslist.org/bik/%d.html" % i,
                 b"2026-12-13T09:00:00-08:00") for i in range(30)]
        rows = [([RED_BIKE], 1), (many, 30)]
        for items, count in rows:
            with HttpStandIn("ntfy", tls=True) as ntfy, ScriptedFeed(
                    b"[" + BIKE + b"]\n" + Rss(*items)) as feed:
                files, env = Settings(feed, "ntfys://localhost:%d/t1" % ntfy.port)
                with WorkDir(files) as work:
                    out, status = work.Run(env)
                    self.assertEqual(status, 0, out)
                    [got] = ntfy.received.Take()
                    self.assertEqual(got["title"], "%d new listing%s" % (count, "s" * (count > 1)))
                    if count == 1:
                        self.assertEqual(got["click"], "http://sfbay.craigslist.org/bik/101.html")
                    else:
                        self.assertIsNone(got["click"])
                        self.assertLessEqual(len(got["message"].encode()), 4096)
                        self.assertIn("more in trawlfeed.html", got["message"])

    @NeedsFakeFeed
    def test_a_dead_server_is_one_line_after_done_and_exit_2_without_the_password(self):
        with ScriptedFeed(b"[" + BIKE + b"]\n" + Rss(RED_BIKE)) as feed:
            url = "ntfys://me:hunter2@127.0.0.1:1/topic"
            files, env = Settings(feed, url)
            with WorkDir(files) as work:
                out, status = work.Run(env)
                self.assertEqual(out, BANNER + ONE_FEED_LOADED + SEARCHING + Found(1) + WRITTEN +
                                 Lines(b"Could not notify ntfys://me:***@127.0.0.1:1/topic "
                                       b"(could not connect)"))
                self.assertEqual(status, 2)
                self.assertNotIn(b"hunter2", out + work.last_stderr)

    @NeedsFakeFeed
    def test_an_unusable_address_ends_the_run_before_any_feed(self):
        rows = [
            ("ntfys://me:hunter2@host/bad.topic", b"Error: trawlfeed.ini line 1: notify cannot use "
             b"\"ntfys://me:***@host/bad.topic\" (a topic is not 1 to 64 letters, digits, "
             b"\"-\" or \"_\")"),
            ("ntfy://host/t gotify://x", b"Error: trawlfeed.ini line 1: notify cannot use "
             b"\"gotify://x\" (unknown kind: ntfy, ntfys, json, jsons, mailto, mailtos or "
             b"windows)"),
            ("mailtos://smtp.example", b"Error: trawlfeed.ini line 1: notify cannot use "
             b"\"mailtos://smtp.example\" (no address to mail from: give a user or from=)"),
            ("json://host:0/", b"Error: trawlfeed.ini line 1: notify cannot use "
             b"\"json://host:0/\" (the port is not a number from 1 to 65535)"),
            ("json://host/?+Content-Length=5", b"Error: trawlfeed.ini line 1: notify cannot use "
             b"\"json://host/?+Content-Length=5\" (a +header that the program writes itself: "
             b"Host, Content-Length, Transfer-Encoding or Connection)"),
            ("json://me:hunter2@host/?+Authorization=Bearer%20hunter3",
             b"Error: trawlfeed.ini line 1: notify cannot use "
             b"\"json://me:***@host/?+Authorization=***\" (a +Authorization header beside the "
             b"address's user and password)"),
        ]
        if not harness.IsWindowsBuild():
            rows.append(("windows://", b"Error: trawlfeed.ini line 1: notify cannot use "
                         b"\"windows://\" (windows:// works on Windows only)"))
        with ScriptedFeed(b"[" + BIKE + b"]\n" + Rss(RED_BIKE)) as feed:
            for url, line in rows:
                with self.subTest(url=url):
                    files, env = Settings(feed, url)
                    with WorkDir(files) as work:
                        out, status = work.Run(env)
                        self.assertEqual(out, Lines(line))
                        self.assertEqual(status, 1)
            self.assertEqual(feed.Requests(), [])

    @NeedsFakeFeed
    def test_the_environment_overrides_the_file_and_failures_notify_when_asked(self):
        with HttpStandIn("ntfy") as ntfy, ScriptedFeed(b"") as feed:
            files, env = Settings(feed, "ntfy://127.0.0.1:1/unused", b"notify_failures = yes")
            env["TRAWLFEED_NOTIFY"] = "ntfy://127.0.0.1:%d/alerts" % ntfy.port
            with WorkDir(files) as work:
                out, status = work.Run(env)
                self.assertTrue(out.endswith(Lines(b"No changes... exiting")), out)
                self.assertEqual(status, 2)
                [got] = ntfy.received.Take()
                self.assertEqual(got["topic"], "alerts")
                self.assertEqual(got["title"], "0 new listings, 1 search failed")


    @NeedsFakeFeed
    def test_a_failures_notice_names_the_searches_the_block_and_a_report_that_exists(self):
        """The searches that failed, with their reasons, and the block reach
        the phone: a scheduled run has no console. The report is named only
        once there is one."""
        lamp = FeedPath(b"sss", b"lamp")
        block = (b"[" + lamp + b"]\nstatus HTTP/1.1 403 Forbidden\n"
                 b"header Content-Type: text/html\n"
                 b"body <html><body>This IP has been automatically blocked.</body></html>\n")
        failures = ("1 search failed:\n"
                    "sfbay: lamp (sss): Failed (blocked by Craigslist)\n"
                    "Stopped early: blocked by Craigslist; 2 of 4 searches not run.")
        with HttpStandIn("ntfy") as ntfy, ScriptedFeed(
                b"[" + BIKE + b"]\nrss\n" + block) as feed:
            files, env = Settings(feed, "ntfy://127.0.0.1:%d/alerts" % ntfy.port,
                                  b"notify_failures = yes")
            files = dict(files, **{"clcities.txt": b"sfbay\r\nboston\r\n",
                                   "clsearch.txt": b"sss, bike\r\nsss, lamp\r\n"})
            with WorkDir(files) as work:
                # No report yet, and a run that finds nothing writes none.
                out, status = work.Run(env)
                self.assertIn(Lines(
                    b"   lamp (sss): Failed (blocked by Craigslist)",
                    b"1 of 4 searches failed.",
                    b"Stopped early: blocked by Craigslist; 2 of 4 searches not run.",
                    b"Found 0 new items", b"No changes... exiting"), out)
                self.assertEqual(status, 2)
                [got] = ntfy.received.Take()
                self.assertEqual(got["title"], "0 new listings, 1 search failed")
                self.assertEqual(got["message"], "No new listings; " + failures)

                # A listing: the report is written, and the failures follow
                # the listing.
                feed.SetScript(b"[" + BIKE + b"]\n" + Rss(RED_BIKE) + block)
                out, status = work.Run(env)
                self.assertEqual(status, 2, out)
                [got] = ntfy.received.Take()
                self.assertEqual(got["title"], "1 new listing, 1 search failed")
                self.assertEqual(got["message"],
                                 "Red road bike\nsfbay: bike (sss)\n"
                                 "http://sfbay.craigslist.org/bik/101.html\n\n" + failures)

                # Nothing new again: the report of the run before is there.
                out, status = work.Run(env)
                self.assertEqual(status, 2, out)
                [got] = ntfy.received.Take()
                self.assertEqual(got["message"], "No new listings; " + failures +
                                 "\nThe listings found before are in trawlfeed.html.")
                self.assertNotIn(b"boston", b"".join(feed.Requests()))


class JsonTest(RunCase):

    @NeedsFakeFeed
    def test_the_webhook_gets_apprises_body_and_every_listing(self):
        with HttpStandIn("json", tls=True) as hook, ScriptedFeed(
                b"[" + BIKE + b"]\n" + Rss(RED_BIKE, BLUE_BIKE)) as feed:
            url = "jsons://bot:pw@localhost:%d/hooks/in?+X-Token=abc" % hook.port
            files, env = Settings(feed, url)
            with WorkDir(files) as work:
                out, status = work.Run(env)
                self.assertEqual(status, 0, out)
                [got] = hook.received.Take()
                self.assertEqual(got["path"], "/hooks/in")
                self.assertEqual(got["auth"], "bot:pw")
                self.assertEqual(got["content_type"], "application/json")
                self.assertEqual(got["headers"].get("X-Token"), "abc")
                body = got["body"]
                self.assertEqual(body["version"], "1.0")
                self.assertEqual(body["title"], "2 new listings")
                self.assertEqual(body["type"], "info")
                self.assertIn("Red road bike", body["message"])
                self.assertEqual(body["listings"][0], {
                    "title": "Red road bike",
                    "link": "http://sfbay.craigslist.org/bik/101.html",
                    "date": "2026-12-13", "price": "", "place": "",
                    "city": "sfbay", "query": "bike", "category": "sss"})
                self.assertEqual(len(body["listings"]), 2)

    @NeedsFakeFeed
    def test_a_refusing_webhook_is_tried_once_more_then_named(self):
        with HttpStandIn("json") as hook, ScriptedFeed(
                b"[" + BIKE + b"]\n" + Rss(RED_BIKE)) as feed:
            hook.status = 503
            files, env = Settings(feed, "json://127.0.0.1:%d/x" % hook.port)
            with WorkDir(files) as work:
                out, status = work.Run(env)
                self.assertTrue(out.endswith(DONE + Lines(
                    b"Could not notify json://127.0.0.1:%d/x (HTTP 503)" % hook.port)), out)
                self.assertEqual(status, 2)
                self.assertEqual(len(hook.received.Take()), 2)


    @NeedsFakeFeed
    def test_a_long_answer_is_one_post_delivered_and_notices_name_the_program(self):
        with HttpStandIn("json") as hook, ScriptedFeed(
                b"[" + BIKE + b"]\n" + Rss(RED_BIKE)) as feed:
            hook.answer = b"x" * (3 << 20)
            url = "json://127.0.0.1:%d/x?+Authorization=Bearer%%20t0ken" % hook.port
            files, env = Settings(feed, url)
            with WorkDir(files) as work:
                out, status = work.Run(env)
                self.assertEqual(out, BANNER + ONE_FEED_LOADED + SEARCHING + Found(1) + WRITTEN)
                self.assertEqual(status, 0)
                [got] = hook.received.Take()
                self.assertEqual(got["headers"].get("Authorization"), "Bearer t0ken")
                version, _ = work.Run(env, args=("--version",))
                self.assertEqual(got["headers"].get("User-Agent").encode(),
                                 b"Trawlfeed/" + version.split()[-1])

    @NeedsFakeFeed
    def test_a_header_that_may_hold_a_secret_is_never_shown(self):
        with ScriptedFeed(b"[" + BIKE + b"]\n" + Rss(RED_BIKE)) as feed:
            url = "json://127.0.0.1:1/x?+X-Api-Key=hunter2&+Authorization=Bearer%20hunter3&+X-Mode=a"
            files, env = Settings(feed, url)
            with WorkDir(files) as work:
                out, status = work.Run(env)
                self.assertTrue(out.endswith(DONE + Lines(
                    b"Could not notify json://127.0.0.1:1/x?+X-Api-Key=***&+Authorization=***"
                    b"&+X-Mode=a (could not connect)")), out)
                self.assertEqual(status, 2)
                self.assertNotIn(b"hunter", out + work.last_stderr)


class ScriptedMailServer:
    """A mail server on 127.0.0.1 that speaks as a script says, one
    connection after the other: its replies end in `end` (a bare LF, as some
    servers send them), and with `lost_after_mail` it closes the connection
    once the mail's final "." has come, without a word."""

    def __init__(self, end=b"\r\n", lost_after_mail=False):
        self.end = end
        self.lost_after_mail = lost_after_mail
        self.connections = 0
        self.mails = []
        self.rcpt = []
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]
        self.thread = threading.Thread(target=self._Serve, daemon=True)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.listener.close()
        self.thread.join(timeout=30)

    def _Serve(self):
        while True:
            try:
                connection, _ = self.listener.accept()
            except OSError:
                return  # the listener was closed
            self.connections += 1
            with connection:
                self._Talk(connection)

    def _Talk(self, connection):
        reader = connection.makefile("rb")
        def Say(*lines):
            connection.sendall(b"".join(line + self.end for line in lines))
        Say(b"220 mail.example ready")
        while True:
            line = reader.readline()
            if not line:
                return
            command = line.rstrip(b"\r\n").upper()
            if command.startswith(b"EHLO"):
                Say(b"250-mail.example", b"250 8BITMIME")
            elif command.startswith(b"RCPT TO:"):
                self.rcpt.append(line[8:].strip())
                Say(b"250 ok")
            elif command == b"DATA":
                Say(b"354 go on")
                mail = b""
                while not mail.endswith(b"\r\n.\r\n"):
                    more = reader.readline()
                    if not more:
                        return
                    mail += more
                self.mails.append(mail)
                if self.lost_after_mail:
                    return
                Say(b"250 queued")
            elif command == b"QUIT":
                Say(b"221 bye")
                return
            else:
                Say(b"250 ok")


class MailTest(RunCase):

    @NeedsFakeFeed
    @NeedsMailServer
    def test_a_mail_arrives_over_starttls_with_auth_and_both_parts(self):
        with Mailbox() as box, ScriptedFeed(
                b"[" + BIKE + b"]\n" + Rss(RED_BIKE, BLUE_BIKE)) as feed:
            url = ("mailtos://me:s3cret%%20pass@localhost:%d?from=Trawl%%20Bot%%20%%3Cbot@example.com%%3E"
                   "&to=a@example.com,b@example.com" % box.port)
            files, env = Settings(feed, url)
            with WorkDir(files) as work:
                out, status = work.Run(env)
                self.assertEqual(out, BANNER + ONE_FEED_LOADED + SEARCHING + Found(2) + WRITTEN)
                self.assertEqual(status, 0)
                [got] = box.mails.Take()
                self.assertEqual(got["login"], "me")
                self.assertEqual(got["from"], "bot@example.com")
                self.assertEqual(got["to"], ["a@example.com", "b@example.com"])
                mail = email.message_from_bytes(got["message"], policy=email.policy.default)
                self.assertEqual(str(mail["Subject"]), "2 new listings")
                self.assertEqual(mail["From"].addresses[0].display_name, "Trawl Bot")
                self.assertEqual(mail["To"], "a@example.com, b@example.com")
                self.assertIsNotNone(mail["Date"].datetime)
                self.assertRegex(mail["Message-ID"], r"^<[a-z0-9]+@example\.com>$")
                text = mail.get_body(("plain",)).get_content()
                html = mail.get_body(("html",)).get_content()
                self.assertIn("Red road bike\nsfbay: bike (sss)\n", text.replace("\r\n", "\n"))
                self.assertIn('<a href="http://sfbay.craigslist.org/bik/102.html">Blue cruiser</a>',
                              html)

    @NeedsFakeFeed
    @NeedsMailServer
    def test_mode_ssl_speaks_tls_from_the_first_byte(self):
        with Mailbox(implicit_tls=True) as box, ScriptedFeed(
                b"[" + BIKE + b"]\n" + Rss(RED_BIKE)) as feed:
            url = "mailtos://me:s3cret%%20pass@localhost:%d?mode=ssl&to=a@example.com" % box.port
            files, env = Settings(feed, url)
            with WorkDir(files) as work:
                out, status = work.Run(env)
                self.assertEqual(status, 0, out)
                [got] = box.mails.Take()
                self.assertEqual(got["login"], "me")
                self.assertEqual(got["from"], "me@localhost")
                self.assertEqual(got["to"], ["a@example.com"])

    @NeedsFakeFeed
    @NeedsMailServer
    def test_a_wrong_password_is_named_without_the_password(self):
        with Mailbox() as box, ScriptedFeed(b"[" + BIKE + b"]\n" + Rss(RED_BIKE)) as feed:
            url = "mailtos://me:wrong-one@localhost:%d" % box.port
            files, env = Settings(feed, url)
            with WorkDir(files) as work:
                out, status = work.Run(env)
                self.assertTrue(out.endswith(DONE + Lines(
                    b"Could not notify mailtos://me:***@localhost:%d (login refused (535))"
                    % box.port)), out)
                self.assertEqual(status, 2)
                self.assertNotIn(b"wrong-one", out)
                self.assertEqual(box.mails.Take(), [])

    @NeedsFakeFeed
    @NeedsMailServer
    def test_cc_and_bcc_are_delivered_and_bcc_is_in_no_header(self):
        with Mailbox() as box, ScriptedFeed(b"[" + BIKE + b"]\n" + Rss(RED_BIKE)) as feed:
            url = ("mailtos://me:s3cret%%20pass@localhost:%d?from=bot@example.com"
                   "&to=a@example.com&cc=c@example.com,d@example.com&bcc=hidden@example.com"
                   % box.port)
            files, env = Settings(feed, url)
            with WorkDir(files) as work:
                out, status = work.Run(env)
                self.assertEqual(status, 0, out)
                [got] = box.mails.Take()
                self.assertEqual(got["to"], ["a@example.com", "c@example.com", "d@example.com",
                                             "hidden@example.com"])
                mail = email.message_from_bytes(got["message"], policy=email.policy.default)
                self.assertEqual(mail["To"], "a@example.com")
                self.assertEqual(mail["Cc"], "c@example.com, d@example.com")
                self.assertIsNone(mail["Bcc"])
                self.assertNotIn(b"hidden", got["message"])

    @NeedsFakeFeed
    def test_replies_ended_by_a_bare_line_feed_are_read(self):
        with ScriptedMailServer(end=b"\n") as server, ScriptedFeed(
                b"[" + BIKE + b"]\n" + Rss(RED_BIKE)) as feed:
            files, env = Settings(feed, "mailto://bot@127.0.0.1:%d?to=a@example.com" % server.port)
            with WorkDir(files) as work:
                out, status = work.Run(env)
                self.assertEqual(out, BANNER + ONE_FEED_LOADED + SEARCHING + Found(1) + WRITTEN)
                self.assertEqual(status, 0)
            self.assertEqual(len(server.mails), 1)
            self.assertEqual(server.rcpt, [b"<a@example.com>"])

    @NeedsFakeFeed
    def test_a_connection_lost_after_the_mail_is_told_and_the_mail_not_sent_again(self):
        with ScriptedMailServer(lost_after_mail=True) as server, ScriptedFeed(
                b"[" + BIKE + b"]\n" + Rss(RED_BIKE)) as feed:
            files, env = Settings(feed, "mailto://bot@127.0.0.1:%d" % server.port)
            with WorkDir(files) as work:
                out, status = work.Run(env)
                self.assertEqual(out, BANNER + ONE_FEED_LOADED + SEARCHING + Found(1) + WRITTEN +
                                 Lines(b"Could not notify mailto://bot@127.0.0.1:%d (no answer "
                                       b"after the mail was sent; it may have arrived)"
                                       % server.port))
                self.assertEqual(status, 2)
            self.assertEqual(server.connections, 1)
            self.assertEqual(len(server.mails), 1)


# A listing whose title and link the feed writes with references, as the
# report keeps them: a person reads "Fixie & lock <3" and ".../7.html?a=1&b=2".
FIXIE = (b"Fixie &amp; lock &lt;3", b"http://sfbay.craigslist.org/bik/7.html?a=1&amp;b=2",
         b"2026-12-13T09:00:00-08:00")
FIXIE_TITLE = "Fixie & lock <3"
FIXIE_LINK = "http://sfbay.craigslist.org/bik/7.html?a=1&b=2"


class LinkAndText(html.parser.HTMLParser):
    """The links of a document: (href, text) of each, references read."""

    def __init__(self, document):
        super().__init__(convert_charrefs=True)
        self.links = []
        self.classes = {}  # class -> texts of its span elements
        self._open = None
        self.feed(document)
        self.close()

    def handle_starttag(self, tag, attrs):
        if tag in ("a", "span"):
            self._open = [tag, dict(attrs), ""]

    def handle_endtag(self, tag):
        if self._open and self._open[0] == tag:
            name, attrs, text = self._open
            if name == "a":
                self.links.append((attrs.get("href"), text))
            elif attrs.get("class"):
                self.classes.setdefault(attrs["class"], []).append(text)
            self._open = None

    def handle_data(self, data):
        if self._open:
            self._open[2] += data


class PlainTextTest(RunCase):
    """Every notification carries the text a person reads in the report:
    references read once, the mail's HTML part escaped once."""

    @NeedsFakeFeed
    @NeedsMailServer
    def test_ntfy_json_and_mail_carry_the_text_as_read(self):
        with HttpStandIn("ntfy") as ntfy, HttpStandIn("json") as hook, Mailbox() as box, \
                ScriptedFeed(b"[" + BIKE + b"]\n" + Rss(FIXIE)) as feed:
            urls = ["ntfy://127.0.0.1:%d/bikes" % ntfy.port,
                    "json://127.0.0.1:%d/in" % hook.port,
                    "mailtos://me:s3cret%%20pass@localhost:%d?to=a@example.com" % box.port]
            files, env = Settings(feed, " ".join(urls))
            with WorkDir(files) as work:
                out, status = work.Run(env)
                self.assertEqual(out, BANNER + ONE_FEED_LOADED + SEARCHING + Found(1) + WRITTEN)
                self.assertEqual(status, 0)
                # The report keeps the feed's text as it was.
                self.assertIn(b'<a href="http://sfbay.craigslist.org/bik/7.html?a=1&amp;b=2">'
                              b"Fixie &amp; lock &lt;3</a>", work.Read("trawlfeed.html"))
            lines = FIXIE_TITLE + "\nsfbay: bike (sss)\n" + FIXIE_LINK
            [push] = ntfy.received.Take()
            self.assertEqual(push["message"], lines)
            self.assertEqual(push["click"], FIXIE_LINK)
            [got] = hook.received.Take()
            self.assertEqual(got["body"]["message"], lines)
            self.assertEqual(got["body"]["listings"], [{
                "title": FIXIE_TITLE, "link": FIXIE_LINK, "date": "2026-12-13",
                "price": "", "place": "", "city": "sfbay", "query": "bike",
                "category": "sss"}])
            [mail] = box.mails.Take()
            mail = email.message_from_bytes(mail["message"], policy=email.policy.default)
            self.assertEqual(mail.get_body(("plain",)).get_content().replace("\r\n", "\n"),
                             lines + "\n")
            html_part = mail.get_body(("html",)).get_content()
            self.assertIn('<a href="http://sfbay.craigslist.org/bik/7.html?a=1&amp;b=2">'
                          "Fixie &amp; lock &lt;3</a>", html_part)
            self.assertEqual(LinkAndText(html_part).links, [(FIXIE_LINK, FIXIE_TITLE)])

    @NeedsFakeFeed
    @unittest.skipUnless(harness.Chromium(), "chromium not installed: the side-by-side "
                         "case needs it (apt-get install -y chromium)")
    def test_what_chromium_shows_of_the_report_is_what_the_notices_carry(self):
        """Titles, links, prices and places written with references of every
        kind, from a feed and from the service's search page: the text that
        Chromium shows for each listing is the text of the ntfy push and of
        the JSON."""
        items = [FIXIE,
                 (b"Caf&eacute; racer &#x263A; &copy 2026 &quot;mint&quot; &notit; &amp;amp;",
                  b"http://sfbay.craigslist.org/bik/8.html?x=1&copy=2&amp;y=&lt;3&gt;",
                  b"2026-12-13T08:00:00-08:00")]
        page = (b"[/search/bik?query=racer]\npage\n"
                b"listing O&#39;Neill &amp; Sons &lt;b&gt;|/bik/d/oneill/9|"
                b"&#36;1,250 &amp; up|Caf&eacute; &quot;row&quot;\n")
        script = (b"[" + BIKE + b"]\n" + Rss(*items) +
                  b"[" + FeedPath(b"bik", b"racer") + b"]\nstatus HTTP/1.1 403 Forbidden\n" +
                  page)
        with HttpStandIn("ntfy") as ntfy, HttpStandIn("json") as hook, \
                ScriptedFeed(script) as feed:
            files, env = Settings(feed, "ntfy://127.0.0.1:%d/bikes json://127.0.0.1:%d/in"
                                  % (ntfy.port, hook.port))
            files["clsearch.txt"] = b"sss, bike\r\nbik, racer\r\n"
            with WorkDir(files) as work:
                out, status = work.Run(env)
                self.assertEqual(status, 0, out)
                shown = LinkAndText(harness.OpenInChromium(
                    work.Path("trawlfeed.html"), "--dump-dom").decode("utf-8"))
            [push] = ntfy.received.Take()
            [got] = hook.received.Take()
        listings = got["body"]["listings"]
        self.assertEqual(len(listings), 3)
        # The report names each listing twice: with the news, and by day.
        self.assertEqual(sorted(set(shown.links)),
                         sorted((item["link"], item["title"]) for item in listings))
        self.assertEqual(set(shown.classes["price"]), {"$1,250 & up"})
        self.assertEqual(set(shown.classes["place"]), {"Caf\u00e9 \"row\""})
        self.assertEqual([(item["price"], item["place"]) for item in listings
                          if item["price"]], [("$1,250 & up", "Caf\u00e9 \"row\"")])
        for item in listings:
            self.assertIn(item["title"], push["message"])
            self.assertIn(item["link"], push["message"])
        self.assertIn("O'Neill & Sons <b>, $1,250 & up, Caf\u00e9 \"row\"", push["message"])
        self.assertIn("Caf\u00e9 racer \u263a \u00a9 2026 \"mint\" \u00acit; &amp;",
                      push["message"])
        self.assertIn("http://sfbay.craigslist.org/bik/8.html?x=1&copy=2&y=<3>",
                      push["message"])


class BesideAppriseTest(RunCase):
    """The same address given to apprise and to the program: the same server
    reached, with the same topic or path, credentials and fields."""

    @NeedsFakeFeed
    @NeedsApprise
    def test_ntfy_and_json_reach_the_server_as_apprise_does(self):
        with HttpStandIn("ntfy") as ntfy, HttpStandIn("json") as hook, ScriptedFeed(
                b"[" + BIKE + b"]\n" + Rss(RED_BIKE)) as feed:
            urls = ["ntfy://me:pw@127.0.0.1:%d/bikes?priority=max&tags=a,b" % ntfy.port,
                    "json://me:pw@127.0.0.1:%d/in/hook" % hook.port]
            for url in urls:
                Apprise(url, "1 new listing", "Red road bike")
            theirs = ntfy.received.Take() + hook.received.Take()
            files, env = Settings(feed, " ".join(urls))
            with WorkDir(files) as work:
                out, status = work.Run(env)
                self.assertEqual(status, 0, out)
            ours = ntfy.received.Take() + hook.received.Take()
            self.assertEqual(len(theirs), 2)
            self.assertEqual(len(ours), 2)
            for apprise_got, got in zip(theirs, ours):
                for name in ("method", "path", "auth"):
                    self.assertEqual(got[name], apprise_got[name], name)
            for name in ("form", "topic", "priority", "tags", "title"):
                self.assertEqual(ours[0][name], theirs[0][name], name)
            self.assertEqual(ours[1]["content_type"], theirs[1]["content_type"])
            for name in ("version", "title", "message", "type"):
                self.assertIn(name, theirs[1]["body"])
                self.assertIn(name, ours[1]["body"])
                self.assertEqual(type(ours[1]["body"][name]), type(theirs[1]["body"][name]))
            self.assertEqual(ours[1]["body"]["type"], theirs[1]["body"]["type"])

    def MailsOf(self, options):
        """The mail that apprise sends, then the one a run sends, for the
        same mailtos address to the same server, with `options` after
        from=: the two as aiosmtpd received them."""
        with Mailbox() as box, ScriptedFeed(b"[" + BIKE + b"]\n" + Rss(RED_BIKE)) as feed:
            url = ("mailtos://me:s3cret%%20pass@localhost:%d?from=bot@example.com"
                   % box.port) + options
            Apprise(url, "1 new listing", "Red road bike")
            [theirs] = box.mails.Take()
            files, env = Settings(feed, url)
            with WorkDir(files) as work:
                out, status = work.Run(env)
                self.assertEqual(status, 0, out)
            [ours] = box.mails.Take()
        return theirs, ours

    @NeedsFakeFeed
    @NeedsApprise
    @NeedsMailServer
    def test_mail_reaches_the_server_as_apprise_sends_it(self):
        theirs, ours = self.MailsOf("&to=a@example.com")
        for name in ("from", "to", "login"):
            self.assertEqual(ours[name], theirs[name], name)
        their_mail = email.message_from_bytes(theirs["message"], policy=email.policy.default)
        our_mail = email.message_from_bytes(ours["message"], policy=email.policy.default)
        self.assertEqual(str(our_mail["Subject"]), str(their_mail["Subject"]))
        for name in ("From", "To", "Date", "Subject"):
            self.assertIsNotNone(their_mail[name], name)
            self.assertIsNotNone(our_mail[name], name)
        self.assertEqual(our_mail["To"], their_mail["To"])

    @NeedsFakeFeed
    @NeedsApprise
    @NeedsMailServer
    def test_cc_and_bcc_reach_the_server_as_apprise_sends_them(self):
        theirs, ours = self.MailsOf(
            "&to=a@example.com&cc=c@example.com,a@example.com,b@example.com"
            "&bcc=b@example.com,e@example.com")
        self.assertEqual(sorted(ours["to"]), sorted(theirs["to"]))
        mails = [email.message_from_bytes(m["message"], policy=email.policy.default)
                 for m in (theirs, ours)]
        their_cc, our_cc = [sorted(a.addr_spec for a in m["Cc"].addresses) for m in mails]
        self.assertEqual(our_cc, their_cc)
        for mail in mails:
            self.assertIsNone(mail["Bcc"])


if __name__ == "__main__":
    sys.exit(harness.Main(sys.modules[__name__]))
