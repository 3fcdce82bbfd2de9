// The title of an RSS 2.0 item or an Atom entry as the report keeps it: the
// report is HTML, so a title is kept as HTML text that a browser shows as a
// feed reader shows the title. A title written as plain text is kept as
// written (its entities are also HTML's); a title that is HTML once its
// XML escaping is undone (an Atom title of type "html", an RSS 2.0 title
// that holds escaped markup) is decoded once and keeps only its text.
#ifndef TRAWLFEED_FEED_TITLE_TEXT_H_
#define TRAWLFEED_FEED_TITLE_TEXT_H_

#include <string>
#include <string_view>

namespace trawlfeed {

// How a feed declares what its title holds.
enum class TitleKind {
  kText,   // plain text (an Atom title of type "text" or none)
  kGuess,  // plain text or HTML, as it looks (RSS 2.0)
  kHtml,   // escaped HTML (an Atom title of type "html")
  kXhtml,  // XHTML markup as the element's content (type "xhtml")
};

// The kind an Atom title's type attribute names: "html" or "text/html",
// "xhtml" or "application/xhtml+xml"; kText for anything else.
TitleKind AtomTitleKind(std::string_view attributes);

// Sets `title` to the title whose raw element text (blanks, CDATA and
// entities as written) is `field_text`, cut at `max_bytes`:
//   - the MarkupText of `field_text` as it stands, unless it holds markup;
//   - when it does, the text of that markup: the MarkupText with its XML
//     escaping undone once (nothing undone inside CDATA, nor for kXhtml),
//     then its tags (up to their ">"; with none, the rest is text) and
//     comments dropped, and the content of script and style elements;
//     blanks trimmed at both ends; HTML entities as written.
// It holds markup, once its XML escaping is undone, when it holds
//   - kText: never;
//   - kHtml: a tag ("<" followed by a letter, "/", "!" or "?") or an entity
//     reference ("&", an optional "#", word bytes, then ";"; word bytes are
//     letters, digits, "_" and the bytes above 127);
//   - kXhtml: a tag (before any escaping is undone);
//   - kGuess: an end tag ("</", word bytes, then ">") or an entity
//     reference, while every tag name ("<" or "</" and the word bytes after
//     it) is an element of HTML's text markup (b, i,
//     p, br, span, div and the like; not script or style) in any case, and
//     every named reference is one of HTML 4's.
void AssignTitle(std::string_view field_text, TitleKind kind, size_t max_bytes,
                 std::string& title);

// `text` with XML's five named references and its numeric ones replaced by
// what they stand for, once; any other "&" stays as written.
std::string XmlTextOf(std::string_view text);

}  // namespace trawlfeed

#endif  // TRAWLFEED_FEED_TITLE_TEXT_H_
