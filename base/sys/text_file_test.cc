#include "base/sys/text_file.h"

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/scoped_dir.h"

namespace trawlfeed {
namespace {

// Every line a reader gets the way the program's readers ask: AtEnd first,
// then one ReadLine. Stops after `limit` lines so a reader that never ends
// fails instead of hanging.
std::vector<std::string> ReadAllLines(TextFile& file, int limit = 10000) {
  std::vector<std::string> lines;
  while (!file.AtEnd() && static_cast<int>(lines.size()) < limit) {
    lines.push_back(file.ReadLine());
  }
  return lines;
}

struct ReadCase {
  const char* label;
  std::string bytes;
  std::vector<std::string> lines;
};

std::string Repeat(char c, size_t count) { return std::string(count, c); }

// A line whose bytes vary, so a copy from the wrong place shows.
std::string LongLine(size_t length) {
  std::string line;
  for (size_t i = 0; i < length; ++i) line += static_cast<char>('a' + i % 23);
  return line;
}

TEST(TextFileTest, ReadsLinesByTheTerminatorRules) {
  // Cases named "block" put their bytes at the edge of the read buffer.
  constexpr int kEdge = TextFile::kBlockSize;
  const std::vector<ReadCase> cases = {
      {"lf alone ends a line", "a\nb\nc\n", {"a", "b", "c"}},
      {"crlf at the end adds no line", "one\r\ntwo\r\n", {"one", "two"}},
      {"last line without terminator", "one\r\ntwo", {"one", "two"}},
      {"cr alone ends a line", "a\rb\r", {"a", "b"}},
      {"line ends mixed", "a\r\nb\nc\rd", {"a", "b", "c", "d"}},
      {"cr cr lf", "a\r\r\nb", {"a", "", "b"}},
      {"only one lf after cr", "a\r\n\nb", {"a", "", "b"}},
      {"lf cr is two line ends", "a\n\rb", {"a", "", "b"}},
      {"lf lf", "a\n\nb\n", {"a", "", "b"}},
      {"empty lines", "\r\n\r\n", {"", ""}},
      {"lf first", "\nab", {"", "ab"}},
      {"byte 26 mid line",
       "a\r\nbc\x1a"
       "d\r\ne",
       {"a", "bc"}},
      {"byte 26 after line end",
       "a\r\n\x1a"
       "b\r\n",
       {"a"}},
      {"byte 26 first",
       "\x1a"
       "abc",
       {}},
      {"empty file", "", {}},
      {"nul is ordinary", std::string("a\0b\r\n", 5), {std::string("a\0b", 3)}},
      {"high bytes kept", "\xff\xe9\r\n", {"\xff\xe9"}},
      {"cr ends block, lf opens next",
       Repeat('x', kEdge - 1) + "\r\ny",
       {Repeat('x', kEdge - 1), "y"}},
      {"cr ends block, next block has no lf",
       Repeat('x', kEdge - 1) + "\rz",
       {Repeat('x', kEdge - 1), "z"}},
      {"cr is the file's last byte", Repeat('x', kEdge - 1) + "\r", {Repeat('x', kEdge - 1)}},
      {"lf ends a block", Repeat('x', kEdge - 1) + "\ny", {Repeat('x', kEdge - 1), "y"}},
      {"lf opens a block", Repeat('x', kEdge) + "\ny", {Repeat('x', kEdge), "y"}},
      {"lf ends a block, lf opens next",
       Repeat('x', kEdge - 1) + "\n\ny",
       {Repeat('x', kEdge - 1), "", "y"}},
      {"cr opens a block, lf follows", Repeat('x', kEdge) + "\r\ny", {Repeat('x', kEdge), "y"}},
      {"byte 26 opens a block",
       Repeat('x', kEdge) + "\x1a"
                            "y",
       {Repeat('x', kEdge)}},
      {"line over many blocks",
       LongLine(3 * kEdge + 5) + "\r\nend",
       {LongLine(3 * kEdge + 5), "end"}},
  };
  ScopedWorkDir dir;
  for (const ReadCase& test : cases) {
    SCOPED_TRACE(test.label);
    WriteFileBytes("in.txt", test.bytes);
    TextFile file;
    ASSERT_TRUE(file.OpenForReading("in.txt"));
    EXPECT_EQ(ReadAllLines(file), test.lines);
    // At the end (or at a byte 26) it stays at the end.
    EXPECT_TRUE(file.AtEnd());
    EXPECT_FALSE(file.read_failed());
    EXPECT_EQ(file.ReadLine(), "");
    EXPECT_TRUE(file.AtEnd());
    file.Close();
    EXPECT_FALSE(file.is_open());
  }
}

// A reader that asks gets no byte 0 and nothing behind it: the lines
// before it and the text before it on its line, wherever the block edges
// fall; a byte 26 before it still ends the data first.
TEST(TextFileTest, AByte0EndsTheDataForAReaderThatAsks) {
  struct Case {
    std::string label;
    std::string bytes;
    std::vector<std::string> lines;
    bool at_nul;
  };
  constexpr int kEdge = TextFile::kBlockSize;
  const std::string nul(1, '\0');
  const Case cases[] = {
      {"nul first", nul + "a\r\n", {}, true},
      {"nul mid line", "a\r\nb" + nul + "c\r\nd", {"a", "b"}, true},
      {"nul after line end", "a\r\n" + nul + "b", {"a"}, true},
      {"nul after a long line", LongLine(3 * kEdge + 5) + nul + "x\r\n",
       {LongLine(3 * kEdge + 5)}, true},
      {"nul opens a block", Repeat('x', kEdge) + nul, {Repeat('x', kEdge)}, true},
      {"cr ends block, nul opens next", Repeat('x', kEdge - 1) + "\r" + nul,
       {Repeat('x', kEdge - 1)}, true},
      {"byte 26 before nul", "a\x1a" + nul, {"a"}, false},
      {"no nul", "a\r\nb", {"a", "b"}, false},
  };
  ScopedWorkDir dir;
  for (const Case& test : cases) {
    SCOPED_TRACE(test.label);
    WriteFileBytes("in.txt", test.bytes);
    TextFile file;
    file.EndDataAtNulByte();
    ASSERT_TRUE(file.OpenForReading("in.txt"));
    EXPECT_EQ(ReadAllLines(file), test.lines);
    EXPECT_TRUE(file.AtEnd());
    EXPECT_EQ(file.AtNulByte(), test.at_nul);
    EXPECT_EQ(file.ReadLine(), "");
    EXPECT_FALSE(file.read_failed());
  }
}

TEST(TextFileTest, ReopensAfterClose) {
  ScopedWorkDir dir;
  WriteFileBytes("first.txt", "one\r\ntwo");
  WriteFileBytes("second.txt", LongLine(300) + "\r\nlast\r\n");
  TextFile file;
  ASSERT_TRUE(file.OpenForReading("first.txt"));
  EXPECT_EQ(file.ReadLine(), "one");
  // Opening the next file closes the first and starts at its first byte.
  ASSERT_TRUE(file.OpenForReading("second.txt"));
  EXPECT_EQ(ReadAllLines(file), (std::vector<std::string>{LongLine(300), "last"}));
  file.Close();
  ASSERT_TRUE(file.OpenForReading("first.txt"));
  EXPECT_EQ(ReadAllLines(file), (std::vector<std::string>{"one", "two"}));
}

TEST(TextFileTest, FailedOpenReadsAsEmpty) {
  ScopedWorkDir dir;
  TextFile reader;
  EXPECT_TRUE(reader.error().ok());
  EXPECT_FALSE(reader.OpenForReading("missing.txt"));
  EXPECT_FALSE(reader.is_open());
  // The system's cause comes along.
  EXPECT_FALSE(reader.error().ok());
  EXPECT_NE(reader.error().system_error, 0);
  EXPECT_TRUE(reader.AtEnd());
  EXPECT_EQ(reader.ReadLine(), "");
  EXPECT_FALSE(reader.DataFollowsEndMark());
  reader.Close();
  EXPECT_FALSE(reader.is_open());
  EXPECT_FALSE(std::filesystem::exists("missing.txt"));

  // A folder of the name is no file to read; a failed open closes the file
  // open before.
  WriteFileBytes("in.txt", "a\r\n");
  ASSERT_TRUE(reader.OpenForReading("in.txt"));
  EXPECT_TRUE(reader.error().ok());
  std::filesystem::create_directory("folder");
  EXPECT_FALSE(reader.OpenForReading("folder"));
  EXPECT_FALSE(reader.is_open());
  EXPECT_TRUE(reader.AtEnd());
}

TEST(TextFileTest, FileExistsOnlyForPlainFiles) {
  ScopedWorkDir dir;
  WriteFileBytes("plain.txt", "x");
  WriteFileBytes("empty.txt", "");
  std::filesystem::create_directory("folder.txt");
  EXPECT_TRUE(FileExists("plain.txt"));
  EXPECT_TRUE(FileExists("empty.txt"));
  EXPECT_FALSE(FileExists("missing.txt"));
  EXPECT_FALSE(FileExists("folder.txt"));
  EXPECT_FALSE(FileExists(""));
  EXPECT_FALSE(FileExists(std::string("plain.txt\0x", 11)));
  // Without hidden or system attributes both checks agree.
  for (const char* name : {"plain.txt", "empty.txt", "missing.txt", "folder.txt", ""}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(FileExistsAnyAttributes(name), FileExists(name));
  }
}

#ifdef __linux__
// /proc/self/mem is a regular file whose read at offset 0 fails with EIO:
// page 0 of the process is never mapped. A real I/O error after the open.
TEST(TextFileTest, AFailedReadEndsTheDataAndIsReported) {
  TextFile file;
  ASSERT_TRUE(file.OpenForReading("/proc/self/mem"));
  EXPECT_TRUE(file.read_failed());
  EXPECT_EQ(file.error().system_error, EIO);
  EXPECT_TRUE(file.AtEnd());
  EXPECT_EQ(file.ReadLine(), "");
  EXPECT_FALSE(file.DataFollowsEndMark());
  file.Close();
  EXPECT_TRUE(file.read_failed());  // kept for the caller after Close

  // The next open starts afresh; an empty file is its end, no failure.
  ScopedWorkDir dir;
  WriteFileBytes("empty.txt", "");
  ASSERT_TRUE(file.OpenForReading("empty.txt"));
  EXPECT_TRUE(file.AtEnd());
  EXPECT_FALSE(file.read_failed());
}
#endif

}  // namespace
}  // namespace trawlfeed
