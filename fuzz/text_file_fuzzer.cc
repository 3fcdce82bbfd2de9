// The line reader of text files: the input is written to a file and read
// back with AtEnd and ReadLine; the lines must be those of the plain rules
// (a CR ends a line and takes one LF along, an LF alone ends a line, a
// byte 26 ends the data), wherever the line ends, the CR LF pairs and the byte 26
// fall against the edges of the blocks the reader takes from the file. So
// that they fall anywhere whatever the block size, the input's first two
// bytes give a length of up to 64 KiB, filled with the rest of the input
// over and over, that stands before the rest in the file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/sys/text_file.h"
#include "fuzz/fuzz_support.h"

namespace trawlfeed {
namespace {

constexpr char kFileName[] = "lines.txt";

// The file's bytes for `input`: its first two bytes give the length of a
// lead of copies of the rest, which then follows whole.
std::string FileBytes(std::string_view input) {
  if (input.size() < 2) return std::string(input);
  const size_t lead = static_cast<unsigned char>(input[0]) |
                      static_cast<size_t>(static_cast<unsigned char>(input[1])) << 8;
  input.remove_prefix(2);
  std::string bytes;
  while (!input.empty() && bytes.size() < lead) {
    bytes.append(input.substr(0, lead - bytes.size()));
  }
  bytes.append(input);
  return bytes;
}

void FuzzOne(std::string_view input) {
  const std::string bytes = FileBytes(input);
  const std::string_view data = bytes;
  WriteWholeFile(kFileName, data);
  const std::vector<std::string> want = ReferenceLines(data);

  TextFile file;
  Check(file.OpenForReading(kFileName), "cannot open the file just written");
  std::vector<std::string> lines;
  while (!file.AtEnd()) {
    lines.push_back(file.ReadLine());
    Check(lines.size() <= want.size(), "more lines than the data holds", data);
  }
  Check(lines == want, "the lines read differ from the data's lines", data);
  // At the end, reading on gives nothing and the end stays.
  Check(file.ReadLine().empty() && file.AtEnd(), "a read past the end gave text", data);
  file.Close();
  Check(!file.is_open() && file.AtEnd() && file.ReadLine().empty(),
        "a closed file reads as something");
}

}  // namespace
}  // namespace trawlfeed

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  trawlfeed::EnterScratchFolder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  trawlfeed::FuzzOne(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
