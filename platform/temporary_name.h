// The names temporary files are given, the same on every system.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/file.h"

namespace quillane {

/// What one attempt to create a file under a chosen name gave.
struct CreateAttempt {
  std::unique_ptr<File> file;  ///< The new file, or null.
  bool nameTaken = false;      ///< Null because a file of that name exists.
};

/// Creates a file beside `beside` under the first free name of
/// "<beside>.tmp-<process>-<n>", n counting from 0, through `create`, which
/// makes the file of the name it is given exclusively. Throws "Cannot
/// create file <beside>" when an attempt fails for another reason than a
/// taken name, or every name tried is taken.
TempFile CreateUnderFreeName(const std::string& beside, std::uint64_t process,
                             const std::function<CreateAttempt(const std::string&)>& create);

}  // namespace quillane
