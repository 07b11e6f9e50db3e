// The standard streams on POSIX systems: descriptors 0, 1 and 2. A closed
// one is the lowest free descriptor, which the next open() hands out.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/standard_streams.h"

namespace quillane {

MissingStandardStreams OpenMissingStandardStreams() {
  MissingStandardStreams missing;
  bool* const flags[] = {&missing.input, &missing.output, &missing.error};
  for (int fd = 0; fd < 3; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    *flags[fd] = true;
    // Every lower descriptor is open by now, so the null device lands on fd.
    const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened != fd) std::_Exit(1);
  }
  return missing;
}

}  // namespace quillane
