// Titles are short and most hold neither "&" nor "<": those are kept as
// they are at the cost of one search; only the others are decoded.
#include "feed/title_text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/text.h"
#include "base/utf8.h"
#include "feed/markup_items.h"

namespace trawlfeed {
namespace {

// Each find in this file returns this value when there is no match, and every loop below stops on
// it.
constexpr size_t kNone = std::string_view::npos;

// The elements that may stand in a title that looks like HTML, in order.
constexpr std::string_view kTextElements[] = {
    "a", "abbr", "acronym", "address", "area", "article", "aside", "audio", "b", "big",
    "blockquote", "br", "button", "canvas", "caption", "center", "cite", "code", "col", "colgroup",
    "command", "datagrid", "datalist", "dd", "del", "details", "dfn", "dialog", "dir", "div", "dl",
    "dt", "em", "event-source", "fieldset", "figcaption", "figure", "font", "footer", "form", "h1",
    "h2", "h3", "h4", "h5", "h6", "header", "hr", "i", "img", "input", "ins", "kbd", "keygen",
    "label", "legend", "li", "m", "map", "menu", "meter", "multicol", "nav", "nextid", "noscript",
    "ol", "optgroup", "option", "output", "p", "pre", "progress", "q", "s", "samp", "section",
    "select", "small", "sound", "source", "spacer", "span", "strike", "strong", "sub", "sup",
    "table", "tbody", "td", "textarea", "tfoot", "th", "thead", "time", "tr", "tt", "u", "ul",
    "var", "video",
};

// HTML 4's named references, in order.
constexpr std::string_view kEntityNames[] = {
    "AElig", "Aacute", "Acirc", "Agrave", "Alpha", "Aring", "Atilde", "Auml", "Beta", "Ccedil",
    "Chi", "Dagger", "Delta", "ETH", "Eacute", "Ecirc", "Egrave", "Epsilon", "Eta", "Euml", "Gamma",
    "Iacute", "Icirc", "Igrave", "Iota", "Iuml", "Kappa", "Lambda", "Mu", "Ntilde", "Nu", "OElig",
    "Oacute", "Ocirc", "Ograve", "Omega", "Omicron", "Oslash", "Otilde", "Ouml", "Phi", "Pi",
    "Prime", "Psi", "Rho", "Scaron", "Sigma", "THORN", "Tau", "Theta", "Uacute", "Ucirc", "Ugrave",
    "Upsilon", "Uuml", "Xi", "Yacute", "Yuml", "Zeta", "aacute", "acirc", "acute", "aelig",
    "agrave", "alefsym", "alpha", "amp", "and", "ang", "aring", "asymp", "atilde", "auml", "bdquo",
    "beta", "brvbar", "bull", "cap", "ccedil", "cedil", "cent", "chi", "circ", "clubs", "cong",
    "copy", "crarr", "cup", "curren", "dArr", "dagger", "darr", "deg", "delta", "diams", "divide",
    "eacute", "ecirc", "egrave", "empty", "emsp", "ensp", "epsilon", "equiv", "eta", "eth", "euml",
    "euro", "exist", "fnof", "forall", "frac12", "frac14", "frac34", "frasl", "gamma", "ge", "gt",
    "hArr", "harr", "hearts", "hellip", "iacute", "icirc", "iexcl", "igrave", "image", "infin",
    "int", "iota", "iquest", "isin", "iuml", "kappa", "lArr", "lambda", "lang", "laquo", "larr",
    "lceil", "ldquo", "le", "lfloor", "lowast", "loz", "lrm", "lsaquo", "lsquo", "lt", "macr",
    "mdash", "micro", "middot", "minus", "mu", "nabla", "nbsp", "ndash", "ne", "ni", "not", "notin",
    "nsub", "ntilde", "nu", "oacute", "ocirc", "oelig", "ograve", "oline", "omega", "omicron",
    "oplus", "or", "ordf", "ordm", "oslash", "otilde", "otimes", "ouml", "para", "part", "permil",
    "perp", "phi", "pi", "piv", "plusmn", "pound", "prime", "prod", "prop", "psi", "quot", "rArr",
    "radic", "rang", "raquo", "rarr", "rceil", "rdquo", "real", "reg", "rfloor", "rho", "rlm",
    "rsaquo", "rsquo", "sbquo", "scaron", "sdot", "sect", "shy", "sigma", "sigmaf", "sim", "spades",
    "sub", "sube", "sum", "sup", "sup1", "sup2", "sup3", "supe", "szlig", "tau", "there4", "theta",
    "thetasym", "thinsp", "thorn", "tilde", "times", "trade", "uArr", "uacute", "uarr", "ucirc",
    "ugrave", "uml", "upsih", "upsilon", "uuml", "weierp", "xi", "yacute", "yen", "yuml", "zeta",
    "zwj", "zwnj",
};

// Letters beyond ASCII count as letters: their UTF-8 bytes are all above 127.
bool IsWordByte(char c) {
  return IsAsciiLetterOrDigit(c) || c == '_' || static_cast<unsigned char>(c) > 127;
}

// The end of the run of word bytes at `at`.
size_t WordEnd(std::string_view text, size_t at) {
  while (at < text.size() && IsWordByte(text[at])) ++at;
  // Returns `at` unchanged when no word byte stands there, including when `at` equals the size.
  // Callers compare the result with the start to tell that a name is empty.
  return at;
}

// True when a tag starts at the "<" at `at`.
bool StartsTag(std::string_view text, size_t at) {
  // A "<" as the last byte starts nothing. This test also keeps text[at + 1] in range.
  if (at + 1 >= text.size()) return false;
  const char next = text[at + 1];
  // After "</" a letter must follow. For example, "a </b" starts a tag, but "a </ b" and "a </1"
  // are text.
  if (IsAsciiLetter(next) || next == '!' || next == '?') return true;
  return next == '/' && at + 2 < text.size() && IsAsciiLetter(text[at + 2]);
}

// True when an entity reference starts at the "&" at `at`.
bool StartsReference(std::string_view text, size_t at) {
  // The "#" is skipped before the name is measured. So "&#x3C;" has the name "x3C" and passes,
  // while "&#;" has an empty name and fails.
  size_t name = at + 1;
  if (name < text.size() && text[name] == '#') ++name;
  const size_t end = WordEnd(text, name);
  // The ";" must come right after the word bytes. "&amp;" passes (name 1..4, ";" at 4); "&amp" at
  // the end and "&a b;" fail.
  return end > name && end < text.size() && text[end] == ';';
}

bool HoldsTag(std::string_view text) {
  // Every "<" is tested in turn, and the first one that starts a tag decides.
  for (size_t at = text.find('<'); at != kNone; at = text.find('<', at + 1)) {
    if (StartsTag(text, at)) return true;
  }
  return false;
}

bool HoldsTagOrReference(std::string_view text) {
  // Tags are looked for first; references decide only when no tag is found.
  if (HoldsTag(text)) return true;
  for (size_t at = text.find('&'); at != kNone; at = text.find('&', at + 1)) {
    if (StartsReference(text, at)) return true;
  }
  return false;
}

bool IsTextElement(std::string_view name) {
  if (name.size() > 12) return false;  // longer than every such name
  // The table holds lower-case names in byte order, so binary_search needs the name lowered and
  // the table kept sorted.
  const std::string lower = AsciiLowerText(name);
  return std::binary_search(std::begin(kTextElements), std::end(kTextElements),
                            std::string_view(lower));
}

// The RSS 2.0 rule: see the header.
bool LooksLikeHtml(std::string_view text) {
  bool qualifies = false;
  // Any tag whose name is not a text element ends the guess at once. A "<" followed by no word
  // byte, as in "a < b", is skipped. Digits are word bytes, so "<3" names "3" and rules out HTML.
  for (size_t at = text.find('<'); at != kNone; at = text.find('<', at + 1)) {
    const bool end_tag = at + 1 < text.size() && text[at + 1] == '/';
    const size_t name = at + (end_tag ? 2 : 1);
    const size_t name_end = WordEnd(text, name);
    if (name_end == name) continue;
    if (!IsTextElement(text.substr(name, name_end - name))) return false;
    // Only an end tag whose ">" comes right after its name makes the title qualify. "<b>" alone
    // does not, and neither does "</b >", though both names are checked.
    if (end_tag && name_end < text.size() && text[name_end] == '>') qualifies = true;
  }
  for (size_t at = text.find('&'); at != kNone; at = text.find('&', at + 1)) {
    if (!StartsReference(text, at)) continue;
    qualifies = true;
    // Numeric references qualify without a check of their value. text[at + 1] is in range because
    // StartsReference found a name and a ";" after it.
    if (text[at + 1] == '#') continue;
    const std::string_view name = text.substr(at + 1, WordEnd(text, at + 1) - at - 1);
    // The lookup is case-sensitive, and the table is in byte order, with capitals first. So
    // "&Eacute;" is found, while "&AMP;" is not and rules out HTML.
    if (!std::binary_search(std::begin(kEntityNames), std::end(kEntityNames), name)) return false;
  }
  return qualifies;
}

// The character a numeric reference's digits ("60", "x3C") name; 0 for
// digits that name none (or no character XML allows).
uint32_t NumericReference(std::string_view digits) {
  const bool hex = !digits.empty() && (digits[0] == 'x' || digits[0] == 'X');
  if (hex) digits.remove_prefix(1);
  // At most 8 digits keep `code` within uint32_t: 0xFFFFFFFF and 99999999 both fit. An empty digit
  // string, as in "&#x;", names nothing.
  if (digits.empty() || digits.size() > 8) return 0;
  uint32_t code = 0;
  for (char c : digits) {
    const int value = hex ? HexValue(c) : IsAsciiDigit(c) ? c - '0' : -1;
    if (value < 0) return 0;
    // For example, "x3C" is read as hex 3, then 3 * 16 + 12 = 60, the code of "<".
    code = code * (hex ? 16 : 10) + static_cast<uint32_t>(value);
  }
  if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  // Code 0 also lands here, so "&#0;" returns 0 and is kept as written by XmlUnescaped.
  if (code < 0x20 && code != '\t' && code != '\n' && code != '\r') return 0;
  return code;
}

// `text` with XML's five named references and its numeric ones replaced by
// what they stand for; any other "&" stays as written.
std::string XmlUnescaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t at = 0;
  while (at < text.size()) {
    const size_t amp = text.find('&', at);
    out.append(text.substr(at, (amp == kNone ? text.size() : amp) - at));
    if (amp == kNone) break;
    // `at` moves past the "&" before the test, so an "&" that starts no reference is copied alone
    // and the search resumes after it.
    at = amp + 1;
    if (!StartsReference(text, amp)) {
      out += '&';
      continue;
    }
    // StartsReference has proved a ";" right after the name. Name bytes are never ";", so this
    // find lands on that same ";".
    const size_t semicolon = text.find(';', amp);
    const std::string_view name = text.substr(amp + 1, semicolon - amp - 1);
    char named = 0;
    if (name == "lt") named = '<';
    if (name == "gt") named = '>';
    if (name == "amp") named = '&';
    if (name == "quot") named = '"';
    if (name == "apos") named = '\'';
    // `name` holds at least one word byte, so name[0] exists.
    const uint32_t code = name[0] == '#' ? NumericReference(name.substr(1)) : 0;
    if (named != 0) {
      out += named;
    } else if (code != 0) {
      AppendCodePoint(code, out);
    } else {
      // A reference that is neither XML's nor a valid number, such as "&eacute;" or "&#0;", is
      // copied whole. This leaves HTML entities for the browser.
      out.append(text.substr(amp, semicolon + 1 - amp));
    }
    // The output is never scanned again, so escaping is undone once. "&amp;lt;" becomes "&lt;",
    // not "<".
    at = semicolon + 1;
  }
  return out;
}

// True when `text` at `at` starts "</" and `lower_name` in any case.
bool StartsEndTag(std::string_view text, size_t at, std::string_view lower_name) {
  // The length test comes first, so the indexing below stays inside `text`. Callers pass the
  // offset of a "<", so `at` is below the size.
  if (text.size() - at < lower_name.size() + 2 || text[at + 1] != '/') return false;
  for (size_t i = 0; i < lower_name.size(); ++i) {
    if (AsciiLower(text[at + 2 + i]) != lower_name[i]) return false;
  }
  return true;
}

// Appends the text of the HTML `html`: tags to their ">" and comments to
// their "-->" dropped, and the content of script and style elements. A
// "<" with no ">" after it starts no tag.
void AppendHtmlText(std::string_view html, std::string& out) {
  size_t at = 0;
  while (at < html.size()) {
    const size_t open = html.find('<', at);
    out.append(html.substr(at, (open == kNone ? html.size() : open) - at));
    if (open == kNone) break;
    // A "<" that starts no tag is kept as text. For example, "a < b" stays "a < b".
    if (!StartsTag(html, open)) {
      out += '<';
      at = open + 1;
      continue;
    }
    // Comments are checked before the ">" search because they end at "-->", not at their first
    // ">". A comment that never ends drops the rest.
    if (html.substr(open, 4) == "<!--") {
      const size_t close = html.find("-->", open + 4);
      at = close == kNone ? html.size() : close + 3;
      continue;
    }
    const size_t close = html.find('>', open);
    if (close == kNone) {  // a tag that never ends is text, as feed readers show it
      out.append(html.substr(open));
      break;
    }
    at = close + 1;
    size_t name_end = open + 1;
    while (name_end < html.size() && IsAsciiLetter(html[name_end])) ++name_end;
    const std::string name = AsciiLowerText(html.substr(open + 1, name_end - open - 1));
    if (name != "script" && name != "style") continue;
    // This jumps to the "<" of the matching end tag, which the next turn of the loop drops as a
    // tag. With no end tag, the rest is dropped, so "<script>x</script>y <style>" keeps "y ".
    size_t end = html.find('<', at);
    while (end != kNone && !StartsEndTag(html, end, name)) end = html.find('<', end + 1);
    at = end == kNone ? html.size() : end;
  }
}

}  // namespace

TitleKind AtomTitleKind(std::string_view attributes) {
  // A missing attribute reads as "", which gives kText. The comparisons are exact and
  // case-sensitive once blanks are trimmed.
  const std::string_view type = TrimBlanksAndLineEnds(MarkupAttribute(attributes, "type").value_or(""));
  if (type == "html" || type == "text/html") return TitleKind::kHtml;
  if (type == "xhtml" || type == "application/xhtml+xml") return TitleKind::kXhtml;
  return TitleKind::kText;
}

void AssignTitle(std::string_view field_text, TitleKind kind, size_t max_bytes,
                 std::string& title) {
  const std::string_view raw = MarkupText(field_text);
  // This is the common path, costing one search. The title keeps its bytes, cut to at most
  // `max_bytes`.
  if (kind == TitleKind::kText || raw.find_first_of("&<") == kNone) {
    title.assign(raw.substr(0, max_bytes));
    return;
  }
  // Text inside CDATA is already free of XML escaping, so undoing it there would decode twice.
  const bool cdata = TrimBlanksAndLineEnds(field_text).substr(0, kCdataOpen.size()) == kCdataOpen;
  std::string decoded;
  std::string_view html = raw;
  // kXhtml content is markup as written, not escaped markup, so it is read as it stands.
  if (kind != TitleKind::kXhtml && !cdata) {
    decoded = XmlUnescaped(raw);
    html = decoded;
  }
  // For example, a kGuess title "&lt;b&gt;Bike&lt;/b&gt;" is decoded to "<b>Bike</b>". Its "</b>"
  // qualifies and "b" is a text element, so its text "Bike" is kept.
  const bool markup = kind == TitleKind::kXhtml   ? HoldsTag(html)
                      : kind == TitleKind::kHtml ? HoldsTagOrReference(html)
                                                 : LooksLikeHtml(html);
  if (!markup) {
    // Without markup, the raw text is kept, not the decoded one. So "Fixie &amp; lock" keeps its
    // entity for the browser.
    title.assign(raw.substr(0, max_bytes));
    return;
  }
  std::string text;
  AppendHtmlText(html, text);
  // Trimming comes before the cut, so leading blanks never use up `max_bytes`.
  title.assign(TrimBlanksAndLineEnds(text).substr(0, max_bytes));
}

// XmlUnescaped is exposed unchanged, with the same single pass.
std::string XmlTextOf(std::string_view text) { return XmlUnescaped(text); }

}  // namespace trawlfeed
