// The note a patch run prints before it patches an image that the patch
// set is not made for: a wrong base image is the commonest cause of a
// result that does not work.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "patcher/patch_source.h"
#include "patchset/known_images.h"
#include "platform/file.h"

namespace quillane::cli {

/// The note about the image at `rom`: set only when `known` lists images,
/// the image is none of them and none of `keys`' patches stands in it yet
/// (an image already patched, wholly or in part, is a second run or one
/// after a crash). A file that can't be read as an image gives none: the
/// run itself reports what is wrong with it.
std::optional<std::string> UnknownImageNote(const std::string& rom, FileSystem& files,
                                            const PatchSource& patches,
                                            const std::vector<std::string>& keys,
                                            const std::vector<KnownImage>& known);

}  // namespace quillane::cli
