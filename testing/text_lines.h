// The lines of a text file's bytes, by the reading rules of text files, in
// the plainest form: what the in-memory working folder of the tests gives,
// and what the fuzz targets compare the block reader with.
#ifndef TRAWLFEED_TESTING_TEXT_LINES_H_
#define TRAWLFEED_TESTING_TEXT_LINES_H_

#include <string>
#include <string_view>
#include <vector>

namespace trawlfeed {

// The lines of `data`, each without its end: a byte 26 ends the data; a CR
// ends a line and takes one LF right after it along; an LF alone ends a
// line too; every other byte, NUL included, is text; a last line without
// its end counts.
std::vector<std::string> ReferenceLines(std::string_view data);

}  // namespace trawlfeed

#endif  // TRAWLFEED_TESTING_TEXT_LINES_H_
