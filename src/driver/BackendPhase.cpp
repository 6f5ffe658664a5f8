#include "driver/BackendPhase.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <sstream>
#include <string_view>
#include <system_error>

#include "common/CompilationContext.h"
#include "common/Logger.h"
#include "common/NumberText.h"
#include "pio/CodeGenFactory.h"

namespace tevko::driver {

namespace {

[[noreturn]] void ThrowFileError(int err, const char* what, const std::string& path) {
  throw std::system_error(err, std::generic_category(), std::string(what) + " output file '" + path + "'");
}

// The output file, created or truncated on opening and closed on every way
// out. A write that stops part way cuts the file back to empty, so the file
// never holds the head of a program.
class OutputFile {
public:
  explicit OutputFile(const std::string& path) : path_(path) {
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) ThrowFileError(errno, "cannot open", path_);
  }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile() {
    if (fd_ >= 0) ::close(fd_);
  }

  void WriteAll(std::string_view text) {
    while (!text.empty()) {
      const ssize_t n = ::write(fd_, text.data(), text.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        const int err = n < 0 ? errno : EIO;
        (void)::ftruncate(fd_, 0);
        ThrowFileError(err, "cannot write", path_);
      }
      text.remove_prefix(static_cast<std::size_t>(n));
    }
  }

  void Close() {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) ThrowFileError(errno, "cannot close", path_);
  }

private:
  std::string path_;
  int fd_ = -1;
};

} // namespace

BackendPhase::BackendPhase() : factory_(&pio::CodeGenFactory::Create) {}

// Needs the program IR from IR generation.
bool BackendPhase::Guard(common::CompilationContext& context) {
  if (context.Ir != nullptr) return true;
  context.HasErrors = true;
  return false;
}

void BackendPhase::Run(common::CompilationContext& context) {
  ir::DeviceConfig& device = context.Device;
  const common::CompilerOptions& options = context.Options;

  // The architecture is chosen before the fill-ins below change anything.
  const std::string arch = !device.Arch.empty() ? device.Arch : !device.Chip.empty() ? device.Chip : options.Arch;
  if (device.Chip.empty()) device.Chip = options.Target;
  if (device.Arch.empty()) device.Arch = options.Arch;
  if (device.TargetChip.empty()) device.TargetChip = device.Chip;

  // A refused architecture must leave no directory or file behind.
  std::unique_ptr<ir::CodeGen> generator = factory_(arch, device);

  const std::string& outputPath = options.OutputPath;
  std::filesystem::path directory = std::filesystem::path(outputPath).parent_path();
  if (!directory.empty() && !std::filesystem::exists(directory))
    std::filesystem::create_directories(directory);

  common::Logger::Verbose("tevkoc", "Compiling " + options.FilePath + " -> " + outputPath + " (" + arch +
                                        " @ " + common::ToDecimal(device.Frequency) + "Hz)");

  // The file is created (empty) first; the text is rendered whole in memory
  // and written only once complete, so a failed generation leaves the file
  // empty rather than holding part of a program.
  OutputFile out(outputPath);
  std::ostringstream text;
  generator->Compile(*context.Ir, text);
  out.WriteAll(text.view());
  out.Close();
  common::Logger::Verbose("tevkoc", "Output written to " + outputPath);
}

} // namespace tevko::driver
