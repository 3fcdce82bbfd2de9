// The files of the working folder as a run uses them: text files read line
// by line, and files saved whole in one step. The program uses
// SystemWorkFolder; tests use one that keeps the files in memory and can
// make any read or save fail (testing/scripted_folder.h).
#ifndef TRAWLFEED_BASE_WORK_FOLDER_H_
#define TRAWLFEED_BASE_WORK_FOLDER_H_

#include <functional>
#include <string_view>

namespace trawlfeed {

// How the read of a text file ended.
enum class TextRead {
  // Every line was given.
  kWhole,
  // Every line before a byte 26 was given, and the file holds more bytes
  // behind that byte, which no line gives.
  kDataAfterEndMark,
  // No file of that name that counts (see HiddenFiles); no line was
  // given.
  kMissing,
  // The file exists but could not be opened; no line was given.
  kUnreadable,
  // Reading failed after the lines given so far, perhaps none.
  kFailedPartWay,
};

// Whether a file with the hidden or system attribute (Windows) is read.
enum class HiddenFiles {
  kAbsent,  // it counts as absent, as a folder of that name does
  kRead,    // it is read like any other file
};

class WorkFolder {
 public:
  virtual ~WorkFolder() = default;

  // Reads the text file `name` and calls `line` with each of its lines in
  // order, without its end, by the rules of text files (base/text_file.h):
  // a CR, an LF, or a CR with the LF right after it ends a line, and a byte
  // 26 ends the data.
  virtual TextRead ReadLines(std::string_view name, HiddenFiles hidden,
                             const std::function<void(std::string_view)>& line) = 0;

  // Replaces the file `name` with one holding exactly `bytes`, in one step.
  // True only when the new file is in place; on false the old file is as it
  // was.
  virtual bool SaveWhole(std::string_view name, std::string_view bytes) = 0;
};

// The working folder of the process. Reads go through FileExists (or
// FileExistsAnyAttributes) and TextFile; saves through WriteFileAtomically
// (base/file_replace.h).
class SystemWorkFolder final : public WorkFolder {
 public:
  TextRead ReadLines(std::string_view name, HiddenFiles hidden,
                     const std::function<void(std::string_view)>& line) override;
  bool SaveWhole(std::string_view name, std::string_view bytes) override;
};

}  // namespace trawlfeed

#endif  // TRAWLFEED_BASE_WORK_FOLDER_H_
