// A patch set read once: every patch of a run loaded, checked whole and
// split into its records, for the applier, the layout rule, the patches'
// statuses and the clean-backup rule alike.
#pragma once

#include <cstdint>
#include <array>
#include <exception>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "patcher/ips.h"
#include "patcher/patch_source.h"

namespace quillane {

class WrittenBytes;

/// One patch, loaded and checked whole, with its records in patch order.
/// Its bytes are the built-in ones in place, or a copy it owns.
struct ParsedPatch {
  ParsedPatch(std::string key, std::span<const std::uint8_t> borrowed,
              std::vector<std::uint8_t> loaded);
  // Moved, the bytes it owns keep their place; copied, a copy of them is its own.
  ParsedPatch(ParsedPatch&&) noexcept = default;
  ParsedPatch& operator=(ParsedPatch&&) noexcept = default;
  ParsedPatch(const ParsedPatch& other);
  ParsedPatch& operator=(const ParsedPatch&) = delete;

  std::string key;
  std::span<const std::uint8_t> data;
  std::vector<IpsRecord> records;

 private:
  std::vector<std::uint8_t> owned_;
};

/// The patches of a list of keys, each loaded and parsed once, in the
/// order given (the order a run applies them). A patch that can't be
/// loaded or is damaged is kept as its error, thrown again whenever it is
/// asked for, so that a run fails at that patch as it did when it was
/// loaded there.
class PatchSet {
 public:
  PatchSet(const PatchSource& source, std::span<const std::string> keys);
  /// A set moved from keeps no WrittenBytes: they point into it.
  PatchSet(PatchSet&& other) noexcept;
  PatchSet& operator=(PatchSet&&) = delete;
  ~PatchSet();

  /// The patches that loaded and are whole, in the order of the keys.
  const std::vector<ParsedPatch>& Parsed() const { return parsed_; }

  /// True when every key's patch loaded and is whole.
  bool Complete() const { return failures_.empty(); }

  /// Throws the error of the first key whose patch could not be read.
  void RequireComplete() const;

  /// The patch of `key`. Throws the error its loading threw, or "Resource
  /// <key> not found" for a key the set was not made with.
  const ParsedPatch& Patch(const std::string& key) const;

  /// WrittenBytes(*this, shift) for the shift of a layout (0, or -512
  /// without the copier header), made the first time it is asked for and
  /// kept with the set; the one at -512 is the one at 0 moved. Throws
  /// std::invalid_argument for another shift.
  const WrittenBytes& Written(std::int64_t shift) const;

 private:
  struct Failure {
    std::string key;
    std::exception_ptr error;
  };
  std::vector<ParsedPatch> parsed_;
  std::vector<Failure> failures_;
  /// By layout: shift 0, then shift -512.
  mutable std::array<std::once_flag, 2> writtenMade_;
  mutable std::array<std::unique_ptr<const WrittenBytes>, 2> written_;
};

}  // namespace quillane
