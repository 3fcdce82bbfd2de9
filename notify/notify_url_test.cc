#include "notify/notify_url.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace trawlfeed {
namespace {

NotifyAddress Usable(std::string_view url, bool desktop = false) {
  NotifyUrlRead read = ReadNotifyUrl(url, desktop);
  EXPECT_TRUE(read.address) << url << ": " << NotifyUrlFaultText(read.fault);
  return read.address.value_or(NotifyAddress());
}

TEST(NotifyUrlTest, NtfyServersAndTopics) {
  struct Case {
    const char* url;
    const char* host;
    int port;
    bool https;
    std::vector<std::string> topics;
    const char* user;
    const char* password;
  };
  const Case cases[] = {
      {"ntfys://mytopic", "ntfy.sh", 443, true, {"mytopic"}, "", ""},
      {"ntfy://mytopic", "ntfy.sh", 443, true, {"mytopic"}, "", ""},
      {"ntfy://push.example/alerts", "push.example", 80, false, {"alerts"}, "", ""},
      {"ntfys://u:p%40ss@push.example:8443/a/b_2",
       "push.example",
       8443,
       true,
       {"a", "b_2"},
       "u",
       "p@ss"},
      {"NTFY://[::1]:8080/t", "[::1]", 8080, false, {"t"}, "", ""},
  };
  for (const Case& c : cases) {
    const NotifyAddress address = Usable(c.url);
    EXPECT_EQ(address.kind, NotifyKind::kNtfy) << c.url;
    EXPECT_EQ(address.host, c.host) << c.url;
    EXPECT_EQ(address.port, c.port) << c.url;
    EXPECT_EQ(address.https, c.https) << c.url;
    EXPECT_EQ(address.topics, c.topics) << c.url;
    EXPECT_EQ(address.user, c.user) << c.url;
    EXPECT_EQ(address.password, c.password) << c.url;
  }
}

TEST(NotifyUrlTest, NtfyPriorityAndTags) {
  const NotifyAddress address = Usable("ntfy://h/t?priority=4&tags=house,warning");
  EXPECT_EQ(address.priority, "high");
  EXPECT_EQ(address.tags, "house,warning");
  EXPECT_EQ(Usable("ntfy://h/t?Priority=MAX").priority, "max");
  EXPECT_EQ(Usable("ntfy://h/t?priority=default").priority, "");
}

TEST(NotifyUrlTest, JsonPathAndHeaders) {
  const NotifyAddress address = Usable("jsons://me:pw@hook.example/in/coming?+X-Token=abc%20d&x=1");
  EXPECT_EQ(address.kind, NotifyKind::kJson);
  EXPECT_TRUE(address.https);
  EXPECT_EQ(address.port, 443);
  EXPECT_EQ(address.path, "/in/coming");
  ASSERT_EQ(address.headers.size(), 1u);
  EXPECT_EQ(address.headers[0].first, "X-Token");
  EXPECT_EQ(address.headers[0].second, "abc d");
  EXPECT_EQ(Usable("json://127.0.0.1:9000").path, "/");
}

TEST(NotifyUrlTest, MailAsAppriseReadsIt) {
  struct Case {
    const char* url;
    const char* host;
    int port;
    MailSecurity security;
    const char* from;
    std::vector<std::string> to;
    const char* login;
  };
  const Case cases[] = {
      {"mailto://me@example.com",
       "example.com",
       25,
       MailSecurity::kNone,
       "me@example.com",
       {"me@example.com"},
       "me"},
      {"mailtos://me:pw@example.com?to=a@b.example,c@d.example",
       "example.com",
       587,
       MailSecurity::kStartTls,
       "me@example.com",
       {"a@b.example", "c@d.example"},
       "me"},
      {"mailtos://me:pw@example.com?mode=ssl&smtp=mail.example.com",
       "mail.example.com",
       465,
       MailSecurity::kTls,
       "me@example.com",
       {"me@example.com"},
       "me"},
      {"mailtos://me:pw@example.com:2525/x@y.example?from=Bot%20%3Cbot@example.com%3E",
       "example.com",
       2525,
       MailSecurity::kStartTls,
       "bot@example.com",
       {"x@y.example"},
       "me"},
      {"mailtos://joe:app@gmail.com",
       "smtp.gmail.com",
       587,
       MailSecurity::kStartTls,
       "joe@gmail.com",
       {"joe@gmail.com"},
       "joe@gmail.com"},
      {"mailto://smtp.example?from=a@b.example&to=c@d.example",
       "smtp.example",
       25,
       MailSecurity::kNone,
       "a@b.example",
       {"c@d.example"},
       ""},
  };
  for (const Case& c : cases) {
    const NotifyAddress address = Usable(c.url);
    EXPECT_EQ(address.kind, NotifyKind::kMail) << c.url;
    EXPECT_EQ(address.host, c.host) << c.url;
    EXPECT_EQ(address.port, c.port) << c.url;
    EXPECT_EQ(address.security, c.security) << c.url;
    EXPECT_EQ(address.from, c.from) << c.url;
    EXPECT_EQ(address.to, c.to) << c.url;
    EXPECT_EQ(address.login, c.login) << c.url;
  }
  EXPECT_EQ(Usable("mailto://me@example.com?from=Bot%20%3Cbot@example.com%3E").from_name, "Bot");
}

TEST(NotifyUrlTest, UnusableAddresses) {
  const std::pair<const char*, NotifyUrlFault> cases[] = {
      {"ntfy.sh/topic", NotifyUrlFault::kNotUrl},
      {"slack://token", NotifyUrlFault::kUnknownKind},
      {"ntfys://", NotifyUrlFault::kNoTopic},
      {"ntfys://host/bad.topic", NotifyUrlFault::kBadTopic},
      {"ntfy://host:99999/t", NotifyUrlFault::kBadPort},
      {"ntfy://host:x/t", NotifyUrlFault::kBadPort},
      {"ntfy://h/t?priority=loud", NotifyUrlFault::kBadPriority},
      {"json://", NotifyUrlFault::kNoHost},
      {"json://h/?+Bad%3AName=1", NotifyUrlFault::kBadHeader},
      {"json://h/?+X=a%0D%0ABcc:%20x", NotifyUrlFault::kBadBytes},
      {"mailto://example.com", NotifyUrlFault::kNoSender},
      {"mailto://me@example.com?to=nobody", NotifyUrlFault::kBadAddress},
      {"mailto://me@example.com?to=a@b%0D%0ARCPT", NotifyUrlFault::kBadBytes},
      {"mailtos://me@example.com?mode=tls13", NotifyUrlFault::kBadMode},
      {"mailto://me:p%4@example.com", NotifyUrlFault::kBadEscape},
      {"ntfy://h/t\x01", NotifyUrlFault::kBadBytes},
      {"ntfy://h/caf\xC3\xA9", NotifyUrlFault::kBadBytes},
      {"windows://", NotifyUrlFault::kNotOnThisSystem},
      // Headers that the request writes itself, in any letter case.
      {"json://h/?+Content-Length=0", NotifyUrlFault::kOwnHeader},
      {"json://h/?+host=other.example", NotifyUrlFault::kOwnHeader},
      {"jsons://h/?+TRANSFER-ENCODING=chunked", NotifyUrlFault::kOwnHeader},
      {"json://h/?+Connection=keep-alive", NotifyUrlFault::kOwnHeader},
      {"json://h/?+%48ost=other.example", NotifyUrlFault::kOwnHeader},
      // The login is the Authorization header.
      {"json://me:pw@h/?+Authorization=Bearer%20x", NotifyUrlFault::kLoginHeader},
      {"json://me@h/?+authorization=x", NotifyUrlFault::kLoginHeader},
      {"mailto://me@example.com?cc=nobody", NotifyUrlFault::kBadAddress},
      {"mailto://me@example.com?bcc=a@b.example,%3Cx@y%3E", NotifyUrlFault::kBadAddress},
  };
  for (const auto& [url, fault] : cases) {
    const NotifyUrlRead read = ReadNotifyUrl(url, false);
    EXPECT_FALSE(read.address) << url;
    EXPECT_EQ(read.fault, fault) << url << ": " << NotifyUrlFaultText(read.fault);
  }
  EXPECT_EQ(Usable("windows://", true).kind, NotifyKind::kDesktop);
}

TEST(NotifyUrlTest, JsonHeadersBesideNoLoginAndThoseTheProgramDoesNotWrite) {
  const NotifyAddress address = Usable("json://h/?+Authorization=Bearer%20abc&+X-Host=a");
  EXPECT_EQ(address.headers, (std::vector<std::pair<std::string, std::string>>{
                                 {"Authorization", "Bearer abc"}, {"X-Host", "a"}}));
}

// cc= and bcc= as Apprise reads them: commas or blanks between addresses,
// an address in to gets no copy, one in bcc no visible one.
TEST(NotifyUrlTest, MailCopies) {
  const struct {
    const char* url;
    std::vector<std::string> to;
    std::vector<std::string> cc;
    std::vector<std::string> bcc;
  } kCases[] = {
      {"mailto://me@example.com?to=a@x.example&cc=c@x.example,d@x.example&bcc=b@x.example",
       {"a@x.example"},
       {"c@x.example", "d@x.example"},
       {"b@x.example"}},
      {"mailto://me@example.com?cc=me@example.com%20c@x.example&bcc=c@x.example,c@x.example",
       {"me@example.com"},
       {},
       {"c@x.example"}},
      {"mailto://me@example.com/a@x.example?bcc=a@x.example&cc=c@x.example,c@x.example",
       {"a@x.example"},
       {"c@x.example"},
       {}},
      {"mailto://me@example.com", {"me@example.com"}, {}, {}},
  };
  for (const auto& c : kCases) {
    const NotifyAddress address = Usable(c.url);
    EXPECT_EQ(address.to, c.to) << c.url;
    EXPECT_EQ(address.cc, c.cc) << c.url;
    EXPECT_EQ(address.bcc, c.bcc) << c.url;
  }
}

TEST(NotifyUrlTest, ShownAddressHidesPasswords) {
  const std::pair<const char*, const char*> cases[] = {
      {"ntfys://user:secret@ntfy.example/topic", "ntfys://user:***@ntfy.example/topic"},
      {"mailtos://a:p@ss@h?to=x@y", "mailtos://a:***@h?to=x@y"},
      {"json://h/p?pass=secret&x=1", "json://h/p?pass=***&x=1"},
      {"ntfy://user@h/t", "ntfy://user@h/t"},
      {"no:scheme\r\n", "no:scheme??"},
      {"me:secret@ntfy.sh/topic", "me:***@ntfy.sh/topic"},
      // Headers that may hold a secret, by their names in any letter case.
      {"json://h/?+Authorization=Bearer%20abc", "json://h/?+Authorization=***"},
      {"json://h/?+X-Api-KEY=k1&+X-Auth-User=u&+My-Secret=s&+X-Token=t&+X-Mode=fast",
       "json://h/?+X-Api-KEY=***&+X-Auth-User=***&+My-Secret=***&+X-Token=***&+X-Mode=fast"},
      {"json://h/?+%41uthorization=abc&token=t", "json://h/?+%41uthorization=***&token=***"},
      {"json://h/?X-Token=plain", "json://h/?X-Token=plain"},
  };
  for (const auto& [url, shown] : cases) EXPECT_EQ(ShownNotifyUrl(url), shown) << url;
  EXPECT_EQ(Usable("ntfys://u:pw@h/t").shown, "ntfys://u:***@h/t");
}

// What the notification reader gave before it read addresses through
// Url::Parse: logins with "@" and ":", escapes, IPv6 hosts, ports.
TEST(NotifyUrlTest, AddressesReadAsBefore) {
  struct Case {
    const char* url;
    const char* host;
    int port;
    const char* user;
    const char* password;
    const char* path;
    const char* shown;
  };
  const Case cases[] = {
      {"json://u:p@ss@[::1]:8080/hook?+X-Token=s", "[::1]", 8080, "u", "p@ss", "/hook",
       "json://u:***@[::1]:8080/hook?+X-Token=***"},
      {"json://us%40r:p%3Ass@host/p", "host", 80, "us@r", "p:ss", "/p",
       "json://us%40r:***@host/p"},
      {"ntfy://user:pw@host:99/t1/t2?priority=high", "host", 99, "user", "pw", "",
       "ntfy://user:***@host:99/t1/t2?priority=high"},
      {"mailto://me:se:cret@example.com:2525/a@b.example", "example.com", 2525, "me", "se:cret",
       "", "mailto://me:***@example.com:2525/a@b.example"},
      {"json://[::1]/", "[::1]", 80, "", "", "/", "json://[::1]/"},
      {"ntfy://[fe80::1]/t", "[fe80::1]", 80, "", "", "", "ntfy://[fe80::1]/t"},
      {"json://h:/x", "h", 80, "", "", "/x", "json://h:/x"},
      {"ntfys://topic", "ntfy.sh", 443, "", "", "", "ntfys://topic"},
      {"jsons://host?x=1#f", "host", 443, "", "", "/", "jsons://host?x=1#f"},
      {"json://u@h/p%2Fq", "h", 80, "u", "", "/p%2Fq", "json://u@h/p%2Fq"},
  };
  for (const Case& c : cases) {
    const NotifyUrlRead read = ReadNotifyUrl(c.url, false);
    ASSERT_TRUE(read.address) << c.url;
    EXPECT_EQ(read.address->host, c.host) << c.url;
    EXPECT_EQ(read.address->port, c.port) << c.url;
    EXPECT_EQ(read.address->user, c.user) << c.url;
    EXPECT_EQ(read.address->password, c.password) << c.url;
    EXPECT_EQ(read.address->path, c.path) << c.url;
    EXPECT_EQ(read.address->shown, c.shown) << c.url;
  }
  const std::pair<const char*, NotifyUrlFault> faults[] = {
      {"json://h:65536/", NotifyUrlFault::kBadPort},
      {"json://:80/", NotifyUrlFault::kNoHost},
      {"json://[::1/", NotifyUrlFault::kNoHost},
      {"ntfy://", NotifyUrlFault::kNoTopic},
      {"ntfy://:", NotifyUrlFault::kBadTopic},
      {"ntfy://topic:80", NotifyUrlFault::kBadTopic},
      {"://host", NotifyUrlFault::kNotUrl},
  };
  for (const auto& [url, fault] : faults) {
    const NotifyUrlRead read = ReadNotifyUrl(url, false);
    EXPECT_FALSE(read.address) << url;
    EXPECT_EQ(read.fault, fault) << url;
  }
}

TEST(NotifyUrlTest, SplitsOnBlanksAndTabs) {
  const std::vector<std::string_view> urls = SplitNotifyUrls("  ntfy://a \t json://b  ");
  EXPECT_EQ(urls, (std::vector<std::string_view>{"ntfy://a", "json://b"}));
  EXPECT_TRUE(SplitNotifyUrls(" ").empty());
}

}  // namespace
}  // namespace trawlfeed
