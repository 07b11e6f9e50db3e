/*
 * Passes stream output to a C stream and remembers the first errno that goes wrong. Once
 * `failure_` is set, writes and flushes do nothing more, and Close still closes the file and
 * returns that errno.
 */
#include "cli/standard_output.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace quillane::cli {

bool CheckedFileBuf::Failed(int error) {
  // A failure without an errno counts as EIO. The result is always true, so that callers can
  // record a failure within a condition.
  if (!failure_) failure_ = error != 0 ? error : EIO;
  return true;
}

CheckedFileBuf::int_type CheckedFileBuf::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  const char ch = traits_type::to_char_type(c);
  return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
}

std::streamsize CheckedFileBuf::xsputn(const char* text, std::streamsize count) {
  if (failure_) return 0;
  wrote_ = true;
  if (missing_ && Failed(EBADF)) return 0;
  // Cleared so that an older errno isn't taken for this write's.
  errno = 0;
  const std::size_t written = std::fwrite(text, 1, static_cast<std::size_t>(count), file_);
  if (written != static_cast<std::size_t>(count) && Failed(errno)) return 0;
  return count;
}

int CheckedFileBuf::sync() {
  if (failure_) return -1;
  errno = 0;
  if (std::fflush(file_) != 0 && Failed(errno)) return -1;
  return 0;
}

std::optional<int> CheckedFileBuf::Close() {
  if (!file_) return failure_;
  sync();
  errno = 0;
  const bool closeFailed = std::fclose(file_) != 0;
  const int error = errno;
  // fclose ends the stream even when it fails; a second Close() only returns the kept result.
  file_ = nullptr;
  if (closeFailed && (wrote_ || error != EBADF)) Failed(error);
  return failure_;
}

bool IsBrokenPipe(int error) { return error == EPIPE; }

std::string WriteErrorText(int error) { return std::string("write error: ") + std::strerror(error); }

void EndAsBrokenPipe() {
#ifdef SIGPIPE
  // A handler or an ignored signal would let raise return.
  std::signal(SIGPIPE, SIG_DFL);
  std::raise(SIGPIPE);
#endif
  std::_Exit(1);
}

}  // namespace quillane::cli
