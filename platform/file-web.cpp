// The files of a browser page: in memory, as the page can't name a file on
// the user's disk. The page puts the chosen file here and takes the
// patched bytes (and the backup) back out.
#include "platform/memory_files.h"

namespace quillane {

MemoryFileSystem& PageFileSystem() {
  static MemoryFileSystem files;  // The page's one set of files, as a disk is the program's.
  return files;
}

FileSystem& RealFileSystem() { return PageFileSystem(); }

}  // namespace quillane
