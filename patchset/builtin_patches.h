// The patches built into Quillane: the main patch (the translation), the
// five fixes, and ALL, which holds the five fixes.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "patcher/patch_source.h"

namespace quillane {

/// The resource type under which the patches are built in.
inline constexpr std::string_view kPatchResourceType = "IPS";

/// The seven items' names, as stored.
inline constexpr std::array<std::string_view, 7> kPatchNames = {
    "MAIN", "ALL", "CAYENNE", "EQUIP", "EVADE", "RIPPLE", "VANISH"};

/// The keys of the five optional fixes, in the order of the window's boxes
/// and of a run: what "Only specific fixes" and `--fixes` choose from.
inline constexpr std::array<std::string_view, 5> kFixKeys = {"cayenne", "equip", "evade",
                                                             "ripple", "vanish"};

/// What the fixes of kFixKeys are called, in the same order: the captions of
/// the window's boxes, and the names the run's messages give them.
inline constexpr std::array<std::string_view, 5> kFixNames = {
    "Cayenne (Cyan) fix", "Equip fix", "Evasion fix", "Ripple fix", "Vanish fix"};

/// The patch keys in the order a run applies them: main, all, then the
/// five fixes in the order of the window's boxes.
const std::vector<std::string>& BuiltinPatchKeys();

/// Reads the patches built into the executable; keys ignore letter case.
class BuiltinPatchSet : public PatchSource {
 public:
  std::vector<std::uint8_t> Load(const std::string& name) const override;
  std::span<const std::uint8_t> Borrow(const std::string& name) const override;
};

/// The executable's own patch set.
const PatchSource& BuiltinPatches();

}  // namespace quillane
