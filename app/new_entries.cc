#include "app/new_entries.h"

#include "report/history_reader.h"

namespace trawlfeed {
namespace {

// Appends `text` with the bytes that could break the report's markup or
// its one-line-per-entry layout replaced by references. `quote` also
// replaces '"', for the inside of an attribute.
void AppendEscaped(std::string& out, std::string_view text, bool quote) {
  for (char c : text) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '\r': out += "&#13;"; break;
      case '\n': out += "&#10;"; break;
      case '\x1a': out += "&#26;"; break;
      case '"':
        if (quote) {
          out += "&quot;";
          break;
        }
        [[fallthrough]];
      default: out += c;
    }
  }
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// Only plain web addresses may become links: anything else (script and data
// addresses in any disguise, relative links) could run in the report.
bool IsWebLink(std::string_view link) {
  return StartsWithNoCase(link, "http://") || StartsWithNoCase(link, "https://");
}

}  // namespace

std::string ComposeEntry(const FeedBatch& batch, int i) {
  const std::string& date = batch.dates[i];
  const std::string& link = batch.links[i];
  const std::string& title = batch.titles[i];
  std::string entry;
  entry.reserve(date.size() + link.size() + title.size() + 20);
  AppendEscaped(entry, date, false);
  entry += " <a href=\"";
  if (IsWebLink(link)) {
    AppendEscaped(entry, link, true);
  } else {
    entry += '#';
  }
  entry += "\">";
  AppendEscaped(entry, title, false);
  entry += "</a>";
  return entry;
}

NewEntryDetector::NewEntryDetector(const std::vector<std::string>& history) {
  known_.reserve(history.size() * 2 + 1024);
  for (const std::string& entry : history) known_.insert(entry);
}

int NewEntryDetector::CollectNewEntries(const FeedBatch& batch, int n) {
  int known = 0;
  for (int i = 0; i < n; ++i) {
    std::string entry = ComposeEntry(batch, i);
    if (known_.find(std::string_view(entry)) != known_.end()) {
      ++known;
      continue;
    }
    found_.push_back(entry);
    known_.insert(found_.back());
    entry += kNewMark;
    new_entries_.push_back(std::move(entry));
  }
  return known;
}

}  // namespace trawlfeed
