// What a run would do to the patches that stand in an image: a run in
// another mode writes over part of a patch applied before (the translation
// over the Equip fix's records), and the image is then neither the one nor
// the other.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "patcher/layout.h"
#include "patcher/patch_set.h"
#include "patcher/patch_status.h"

namespace quillane {

/// The keys of the set's patches, in the set's order, that stand whole in
/// `image` (its bytes from the start, as far as patches reach; ReadPatchReach)
/// but would stand only in part once the patches of `keys` were written
/// over it in that order at `layout`, as the applier writes them. A patch
/// whose standing records write only zeros is left out: it may stand by
/// chance. The run is followed as far as it would get: up to a key whose
/// patch can't be read or would not fit the image, where it would stop.
std::vector<std::string> PatchesARunWouldBreak(std::span<const std::uint8_t> image,
                                               Layout layout, const PatchSet& set,
                                               std::span<const std::string> keys);

/// The same, with the statuses of the set's patches in `image` at `layout`
/// already known (FindLayout): the image is asked again only when a patch
/// stands whole in it.
std::vector<std::string> PatchesARunWouldBreak(std::span<const std::uint8_t> image,
                                               Layout layout,
                                               std::span<const PatchStatus> before,
                                               const PatchSet& set,
                                               std::span<const std::string> keys);

}  // namespace quillane
