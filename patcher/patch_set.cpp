/*
 * Loads and parses each patch of a key list once, keeping either its records or its error for
 * later calls. Placed records are made from the parsed ones only when Written is first asked for
 * them.
 */
#include "patcher/patch_set.h"

#include <stdexcept>

#include "patcher/written_bytes.h"

namespace quillane {

ParsedPatch::ParsedPatch(std::string key, std::span<const std::uint8_t> borrowed,
                         std::vector<std::uint8_t> loaded)
    : key(std::move(key)), data(borrowed), owned_(std::move(loaded)) {
  // An empty borrowed span means the bytes were loaded. data is set here because owned_ is
  // declared last and so filled after it.
  if (data.empty()) data = owned_;
}

ParsedPatch::ParsedPatch(const ParsedPatch& other)
    : key(other.key), data(other.data), records(other.records), owned_(other.owned_) {
  // The copied span still views the other patch's vector and would dangle once that is gone;
  // borrowed bytes can stay shared.
  if (!other.owned_.empty()) data = owned_;
}

PatchSet::PatchSet(const PatchSource& source, std::span<const std::string> keys) {
  for (const std::string& key : keys) {
    try {
      // The built-in bytes are read where they lie: no copy, no fresh pages.
      const std::span<const std::uint8_t> borrowed = source.Borrow(key);
      ParsedPatch patch(key, borrowed,
                        borrowed.empty() ? source.Load(key) : std::vector<std::uint8_t>{});
      patch.records = ParseIps(patch.data, key);
      parsed_.push_back(std::move(patch));
    } catch (const Exception&) {
      // The exception_ptr keeps the error's own type, such as EInvalidFile, for when it is thrown
      // again.
      failures_.push_back({key, std::current_exception()});
    }
  }
}

PatchSet::PatchSet(PatchSet&& other) noexcept
    : parsed_(std::move(other.parsed_)), failures_(std::move(other.failures_)) {}

// Defined here because destroying the unique_ptrs needs WrittenBytes to be a complete type, which
// the header only declares.
PatchSet::~PatchSet() = default;

const WrittenBytes& PatchSet::Written(std::int64_t shift) const {
  if (shift != 0 && shift != -512) {
    throw std::invalid_argument("no layout shifts records by " + std::to_string(shift));
  }
  // Shift 0 is made even when -512 is asked for, since the other is moved from it. With call_once,
  // threads asking together share one result.
  std::call_once(writtenMade_[0],
                 [&] { written_[0] = std::make_unique<const WrittenBytes>(*this, 0); });
  if (shift == 0) return *written_[0];
  // The other layout's records are the same, moved: the cuts made once serve both.
  std::call_once(writtenMade_[1], [&] {
    written_[1] = std::make_unique<const WrittenBytes>(written_[0]->MovedBy(shift));
  });
  return *written_[1];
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
