// The notification addresses of the notify setting, read as the URLs that
// people already write for Apprise: one kind of notification per address,
// with its server, credentials and options. Reading is pure: nothing is
// looked up or sent here; the senders (notify/notify_send.h) take the value.
//
//   ntfy://[user:password@]host[:port]/topic[/topic...][?priority=high&tags=a,b]
//   ntfys://topic                      the public server, https://ntfy.sh
//   json://[user:password@]host[:port][/path][?+Header=value]   (jsons: https)
//   mailto://[user:password@]host[:port][/to@address...]
//       [?smtp=server&from=address&name=Name&to=a@b,c@d&cc=...&bcc=...
//        &mode=starttls|ssl]
//   mailtos://...                      STARTTLS on port 587, or mode=ssl on 465
//   windows://                         the desktop's notification (Windows only)
#ifndef TRAWLFEED_NOTIFY_NOTIFY_URL_H_
#define TRAWLFEED_NOTIFY_NOTIFY_URL_H_

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace trawlfeed {

enum class NotifyKind { kNtfy, kJson, kMail, kDesktop };

// How a mail connection is protected: not at all (mailto), by STARTTLS
// after the greeting, or by TLS from the first byte (mode=ssl).
enum class MailSecurity { kNone, kStartTls, kTls };

// One usable notification address.
struct NotifyAddress {
  NotifyKind kind = NotifyKind::kNtfy;
  // The address as it may be shown: any password replaced by "***".
  std::string shown;
  // The server the notification goes to (an IPv6 address in its brackets,
  // as a Url holds it) and its port; https (ntfys, jsons) or TLS for mail.
  std::string host;
  int port = 0;
  bool https = false;
  // Credentials, percent-decoded; empty when the address names none.
  std::string user;
  std::string password;

  // ntfy: the topics, each one message; the priority ("min", "low",
  // "default", "high" or "max"; empty: the server's default) and the tags
  // (comma-separated, as given).
  std::vector<std::string> topics;
  std::string priority;
  std::string tags;

  // json: the path posted to, from "/" on, and the extra headers of the
  // address's "+Name=value" options: never one that the request writes
  // itself (Host, Content-Length, Transfer-Encoding, Connection), nor an
  // Authorization beside the address's own user or password.
  std::string path;
  std::vector<std::pair<std::string, std::string>> headers;

  // mail: the protection, the sender's address and name, the recipients
  // (at least one), those of cc= (shown in the mail's Cc header) and of
  // bcc= (in no header), and the name to log in with. No address is in two
  // of the lists: one in to is in neither cc nor bcc, and one in bcc is not
  // in cc.
  MailSecurity security = MailSecurity::kNone;
  std::string from;
  std::string from_name;
  std::vector<std::string> to;
  std::vector<std::string> cc;
  std::vector<std::string> bcc;
  std::string login;
};

// What makes an address unusable.
enum class NotifyUrlFault {
  kNotUrl,           // no "://"
  kUnknownKind,      // a scheme that is none of the kinds
  kBadBytes,         // a blank, a control byte or a non-ASCII byte, or one encoded
  kBadEscape,        // "%" not followed by two hexadecimal digits
  kNoHost,           // the server's name is missing or malformed
  kBadPort,          // a port that is not a number from 1 to 65535
  kNoTopic,          // ntfy without a topic
  kBadTopic,         // a topic of other than letters, digits, "-" and "_" (at most 64)
  kBadPriority,      // a priority that ntfy does not know
  kBadHeader,        // a json "+Name" that is no header name
  kOwnHeader,        // a json "+Name" that the request writes itself
  kLoginHeader,      // a json "+Authorization" beside the address's user or password
  kBadMode,          // a mail mode other than ssl or starttls
  kNoSender,         // mail with neither a user nor from=
  kBadAddress,       // a mail address without "@" or with "<", ">" or ","
  kNotOnThisSystem,  // windows:// elsewhere than on Windows
};

struct NotifyUrlRead {
  std::optional<NotifyAddress> address;
  NotifyUrlFault fault = NotifyUrlFault::kNotUrl;
};

// Reads one address. `desktop` tells whether this system shows desktop
// notifications (windows:// is refused otherwise). Letter case of the scheme
// and the option names does not count; unknown options are passed over, as
// Apprise does.
NotifyUrlRead ReadNotifyUrl(std::string_view url, bool desktop);

// The words for `fault` in an error line: "unknown kind", "no topic" and
// the like.
std::string_view NotifyUrlFaultText(NotifyUrlFault fault);

// The addresses of a notify setting: its parts between blanks and tabs.
std::vector<std::string_view> SplitNotifyUrls(std::string_view value);

// `url` with its password, the value of any pass=, password= or token=
// option, and the value of any "+Name" header option whose name holds
// "token", "key", "auth" or "secret" (in any letter case, Authorization
// too) replaced by "***"; control bytes shown as "?". Safe to print for any
// text, usable or not.
std::string ShownNotifyUrl(std::string_view url);

}  // namespace trawlfeed

#endif  // TRAWLFEED_NOTIFY_NOTIFY_URL_H_
