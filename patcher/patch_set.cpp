#include "patcher/patch_set.h"

namespace quillane {

PatchSet::PatchSet(const PatchSource& source, std::span<const std::string> keys) {
  for (const std::string& key : keys) {
    try {
      ParsedPatch patch{key, source.Load(key), {}};
      patch.records = ParseIps(patch.data, key);
      parsed_.push_back(std::move(patch));
    } catch (const Exception&) {
      failures_.push_back({key, std::current_exception()});
    }
  }
}

void PatchSet::RequireComplete() const {
  if (!failures_.empty()) std::rethrow_exception(failures_.front().error);
}

const ParsedPatch& PatchSet::Patch(const std::string& key) const {
  for (const ParsedPatch& patch : parsed_) {
    if (patch.key == key) return patch;
  }
  for (const Failure& failure : failures_) {
    if (failure.key == key) std::rethrow_exception(failure.error);
  }
  throw Exception("Resource " + key + " not found");
}

}  // namespace quillane
