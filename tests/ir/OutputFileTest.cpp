/*
 * Tests OutputFile, which writes text to a hidden temporary file beside its destination and
 * renames it over the destination on Commit. The tests check several behaviours: the destination
 * is untouched until that rename; dropping the object without Commit leaves no file behind;
 * permissions come from the umask or from the file being replaced; symlinks and devices are
 * handled without replacing them; and InterruptCleanup removes the temporary file when a signal
 * ends the process. Each test works in a ScratchDirectory, and relative names such as out.mir
 * resolve inside it, as the Entries checks on dir.Root() show. Failures surface as
 * std::system_error with the path in the message.
 */
#include "ir/OutputFile.h"

#include <gtest/gtest.h>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "ir/InterruptCleanup.h"
#include "support/ScratchDirectory.h"

namespace tevko::ir {
namespace {

namespace fs = std::filesystem;

// Lists every entry's file name, sorted so that comparisons do not depend on iteration order.
// Dot-prefixed temporaries are listed too, so a leftover temporary fails the equality checks.
std::vector<std::string> Entries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Until Commit the destination is untouched and the text sits in a hidden
// file beside it; a process killed at that point leaves the earlier file.
// Commit puts the whole text in place in one rename.
TEST(OutputFileTest, TheDestinationChangesOnlyByTheFinalRename) {
  testing::ScratchDirectory dir;
  dir.Write("out.mir", "earlier");
  {
    OutputFile file("out.mir");
    const fs::path temporary = file.TemporaryPath();
    ASSERT_FALSE(temporary.empty());
    // An empty parent path means the temporary sits in the same directory as the relative
    // destination, so the final rename stays within one directory.
    EXPECT_EQ(temporary.parent_path(), fs::path()) << "beside the destination";
    // rfind with position 0 is a starts-with test: the name must begin with ".out.mir." and may
    // carry any suffix.
    EXPECT_EQ(temporary.filename().string().rfind(".out.mir.", 0), 0u) << temporary;
    file.WriteAll("the new ");
    file.WriteAll("document");
    EXPECT_EQ(dir.Read("out.mir"), "earlier");
    // Both WriteAll calls went to the temporary, appended in order, while the destination still
    // reads "earlier".
    EXPECT_EQ(dir.Read(temporary.string()), "the new document");
    file.Commit();
    // Commit renames the temporary away, so its name no longer exists.
    EXPECT_FALSE(fs::exists(temporary));
  }
  EXPECT_EQ(dir.Read("out.mir"), "the new document");
  // Only the destination remains; any temporary left over would appear here.
  EXPECT_EQ(Entries(dir.Root()), std::vector<std::string>{"out.mir"});

  // Abandoned without Commit (an exception on the way out): nothing changes.
  {
    OutputFile file("out.mir");
    file.WriteAll("never seen");
  }
  {
    // A destination that did not exist is not created when Commit never runs.
    OutputFile file("fresh.mir");
    file.WriteAll("never seen");
  }
  EXPECT_EQ(dir.Read("out.mir"), "the new document");
  EXPECT_EQ(Entries(dir.Root()), std::vector<std::string>{"out.mir"});
}

TEST(OutputFileTest, PermissionsFollowTheUmaskOrTheReplacedFile) {
  testing::ScratchDirectory dir;
  // With umask 027, the expected 0640 (owner rw, group r) for the new file equals 0666 with the
  // 027 bits cleared.
  const mode_t previous = ::umask(027);
  OutputFile::Write("new.asm", "x");
  dir.Write("kept.asm", "old");
  // Sets kept.asm to 0604. The others-read bit is one that umask 027 would strip, so its survival
  // shows the mode was copied from the replaced file.
  fs::permissions("kept.asm", fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
  OutputFile::Write("kept.asm", "new");
  ::umask(previous);

  EXPECT_EQ(fs::status("new.asm").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(fs::status("kept.asm").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
  EXPECT_EQ(dir.Read("kept.asm"), "new");
}

TEST(OutputFileTest, ALinkStaysALinkAndADeviceIsWrittenInPlace) {
  testing::ScratchDirectory dir;
  dir.Write("real/target.mir", "old");
  // The link target is resolved relative to the link's directory, so link.mir points at
  // real/target.mir.
  fs::create_symlink("real/target.mir", "link.mir");
  OutputFile::Write("link.mir", "through the link");
  EXPECT_TRUE(fs::is_symlink("link.mir"));
  EXPECT_EQ(dir.Read("real/target.mir"), "through the link");
  // The write went through to the target, and no temporary is left beside it.
  EXPECT_EQ(Entries(dir.Root() / "real"), std::vector<std::string>{"target.mir"});

  // A character device cannot be replaced by a rename; the text is written into it, and it stays a
  // device.
  OutputFile::Write("/dev/null", "discarded");
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

// An interrupt while the text is written removes the temporary file and
// ends the process by that signal; the earlier file stays. A signal that was
// ignored when the handler was installed stays ignored.
TEST(OutputFileTest, AnInterruptRemovesTheTemporaryFile) {
  testing::ScratchDirectory dir;
  dir.Write("out.mir", "earlier");
  // Each signal gets its own death-test child. The handler is first reset to SIG_DFL so that
  // Install takes over, and _Exit(0) is reached only if the signal failed to kill the process.
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    EXPECT_EXIT(
        {
          std::signal(signal, SIG_DFL);
          InterruptCleanup::Install();
          OutputFile file("out.mir");
          file.WriteAll("part of the new text");
          std::raise(signal);
          std::_Exit(0);
        },
        ::testing::KilledBySignal(signal), "");
    // Checked in the parent after the child was killed: the temporary is gone and out.mir is still
    // the only entry.
    EXPECT_EQ(Entries(dir.Root()), std::vector<std::string>{"out.mir"}) << signal;
  }
  // SIGHUP is ignored before Install, so raising it does nothing. The child goes on to Commit and
  // exits with 7, and the rename leaves only out.mir.
  EXPECT_EXIT(
      {
        std::signal(SIGHUP, SIG_IGN);
        InterruptCleanup::Install();
        OutputFile file("out.mir");
        std::raise(SIGHUP);
        file.WriteAll("new");
        file.Commit();
        std::_Exit(7);
      },
      ::testing::ExitedWithCode(7), "");
  EXPECT_EQ(Entries(dir.Root()), std::vector<std::string>{"out.mir"});
}

TEST(OutputFileTest, FailuresNameTheDestinationAndLeaveNothing) {
  testing::ScratchDirectory dir;
  dir.MakeDir("taken.mir");
  // Returns the what() text of the thrown system_error, or "no error" when Write succeeds.
  auto failure = [](const fs::path& path) {
    try {
      OutputFile::Write(path, "text");
    } catch (const std::system_error& e) {
      return std::string(e.what());
    }
    return std::string("no error");
  };
  // The message has the form "cannot write '<path>': " followed by the system error text, here for
  // a directory in the way.
  EXPECT_EQ(failure("taken.mir"), "cannot write 'taken.mir': Is a directory");
  EXPECT_EQ(failure("missing/out.mir"), "cannot write 'missing/out.mir': No such file or directory");
  dir.MakeDir("ro");
  // Root bypasses directory permissions, so the permission case runs only for other users.
  if (::geteuid() != 0) {
    // Read and search without write: the directory can be listed but no entry can be created in
    // it.
    fs::permissions("ro", fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(failure("ro/out.mir"), "cannot write 'ro/out.mir': Permission denied");
    // Write access is restored so the listing check and the scratch cleanup can proceed.
    fs::permissions("ro", fs::perms::owner_all);
    EXPECT_TRUE(Entries(dir.Root() / "ro").empty());
  }
  // No failed write left a temporary file in the root.
  EXPECT_EQ(Entries(dir.Root()), (std::vector<std::string>{"ro", "taken.mir"}));
}

} // namespace
} // namespace tevko::ir
