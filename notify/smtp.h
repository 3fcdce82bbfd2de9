// Mail over SMTP for the mailto and mailtos addresses: the message composed
// (a plain text part and an HTML part, both UTF-8) and one delivery
// dialogue with the server (EHLO, STARTTLS, AUTH PLAIN or LOGIN, MAIL,
// RCPT, DATA).
#ifndef TRAWLFEED_NOTIFY_SMTP_H_
#define TRAWLFEED_NOTIFY_SMTP_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/sys/tcp.h"
#include "notify/notice.h"
#include "notify/notify_url.h"
#include "notify/send_result.h"

namespace trawlfeed {

struct TrustAnchors;

// A mail's Date header value for the moment `utc_seconds` after 1970 (UTC):
// "Mon, 14 Dec 2026 18:22:04 +0000".
std::string MailDate(int64_t utc_seconds);

// The whole mail for the notice of `notice` from and to the addresses of
// `address`, its lines ended by CR LF: Date, From, To, Cc (when there are
// cc addresses; the bcc addresses are in no header), Subject (the notice's
// title as an encoded word), Message-ID (`unique`, which must be letters
// and digits, at the sender's domain), then a multipart/alternative body of
// the message as text and the HTML part, each in Base64.
std::string ComposeMail(const NotifyAddress& address, const NoticeTexts& notice,
                        int64_t utc_seconds, std::string_view unique);

// Delivers `mail` to the server of `address` (mail: host, port, security,
// login and password, from, and every address of to, cc and bcc as a
// recipient). Waits end at the time limit, at `deadline` and when
// `interrupt` says stop. Over STARTTLS or TLS the server's certificate is
// verified for the server's name, with `trust`. A password is sent only
// with AUTH. Replies may end their lines in CR LF or a bare LF. A refused
// step gives its kind (kLoginRefused, ...) and the reply's code; one that
// got no reply gives kNoAnswer. Once the mail's final "." is sent, a
// connection that ends without the server's answer is the final failure
// kLostAfterMail: the mail is never sent twice. `final` tells whether a
// second attempt would meet the failure again.
SendResult SendMail(const NotifyAddress& address, std::string_view mail, const TrustAnchors* trust,
                    int timeout_ms, TcpDeadline deadline, const TcpInterruptCheck& interrupt);

}  // namespace trawlfeed

#endif  // TRAWLFEED_NOTIFY_SMTP_H_
