// Standard output for quillane-cli: every line reaches the system or the
// run says so at its end.
#pragma once

#include <cstdio>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string>

namespace quillane::cli {

/// A stream buffer over a C stream that hands each flushed piece to the
/// system and keeps the first failure (its errno) instead of going on
/// silently. Nothing more is written after a failure.
class CheckedFileBuf : public std::streambuf {
 public:
  /// `missing`: the program was started without this stream, which now
  /// stands on the null device; a line written to it is lost, and so a
  /// failure, told as the closed descriptor it was.
  explicit CheckedFileBuf(std::FILE* file, bool missing = false) : file_(file), missing_(missing) {}

  /// Flushes and closes the C stream; a stream that was closed before the
  /// program started is no failure while nothing was written to it.
  /// Returns the first failure's errno, if any.
  std::optional<int> Close();

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* text, std::streamsize count) override;
  int sync() override;

 private:
  bool Failed(int error);

  std::FILE* file_;
  bool missing_;
  bool wrote_ = false;
  std::optional<int> failure_;
};

/// The program's standard output as a stream, its failures kept.
/// `missing`: the program was started with standard output closed.
class StandardOutput {
 public:
  explicit StandardOutput(bool missing = false) : buffer_(stdout, missing), stream_(&buffer_) {}
  std::ostream& Stream() { return stream_; }
  /// Closes standard output; the reason of the first failed write or of
  /// the close, as the system words it, if any.
  std::optional<int> Close() { return buffer_.Close(); }

 private:
  CheckedFileBuf buffer_;
  std::ostream stream_;
};

/// A reader that went away: the end of a command in a pipe, told to no one.
bool IsBrokenPipe(int error);

/// "write error: <the system's reason>".
std::string WriteErrorText(int error);

/// Ends the program as any command ends whose reader went away: by
/// SIGPIPE where the system has it, else with status 1.
[[noreturn]] void EndAsBrokenPipe();

}  // namespace quillane::cli
