// The one family of user-facing errors. Every part of the compiler reports a
// problem in the user's program by throwing one of these; the phase base turns
// it into a diagnostic with a source excerpt.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

namespace tevko::common {

class CompilerError : public std::runtime_error {
public:
  CompilerError(std::string errorType, const std::string& message, int line, int column,
                int length)
      : std::runtime_error(message), errorType_(std::move(errorType)), line_(line),
        column_(column), length_(length) {}

  const std::string& ErrorType() const { return errorType_; }
  std::string Message() const { return what(); }
  int Line() const { return line_; }
  int Column() const { return column_; }
  int Length() const { return length_; }

  // The source file the error concerns, when it is not the entry file. An error
  // raised while an imported module is processed carries that module's path and
  // text so the excerpt shows the right lines.
  bool HasFile() const { return file_ != nullptr; }
  const std::string& FilePath() const { return file_->path; }
  const std::string& FileText() const { return file_->text; }

  // An internal failure reported at the user's code, like a user error (the
  // text does not show it); fuzzing treats such an error as a bug.
  bool WrapsInternalFailure() const { return wrapsInternalFailure_; }
  void MarkWrapsInternalFailure() { wrapsInternalFailure_ = true; }

  // Attaches the file unless one is already attached (the innermost wins).
  CompilerError& InFile(std::string path, std::string text) {
    if (!file_) file_ = std::make_shared<const File>(File{std::move(path), std::move(text)});
    return *this;
  }

private:
  struct File {
    std::string path;
    std::string text;
  };
  std::string errorType_;
  int line_;
  int column_;
  int length_;
  std::shared_ptr<const File> file_;
  bool wrapsInternalFailure_ = false;
};

#define TEVKO_ERROR_CLASS(Name, Word)                                                   \
  class Name : public CompilerError {                                                   \
  public:                                                                               \
    Name(const std::string& message, int line, int column, int length)                  \
        : CompilerError(Word, message, line, column, length) {}                         \
  };

TEVKO_ERROR_CLASS(SyntaxError, "SyntaxError")
TEVKO_ERROR_CLASS(IndentationError, "IndentationError")
TEVKO_ERROR_CLASS(LexicalError, "LexicalError")
TEVKO_ERROR_CLASS(ArchitectureError, "CompileError")
TEVKO_ERROR_CLASS(ValueError, "ValueError")
TEVKO_ERROR_CLASS(TypeError, "TypeError")
TEVKO_ERROR_CLASS(RecursionError, "RecursionError")
TEVKO_ERROR_CLASS(NameError, "NameError")
TEVKO_ERROR_CLASS(IndexError, "IndexError")

#undef TEVKO_ERROR_CLASS

} // namespace tevko::common
