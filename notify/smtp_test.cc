#include "notify/smtp.h"

#include <gtest/gtest.h>

#include <string>

#include "base/base64.h"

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
  notice.listings.push_back({"Fixie", "https://sfbay.example/1", "2026-12-13", "$350", "oakland",
                             "sfbay", "fixie", "bia"});
  const std::string mail = ComposeMail(address, notice, 1797272524, "abc123");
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

}  // namespace
}  // namespace trawlfeed
