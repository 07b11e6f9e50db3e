// The note a patch run prints before it patches an image that the patch
// set is not made for: a wrong base image is the commonest cause of a
// result that does not work.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "patchset/known_images.h"
#include "run/patch_run.h"

namespace quillane::cli {

/// The note about the image the run has read: set only when `known` lists
/// images, the image is none of them and none of the set's patches stands
/// in it yet (an image already patched, wholly or in part, is a second run
/// or one after a crash). It is told from the bytes the run has read, and
/// only an image larger than the patches reach is read further, through
/// the run's handle. An image that can't be read gives none: the run
/// itself reports what is wrong with it.
std::optional<std::string> UnknownImageNote(const TImageRead& image,
                                            const std::vector<KnownImage>& known);

}  // namespace quillane::cli
