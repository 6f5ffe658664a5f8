#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/TextFile.h"
#include "support/ScratchDirectory.h"

using tevko::common::IoError;
using tevko::common::TextFile;

namespace {

TEST(TextFile, ByteOrderMarkSelectsTheEncoding) {
  using namespace std::string_literals;
  EXPECT_EQ(TextFile::Decode("\xEF\xBB\xBFx = 1"), "x = 1");
  EXPECT_EQ(TextFile::Decode("\xFF\xFEx\0\xE9\0"s), "x\xC3\xA9");
  EXPECT_EQ(TextFile::Decode("\xFE\xFF\0x\xD8\x3D\xDE\x00"s), "x\xF0\x9F\x98\x80");
  EXPECT_EQ(TextFile::Decode("\xFF\xFE\0\0x\0\0\0"s), "x");
  // Without a mark the text is UTF-8; broken sequences read as U+FFFD.
  EXPECT_EQ(TextFile::Decode("a\xC3\xA9"), "a\xC3\xA9");
  EXPECT_EQ(TextFile::Decode("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(TextFile::Decode("\xE2\x82"), "\xEF\xBF\xBD");
  EXPECT_EQ(TextFile::Decode("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(TextFile, ReadFailuresNameTheFullPath) {
  tevko::testing::ScratchDirectory scratch;
  const std::filesystem::path dir = scratch.Root();
  const std::string full = dir.string();

  auto message = [](const std::string& path) {
    try {
      TextFile::ReadAllText(path);
    } catch (const IoError& e) {
      return std::string(e.what());
    }
    return std::string("no error");
  };
  EXPECT_EQ(message(full + "/none.py"), "Could not find file '" + full + "/none.py'.");
  EXPECT_EQ(message(full + "/no/dir/x.py"), "Could not find a part of the path '" + full + "/no/dir/x.py'.");
  EXPECT_EQ(message(full), "Access to the path '" + full + "' is denied.");
  EXPECT_EQ(message(""), "The value cannot be an empty string. (Parameter 'path')");
  std::ofstream(dir / "ok", std::ios::binary) << "x";
  EXPECT_EQ(message(full + std::string("/ok\0.py", 7)), "Null character in path. (Parameter 'path')")
      << "never the file named by the part before the NUL";

  std::ofstream(dir / "ok.py", std::ios::binary) << "\xEF\xBB\xBFprint(1)\r\n";
  EXPECT_EQ(TextFile::ReadAllText(full + "/ok.py"), "print(1)\r\n");
}

} // namespace
