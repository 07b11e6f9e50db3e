// Whether an existing backup already holds the image before any patch, so
// that a second backup must not replace it with an image already patched.
#pragma once

#include <span>
#include <string>

#include "patcher/patch_source.h"
#include "platform/platform.h"

namespace quillane {

/// True when `backupPath` is an image in which none of the patches of
/// `keys` stands (each reads "not applied", by the rule and layout `--check`
/// uses) while at least one stands, whole or in part, in `image`. The
/// backup is only read, under a shared lock, no more of it than the patches
/// can reach; one that can't be read is not clean.
bool BackupIsCleanerThan(FileSystem& files, File& image, const std::string& backupPath,
                         const PatchSource& patches, std::span<const std::string> keys);

}  // namespace quillane
