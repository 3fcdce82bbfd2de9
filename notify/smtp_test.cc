#include "notify/smtp.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "base/base64.h"
#include "base/sys/clock.h"
#include "base/sys/os_socket.h"
#include "testing/fake_socket.h"

namespace trawlfeed {
namespace {

TEST(SmtpTest, MailDates) {
  EXPECT_EQ(MailDate(0), "Thu, 1 Jan 1970 00:00:00 +0000");
  EXPECT_EQ(MailDate(1797272524), "Mon, 14 Dec 2026 18:22:04 +0000");
  EXPECT_EQ(MailDate(951782400), "Tue, 29 Feb 2000 00:00:00 +0000");
}

TEST(SmtpTest, TheMailHasItsHeadersAndBothParts) {
  NotifyAddress address;
  address.kind = NotifyKind::kMail;
  address.from = "bot@example.com";
  address.from_name = "Caf\xC3\xA9 \"bot\"";
  address.to = {"a@example.com", "b@example.com"};
  Notice notice;
  notice.report = "trawlfeed.html";
  const SearchLine fixies{"bia", "fixie"};
  notice.listings.push_back(
      {"Fixie", "https://sfbay.example/1", "2026-12-13", "$350", "oakland", {"sfbay", fixies}});
  const std::string mail = ComposeMail(address, ComposeNotice(notice), 1797272524, "abc123");
  const std::string head = mail.substr(0, mail.find("\r\n\r\n") + 4);
  EXPECT_EQ(head,
            "Date: Mon, 14 Dec 2026 18:22:04 +0000\r\n"
            "From: =?UTF-8?B?" +
                Base64("Caf\xC3\xA9 \"bot\"") +
                "?= <bot@example.com>\r\n"
                "To: a@example.com, b@example.com\r\n"
                "Subject: =?UTF-8?B?" +
                Base64("1 new listing") +
                "?=\r\n"
                "Message-ID: <abc123@example.com>\r\n"
                "MIME-Version: 1.0\r\n"
                "Content-Type: multipart/alternative; boundary=\"trawlfeed-abc123\"\r\n\r\n");
  const std::string text =
      "Fixie, $350, oakland\r\nsfbay: fixie (bia)\r\nhttps://sfbay.example/1\r\n";
  EXPECT_NE(mail.find("--trawlfeed-abc123\r\nContent-Type: text/plain; charset=utf-8\r\n"
                      "Content-Transfer-Encoding: base64\r\n\r\n" +
                      Base64Lines(text) + "--trawlfeed-abc123\r\nContent-Type: text/html"),
            std::string::npos);
  EXPECT_EQ(mail.substr(mail.size() - 22), "--trawlfeed-abc123--\r\n");
  // Every line stays far below SMTP's limit of 998 bytes.
  for (size_t start = 0; start < mail.size();) {
    const size_t end = mail.find("\r\n", start);
    ASSERT_NE(end, std::string::npos);
    EXPECT_LE(end - start, 78u);
    start = end + 2;
  }
}

TEST(SmtpTest, CcIsAHeaderAndBccIsNot) {
  NotifyAddress address;
  address.kind = NotifyKind::kMail;
  address.from = "bot@example.com";
  address.to = {"a@example.com"};
  address.cc = {"c@example.com", "d@example.com"};
  address.bcc = {"hidden@example.com"};
  const std::string mail = ComposeMail(address, ComposeNotice(Notice()), 0, "abc");
  const std::string head = mail.substr(0, mail.find("\r\n\r\n") + 2);
  EXPECT_NE(head.find("\r\nTo: a@example.com\r\nCc: c@example.com, d@example.com\r\n"),
            std::string::npos);
  EXPECT_EQ(mail.find("hidden"), std::string::npos);
  EXPECT_EQ(mail.find("Bcc"), std::string::npos);
  address.cc.clear();
  EXPECT_EQ(ComposeMail(address, ComposeNotice(Notice()), 0, "abc").find("Cc:"), std::string::npos);
}

// A mail server on 127.0.0.1 for one connection that follows a script: its
// greeting, then one reply per command line, the mail's lines taken after
// DATA's reply. A reply of kClose closes the connection instead.
class ScriptedMailServer {
 public:
  static constexpr const char* kClose = "";

  // `replies`: the greeting, then the reply to each command in turn (the
  // mail itself counts as one command, ended by its "." line).
  explicit ScriptedMailServer(std::vector<std::string> replies) : replies_(std::move(replies)) {
    started_ = FakeNetStart();
    listener_ = FakeListen(0, &port_);
    thread_ = std::thread([this] { Serve(); });
  }
  ~ScriptedMailServer() {
    Finish();
    FakeClose(listener_);
    if (started_) FakeNetEnd();
  }

  int port() const { return port_; }

  // Ends the server; what the client sent.
  const std::string& Finish() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return received_;
  }

 private:
  // Waits for `socket` at most 100 ms; false once the server stops.
  bool Ready(intptr_t socket) {
    while (!stop_) {
      if (FakeWait(socket, false, kNoSocket, 100) == FakeReady::kSocket) return true;
    }
    return false;
  }

  void Serve() {
    if (!Ready(listener_)) return;
    const intptr_t socket = FakeAccept(listener_);
    if (socket == kNoSocket) return;
    std::string pending;
    bool in_mail = false;
    for (size_t step = 0; step < replies_.size(); ++step) {
      if (step > 0) {
        // The next command: a line, or the mail up to its "." line.
        const std::string_view end = in_mail ? "\r\n.\r\n" : "\n";
        while (pending.find(end) == std::string::npos) {
          char buffer[4096];
          if (!Ready(socket)) break;
          const int count = FakeReceive(socket, buffer, sizeof buffer);
          if (count <= 0) break;
          pending.append(buffer, static_cast<size_t>(count));
        }
        const size_t at = pending.find(end);
        if (at == std::string::npos) break;
        received_ += pending.substr(0, at + end.size());
        in_mail = !in_mail && pending.compare(0, 4, "DATA") == 0;
        pending.erase(0, at + end.size());
      }
      if (replies_[step].empty()) break;
      FakeSend(socket, replies_[step].data(), static_cast<int>(replies_[step].size()));
    }
    FakeClose(socket);
  }

  std::vector<std::string> replies_;
  bool started_ = false;
  intptr_t listener_ = kNoSocket;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::string received_;
  std::thread thread_;
};

NotifyAddress LocalMail(int port) {
  NotifyAddress address;
  address.kind = NotifyKind::kMail;
  address.host = "127.0.0.1";
  address.port = port;
  address.from = "bot@example.com";
  address.to = {"a@example.com"};
  address.cc = {"c@example.com"};
  address.bcc = {"b@example.com"};
  return address;
}

SendResult SendTo(const NotifyAddress& address) {
  return SendMail(address, "Subject: x\r\n\r\nhello\r\n", nullptr, 2000,
                  SteadyNow() + std::chrono::seconds(10), nullptr);
}

// The replies' line ends do not count: CR LF and a bare LF are read alike,
// in one-line and many-line replies. Every recipient gets its RCPT TO.
TEST(SmtpTest, RepliesEndedByBareLineFeedsAreRead) {
  for (const char* end : {"\r\n", "\n"}) {
    SCOPED_TRACE(end == std::string("\n") ? "LF" : "CR LF");
    const auto line = [end](const std::string& text) { return text + end; };
    ScriptedMailServer server({line("220 hi"), line("250-mail.example") + line("250 8BITMIME"),
                               line("250 ok"), line("250 ok"), line("250 ok"), line("250 ok"),
                               line("354 go"), line("250 queued"), line("221 bye")});
    ASSERT_NE(server.port(), 0);
    const SendResult result = SendTo(LocalMail(server.port()));
    EXPECT_TRUE(result.ok()) << result.Reason();
    EXPECT_EQ(server.Finish(),
              "EHLO localhost\r\nMAIL FROM:<bot@example.com>\r\nRCPT TO:<a@example.com>\r\n"
              "RCPT TO:<c@example.com>\r\nRCPT TO:<b@example.com>\r\nDATA\r\n"
              "Subject: x\r\n\r\nhello\r\n.\r\nQUIT\r\n");
  }
}

// Lost before the mail's final ".": it may be tried again. Lost after it:
// the server may have taken the mail, and a second attempt could deliver it
// twice.
TEST(SmtpTest, AConnectionLostAfterTheMailIsNotTriedAgain) {
  const std::vector<std::string> before_mail = {
      "220 hi\r\n", "250 hi\r\n", "250 ok\r\n", "250 ok\r\n",
      "250 ok\r\n", "250 ok\r\n", "354 go\r\n", ScriptedMailServer::kClose};
  const struct {
    std::vector<std::string> replies;
    const char* failure;
    bool final;
  } kCases[] = {
      {{"220 hi\r\n", "250 hi\r\n", "250 ok\r\n", ScriptedMailServer::kClose}, "no answer", false},
      {before_mail, "no answer after the mail was sent; it may have arrived", true},
      {{"220 hi\r\n", "250 hi\r\n", "250 ok\r\n", "250 ok\r\n", "250 ok\r\n", "250 ok\r\n",
        "354 go\r\n", "451 try later\r\n"},
       "message refused (451)",
       false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.failure);
    ScriptedMailServer server(c.replies);
    ASSERT_NE(server.port(), 0);
    const SendResult result = SendTo(LocalMail(server.port()));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.Reason(), c.failure);
    EXPECT_EQ(result.final, c.final);
  }
}

}  // namespace
}  // namespace trawlfeed
