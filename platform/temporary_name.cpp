#include "platform/temporary_name.h"

namespace quillane {

TempFile CreateUnderFreeName(const std::string& beside, std::uint64_t process,
                             const std::function<CreateAttempt(const std::string&)>& create) {
  const std::string stem = beside + ".tmp-" + std::to_string(process) + "-";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string path = stem + std::to_string(attempt);
    CreateAttempt made = create(path);
    if (made.file) return {std::move(made.file), std::move(path)};
    if (!made.nameTaken) break;
  }
  throw Exception("Cannot create file " + beside);
}

}  // namespace quillane
