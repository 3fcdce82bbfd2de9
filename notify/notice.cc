#include "notify/notice.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "base/text.h"
#include "base/utf8.h"
#include "base/web_link.h"
#include "report/readable_text.h"
#include "report/report_entry.h"

namespace trawlfeed {
namespace {

std::string Plural(size_t count, std::string_view one, std::string_view many) {
  return CountText(static_cast<int64_t>(count)) + " " + std::string(count == 1 ? one : many);
}

// `text` as UTF-8 on one line: ill-formed parts become U+FFFD, line ends
// and other control bytes blanks.
std::string OneLine(std::string_view text) {
  std::string line;
  AppendUtf8(text, TextEncoding::kUtf8, line);
  for (char& c : line) {
    if (IsAsciiControl(c)) c = ' ';
  }
  return line;
}

// The three lines of one listing in a message.
std::string ListingLines(const Listing& listing) {
  std::string lines = OneLine(listing.title);
  std::string details;
  for (std::string_view field :
       {std::string_view(listing.price), std::string_view(listing.place)}) {
    if (field.empty()) continue;
    details += details.empty() ? "" : ", ";
    details += OneLine(field);
  }
  if (!details.empty()) lines += ", " + details;
  lines += "\n" + OneLine(listing.search.city) + ": " + OneLine(listing.search.line->query) + " (" +
           OneLine(listing.search.line->category) + ")";
  if (!listing.link.empty()) lines += "\n" + OneLine(listing.link);
  return lines;
}

std::string MoreLine(size_t more, std::string_view report) {
  return "and " + CountText(static_cast<int64_t>(more)) + " more in " + std::string(report);
}

// The longest start of `text` of at most `bytes` bytes that ends at a
// character's boundary.
std::string_view CutAtCharacter(std::string_view text, size_t bytes) {
  if (text.size() <= bytes) return text;
  while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80) --bytes;
  return text.substr(0, bytes);
}

}  // namespace

std::string NoticeTitle(const Notice& notice) {
  std::string title = Plural(notice.listings.size(), "new listing", "new listings");
  if (notice.failed_searches > 0) {
    title += ", " + Plural(static_cast<size_t>(notice.failed_searches), "search", "searches") +
             " failed";
  }
  return title;
}

std::string FailuresText(const Notice& notice) {
  if (notice.failed_searches <= 0) return std::string();
  std::string text = Plural(static_cast<size_t>(notice.failed_searches), "search", "searches") +
                     (notice.failures.empty() ? " failed." : " failed:");
  const size_t shown = std::min(notice.failures.size(), kFailuresShown);
  for (size_t i = 0; i < shown; ++i) text += "\n" + OneLine(notice.failures[i]);
  if (shown < notice.failures.size()) {
    text += "\nand " + CountText(static_cast<int64_t>(notice.failures.size() - shown)) + " more";
  }
  if (!notice.stopped.empty()) text += "\n" + OneLine(notice.stopped);
  return text;
}

std::string NoticeMessage(const Notice& notice, size_t max_bytes) {
  const size_t total = notice.listings.size();
  if (total == 0) {
    // A run that found nothing left the report as it was, if there is one.
    std::string message = "No new listings; " + FailuresText(notice);
    if (!notice.report.empty()) {
      message += "\nThe listings found before are in " + notice.report + ".";
    }
    return std::string(CutAtCharacter(message, max_bytes));
  }
  std::string message;
  size_t shown = 0;
  for (; shown < total && shown < kListingsShown; ++shown) {
    const std::string block = (shown == 0 ? "" : "\n\n") + ListingLines(notice.listings[shown]);
    const size_t left = total - shown - 1;
    const size_t tail = left == 0 ? 0 : 2 + MoreLine(left, notice.report).size();
    if (message.size() + block.size() + tail > max_bytes) {
      if (shown > 0) break;
      // One listing is always named, cut to what fits.
      const size_t room = max_bytes > tail ? max_bytes - tail : 0;
      message = std::string(CutAtCharacter(block, room));
      ++shown;
      break;
    }
    message += block;
  }
  if (shown < total) {
    const std::string more = MoreLine(total - shown, notice.report);
    if (message.size() + 2 + more.size() <= max_bytes) message += "\n\n" + more;
  }
  const std::string failures = FailuresText(notice);
  if (!failures.empty() && message.size() + 2 + failures.size() <= max_bytes) {
    message += "\n\n" + failures;
  }
  return message;
}

std::string JsonString(std::string_view text) {
  std::string utf8;
  AppendUtf8(text, TextEncoding::kUtf8, utf8);
  std::string out = "\"";
  for (char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (byte < 0x20) {
          out += "\\u00";
          out += kLowerHexDigits[byte >> 4];
          out += kLowerHexDigits[byte & 15];
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

namespace {

// Apprise's JSON body of `notice`, whose title and whole message are
// `title` and `message`.
std::string JsonOf(const Notice& notice, std::string_view title, std::string_view message) {
  std::string json = "{\"version\": \"1.0\", \"title\": " + JsonString(title) +
                     ", \"message\": " + JsonString(message) + ", \"type\": \"" +
                     (notice.failed_searches > 0 ? "warning" : "info") + "\", \"listings\": [";
  bool first = true;
  for (const Listing& listing : notice.listings) {
    json += first ? "" : ", ";
    first = false;
    json += "{\"title\": " + JsonString(listing.title) + ", \"link\": " + JsonString(listing.link) +
            ", \"date\": " + JsonString(listing.date) +
            ", \"price\": " + JsonString(listing.price) +
            ", \"place\": " + JsonString(listing.place) +
            ", \"city\": " + JsonString(listing.search.city) +
            ", \"query\": " + JsonString(listing.search.line->query) +
            ", \"category\": " + JsonString(listing.search.line->category) + "}";
  }
  json += "]}";
  return json;
}

// The HTML part of a mail of `notice`, whose title and whole message are
// `title` and `message`.
std::string HtmlOf(const Notice& notice, std::string_view title, std::string_view message) {
  std::string html = "<!DOCTYPE html>\n<html><head>" + std::string(kCharsetLine) +
                     "</head><body>\n<h3>" + std::string(title) + "</h3>\n<ul>\n";
  for (const Listing& listing : notice.listings) {
    // The report's markup escapes all but "&" of plain text.
    std::string entry =
        OneLine(ComposeEntry(AmpersandsEscaped(listing.date), AmpersandsEscaped(listing.link),
                             AmpersandsEscaped(listing.title)));
    AppendEntryFields(
        {AmpersandsEscaped(listing.price), AmpersandsEscaped(listing.place),
         AmpersandsEscaped(listing.search.city), AmpersandsEscaped(listing.search.line->query),
         AmpersandsEscaped(listing.search.line->category)},
        entry);
    html += "<li>" + OneLine(entry) + "</li>\n";
  }
  html += "</ul>\n";
  // The failures' words hold the searches' and the servers' text: escaped.
  const std::string failures =
      notice.listings.empty() ? std::string(message) : FailuresText(notice);
  if (!failures.empty()) {
    html += "<p>";
    std::string_view rest = failures;
    for (size_t end = rest.find('\n'); end != std::string_view::npos; end = rest.find('\n')) {
      AppendEscapedText(rest.substr(0, end), html);
      html += "<br>\n";
      rest.remove_prefix(end + 1);
    }
    AppendEscapedText(rest, html);
    html += "</p>\n";
  }
  html += "</body></html>\n";
  return html;
}

}  // namespace

NoticeTexts ComposeNotice(const Notice& notice) {
  NoticeTexts texts;
  texts.title = NoticeTitle(notice);
  texts.message = NoticeMessage(notice);
  texts.json = JsonOf(notice, texts.title, texts.message);
  texts.html = HtmlOf(notice, texts.title, texts.message);
  texts.ntfy_fields = ", \"title\": " + JsonString(texts.title) +
                      ", \"message\": " + JsonString(NoticeMessage(notice, kNtfyMessageBytes));
  if (notice.listings.size() == 1 && IsWebLink(notice.listings[0].link)) {
    texts.ntfy_fields += ", \"click\": " + JsonString(notice.listings[0].link);
  }
  texts.ntfy_fields += "}";
  return texts;
}

}  // namespace trawlfeed
