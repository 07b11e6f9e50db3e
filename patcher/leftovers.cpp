/*
 * Gathers the temporary copies the file system reports for each destination, and asks it to remove
 * them one by one.
 */
#include "patcher/leftovers.h"

namespace quillane {

std::vector<std::string> LeftoverCopies(FileSystem& files,
                                        const std::vector<std::string>& destinations) {
  std::vector<std::string> found;
  for (const std::string& destination : destinations) {
    for (std::string& path : files.LeftoverTemporaries(destination)) {
      found.push_back(std::move(path));
    }
  }
  return found;
}

std::vector<std::string> RemoveLeftoverCopies(FileSystem& files,
                                              const std::vector<std::string>& destinations) {
  std::vector<std::string> removed;
  for (std::string& path : LeftoverCopies(files, destinations)) {
    // A path that RemoveLeftover answers false for is left out of the result, and the loop goes
    // on.
    if (files.RemoveLeftover(path)) removed.push_back(std::move(path));
  }
  return removed;
}

}  // namespace quillane
