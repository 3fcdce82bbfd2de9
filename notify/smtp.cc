/*
 * Builds a mail and delivers it in one SMTP dialogue. MailConnection holds the socket, first as
 * plain TCP and then as TLS once started. It keeps received bytes in pending_, and Read assembles
 * whole replies from them. SendMail runs the steps in a fixed order: connect, the greeting, EHLO,
 * an optional STARTTLS with a second EHLO, AUTH, MAIL FROM, one RCPT per address, DATA and QUIT.
 * Every failure after the connection is made passes through one lambda, which closes the
 * connection and turns an interrupted stream into kInterrupted.
 */
#include "notify/smtp.h"

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/base64.h"
#include "base/sys/tls.h"
#include "base/text.h"
#include "http/authority.h"
#include "http/http_fetch.h"

namespace trawlfeed {
namespace {

// The longest reply the dialogue reads; a server that sends more is broken.
constexpr size_t kMaxReplyBytes = 64 << 10;

// The cast is needed because char may be signed; any byte of 0x80 or more makes the text
// non-ASCII.
bool IsAscii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// A header's display name: a quoted string, or an encoded word when it is
// not ASCII.
std::string DisplayName(std::string_view name) {
  // A non-ASCII name is Base64-encoded whole into an encoded word, so it needs no quoting.
  if (!IsAscii(name)) return "=?UTF-8?B?" + Base64(name) + "?=";
  std::string quoted = "\"";
  for (char c : name) {
    // Escaping keeps a quote inside the name from ending the quoted string: a"b becomes "a\"b".
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

// `text` with LF line ends turned into CR LF.
std::string CrLf(std::string_view text) {
  std::string out;
  for (char c : text) {
    // Each LF gets a CR before it: "a\nb" becomes "a\r\nb".
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// One SMTP reply: its code and the text of its lines.
struct Reply {
  int code = 0;  // 0: none came (the connection broke or a wait ran out)
  std::string text;
};

// The connection of the dialogue: plain TCP, then TLS once it is started.
class MailConnection {
 public:
  explicit MailConnection(TcpConnection tcp) : tcp_(std::move(tcp)) {}

  bool Send(std::string_view text) {
    // After StartTls the TCP connection has been moved into tls_, so all bytes go through TLS.
    return tls_.is_open() ? TlsSend(tls_, text) : TcpSend(tcp_, text);
  }

  // The next whole reply: lines "CODE-text" until one "CODE text", each
  // ended by CR LF or, as some servers send them, a bare LF.
  Reply Read() {
    Reply reply;
    while (true) {
      // pending_ keeps any bytes past the last line read, so a reply that arrives in the same
      // piece as the one before it waits for the next Read.
      const size_t end = pending_.find('\n');
      if (end == std::string::npos) {
        // A server that sends more than 65536 bytes with no line end is read no further and gives
        // code 0.
        if (pending_.size() > kMaxReplyBytes) return {};
        std::string piece = tls_.is_open() ? TlsReceive(tls_, 4096) : TcpReceive(tcp_, 4096);
        // An empty piece means the connection ended or a wait ran out; the reply has code 0, which
        // Refused turns into kNoAnswer.
        if (piece.empty()) return {};
        pending_ += piece;
        continue;
      }
      std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // A line too short to hold a three-digit code spoils the whole reply.
      if (line.size() < 3) return {};
      const std::optional<uint64_t> code = DecimalValue(std::string_view(line).substr(0, 3), 3);
      if (!code) return {};
      // Only the text after "CODE-" or "CODE " is kept, one line each. For example, "250-8BITMIME"
      // adds "8BITMIME\n", which Extension scans later.
      reply.text += line.size() > 4 ? line.substr(4) + "\n" : "\n";
      if (reply.text.size() > kMaxReplyBytes) return {};
      // A space after the code, or no text at all, ends the reply, and its code is the one
      // returned; "-" or any other character continues it.
      if (line.size() == 3 || line[3] == ' ') {
        reply.code = static_cast<int>(*code);
        return reply;
      }
    }
  }

  // Starts TLS over the connection; nothing, or why it failed.
  std::optional<FailureKind> StartTls(const std::string& host, const TrustAnchors* trust,
                                      TcpDeadline deadline) {
    // Bytes the server sent before the handshake would be read as plain
    // text by nobody: a server that sends them is not to be trusted.
    if (!pending_.empty()) return FailureKind::kBadAnswer;
    tls_ = TlsOpen(std::move(tcp_), host, trust, deadline);
    if (tls_.is_open()) return std::nullopt;
    // A failed handshake is turned into a FailureKind by TlsFailureKind.
    return TlsFailureKind(TlsOpenFailure(tls_));
  }

  bool interrupted() const { return TcpStreamEnd(tcp_) == StreamEnd::kInterrupted; }

  void Close() {
    if (tls_.is_open()) TlsClose(tls_);
    TcpClose(tcp_);
  }

 private:
  TcpConnection tcp_;
  TlsConnection tls_;
  std::string pending_;
};

// Whether the EHLO reply `ehlo` names the extension `name`, and the rest
// of its line.
std::optional<std::string> Extension(const std::string& ehlo, std::string_view name) {
  // Each reply line is matched case-insensitively and must end at the name or go on with a space
  // or "=", so "AUTHX" does not match "AUTH". "AUTH PLAIN LOGIN" gives " PLAIN LOGIN".
  size_t start = 0;
  while (start < ehlo.size()) {
    size_t end = ehlo.find('\n', start);
    if (end == std::string::npos) end = ehlo.size();
    const std::string_view line = std::string_view(ehlo).substr(start, end - start);
    if (StartsWithIgnoringCase(line, name) &&
        (line.size() == name.size() || line[name.size()] == ' ' || line[name.size()] == '=')) {
      return std::string(line.substr(name.size()));
    }
    start = end + 1;
  }
  return std::nullopt;
}

// Code 0 means no reply came, so it is reported as kNoAnswer with no code; otherwise the step's
// kind carries the code, such as kLoginRefused with 535.
SendResult Refused(FailureKind step, int code, bool final) {
  if (code == 0) return SendResult::Failed(FailureKind::kNoAnswer, final);
  return SendResult::Failed(step, final, code);
}

}  // namespace

std::string MailDate(int64_t utc_seconds) {
  using namespace std::chrono;
  // floor to days gives the right day even for negative seconds. For example, 951782400 gives day
  // 11016 and time 0, so "Tue, 29 Feb 2000 00:00:00 +0000".
  const sys_seconds moment{seconds(utc_seconds)};
  const sys_days day = floor<days>(moment);
  const year_month_day date(day);
  const hh_mm_ss<seconds> time(moment - day);
  // c_encoding counts 0 as Sunday, which matches this table.
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char text[40];
  std::snprintf(text, sizeof text, "%s, %d %s %d %02d:%02d:%02d +0000",
                kDays[weekday(day).c_encoding()], static_cast<int>(unsigned(date.day())),
                kMonths[unsigned(date.month()) - 1], static_cast<int>(date.year()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  return text;
}

std::string ComposeMail(const NotifyAddress& address, const NoticeTexts& notice,
                        int64_t utc_seconds, std::string_view unique) {
  const std::string boundary = "trawlfeed-" + std::string(unique);
  // The domain is what follows the first "@". Without one, npos plus 1 wraps to 0 and the whole
  // address is used.
  const std::string domain = address.from.substr(address.from.find('@') + 1);
  const auto joined = [](const std::vector<std::string>& list) {
    std::string text;
    // The list is joined with ", ", and an empty list gives an empty string.
    for (const std::string& one : list) text += (text.empty() ? "" : ", ") + one;
    return text;
  };
  std::string from = address.from_name.empty()
                         ? address.from
                         : DisplayName(address.from_name) + " <" + address.from + ">";
  std::string mail = "Date: " + MailDate(utc_seconds) + "\r\n";
  mail += "From: " + from + "\r\n";
  mail += "To: " + joined(address.to) + "\r\n";
  if (!address.cc.empty()) mail += "Cc: " + joined(address.cc) + "\r\n";
  // The subject is always an encoded word, even when it is ASCII.
  mail += "Subject: =?UTF-8?B?" + Base64(notice.title) + "?=\r\n";
  mail += "Message-ID: <" + std::string(unique) + "@" + domain + ">\r\n";
  mail += "MIME-Version: 1.0\r\n";
  mail += "Content-Type: multipart/alternative; boundary=\"" + boundary + "\"\r\n\r\n";
  // The plain part comes first: in multipart/alternative the last part, here HTML, is the one
  // readers prefer.
  const std::pair<const char*, std::string> parts[] = {
      {"text/plain", CrLf(notice.message) + "\r\n"},
      {"text/html", CrLf(notice.html)},
  };
  for (const auto& [type, body] : parts) {
    mail += "--" + boundary + "\r\n";
    mail += "Content-Type: " + std::string(type) + "; charset=utf-8\r\n";
    mail += "Content-Transfer-Encoding: base64\r\n\r\n";
    mail += Base64Lines(body);
  }
  mail += "--" + boundary + "--\r\n";
  return mail;
}

SendResult SendMail(const NotifyAddress& address, std::string_view mail, const TrustAnchors* trust,
                    int timeout_ms, TcpDeadline deadline, const TcpInterruptCheck& interrupt) {
  // The name service and TLS take an IPv6 address without its brackets.
  const std::string server = Unbracketed(address.host);
  TcpConnection tcp = TcpOpen(server, address.port, timeout_ms, deadline, interrupt);
  if (!tcp.is_open()) {
    switch (TcpOpenFailureOf(tcp)) {
      case TcpOpenFailure::kUnknownHost:
        return SendResult::Failed(FailureKind::kUnknownHost, false);
      case TcpOpenFailure::kInterrupted: return SendResult::Failed(FailureKind::kInterrupted, true);
      case TcpOpenFailure::kNone:
      case TcpOpenFailure::kNotConnected: break;
    }
    return SendResult::Failed(FailureKind::kCouldNotConnect, false);
  }
  MailConnection connection(std::move(tcp));
  // Every failure after the connection is made ends here.
  const auto fail = [&connection](SendResult result) {
    const bool interrupted = connection.interrupted();
    connection.Close();
    if (interrupted) return SendResult::Failed(FailureKind::kInterrupted, true);
    return result;
  };
  // With kTls the whole dialogue, greeting included, runs over TLS; with kStartTls it is upgraded
  // only after the first EHLO.
  if (address.security == MailSecurity::kTls) {
    if (const std::optional<FailureKind> tls = connection.StartTls(server, trust, deadline)) {
      return fail(SendResult::Failed(*tls, false));
    }
  }
  Reply reply = connection.Read();
  if (reply.code != 220) return fail(Refused(FailureKind::kGreetingRefused, reply.code, false));
  // The results of Send are not checked here: a failed send shows up as the next Read giving code
  // 0.
  connection.Send("EHLO localhost\r\n");
  Reply ehlo = connection.Read();
  if (ehlo.code != 250) return fail(Refused(FailureKind::kEhloRefused, ehlo.code, false));
  if (address.security == MailSecurity::kStartTls) {
    // A server without STARTTLS is a final failure, and the mail is never sent in plain text.
    if (!Extension(ehlo.text, "STARTTLS")) {
      return fail(SendResult::Failed(FailureKind::kNoStartTls, true));
    }
    connection.Send("STARTTLS\r\n");
    reply = connection.Read();
    if (reply.code != 220) return fail(Refused(FailureKind::kStartTlsRefused, reply.code, false));
    if (const std::optional<FailureKind> tls = connection.StartTls(server, trust, deadline)) {
      return fail(SendResult::Failed(*tls, false));
    }
    // EHLO is repeated over TLS, and the AUTH mechanisms are read from this second reply.
    connection.Send("EHLO localhost\r\n");
    ehlo = connection.Read();
    if (ehlo.code != 250) return fail(Refused(FailureKind::kEhloRefused, ehlo.code, false));
  }
  // Without a password, no AUTH step takes place at all.
  if (!address.password.empty()) {
    // The added spaces make a mechanism match only as a whole word: " LOGIN PLAIN " contains "
    // PLAIN ".
    const std::string mechanisms = Extension(ehlo.text, "AUTH").value_or("") + " ";
    if (FindIgnoringCase(mechanisms, " PLAIN ") != std::string::npos) {
      // PLAIN is preferred, and sends NUL, login, NUL, password in one Base64 string.
      connection.Send("AUTH PLAIN " +
                      Base64(std::string(1, '\0') + address.login + '\0' + address.password) +
                      "\r\n");
    } else if (FindIgnoringCase(mechanisms, " LOGIN ") != std::string::npos) {
      connection.Send("AUTH LOGIN\r\n");
      reply = connection.Read();
      if (reply.code != 334) return fail(Refused(FailureKind::kLoginRefused, reply.code, true));
      connection.Send(Base64(address.login) + "\r\n");
      reply = connection.Read();
      if (reply.code != 334) return fail(Refused(FailureKind::kLoginRefused, reply.code, true));
      connection.Send(Base64(address.password) + "\r\n");
    } else {
      return fail(SendResult::Failed(FailureKind::kNoLoginMechanism, true));
    }
    reply = connection.Read();
    if (reply.code != 235) {
      // The final reply counts as final only when one came; code 0 may be tried again.
      return fail(Refused(FailureKind::kLoginRefused, reply.code, reply.code != 0));
    }
  }
  connection.Send("MAIL FROM:<" + address.from + ">\r\n");
  reply = connection.Read();
  if (reply.code != 250) {
    // A 5xx code is final; a 4xx code such as 451 may be tried again.
    return fail(Refused(FailureKind::kSenderRefused, reply.code, reply.code >= 500));
  }
  // Every to, cc and bcc address gets a RCPT TO, and bcc addresses appear nowhere else. A 251
  // reply counts as accepted.
  for (const auto* list : {&address.to, &address.cc, &address.bcc}) {
    for (const std::string& to : *list) {
      connection.Send("RCPT TO:<" + to + ">\r\n");
      reply = connection.Read();
      if (reply.code != 250 && reply.code != 251) {
        return fail(Refused(FailureKind::kRecipientRefused, reply.code, reply.code >= 500));
      }
    }
  }
  connection.Send("DATA\r\n");
  reply = connection.Read();
  if (reply.code != 354) {
    return fail(Refused(FailureKind::kDataRefused, reply.code, reply.code >= 500));
  }
  // A line that starts with "." gets another (the composed mail has none,
  // but the rule is the protocol's).
  std::string data;
  size_t start = 0;
  while (start < mail.size()) {
    size_t end = mail.find("\r\n", start);
    end = end == std::string_view::npos ? mail.size() : end + 2;
    // The mail is split at CR LF, and a line beginning with "." is doubled: ".x" becomes "..x".
    if (mail[start] == '.') data += '.';
    data.append(mail.substr(start, end - start));
    start = end;
  }
  // The data must end with CR LF so that the closing "." stands on a line of its own.
  if (data.size() < 2 || data.compare(data.size() - 2, 2, "\r\n") != 0) data += "\r\n";
  data += ".\r\n";
  // A failed send before the "." has been seen may still be retried.
  if (!connection.Send(data)) return fail(SendResult::Failed(FailureKind::kNoAnswer, false));
  // Once the final "." is out the server may have taken the mail: a second
  // attempt could deliver it twice.
  reply = connection.Read();
  if (reply.code == 0) return fail(SendResult::Failed(FailureKind::kLostAfterMail, true));
  if (reply.code != 250) {
    return fail(Refused(FailureKind::kMessageRefused, reply.code, reply.code >= 500));
  }
  // The reply to QUIT is not checked: the mail was already accepted.
  connection.Send("QUIT\r\n");
  connection.Read();
  connection.Close();
  return {};
}

}  // namespace trawlfeed
