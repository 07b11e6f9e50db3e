// The temporary copies a run leaves behind when it is killed or loses its
// power (the backup's copy, or the copy --output patches): found by their
// names, and cleared by the next run that writes the same file.
#pragma once

#include <string>
#include <vector>

#include "platform/file.h"

namespace quillane {

/// Every temporary copy lying beside one of `destinations` that was made
/// to become it, sorted by destination, then by name. Only lists.
std::vector<std::string> LeftoverCopies(FileSystem& files,
                                        const std::vector<std::string>& destinations);

/// Removes what LeftoverCopies() finds, except a copy a live run still
/// writes; gives the paths removed.
std::vector<std::string> RemoveLeftoverCopies(FileSystem& files,
                                              const std::vector<std::string>& destinations);

}  // namespace quillane
