// Whether an existing backup already holds the image before any patch, so
// that a second backup must not replace it with an image already patched,
// wholly or in part.
#pragma once

#include <span>
#include <string>

#include "patcher/patch_source.h"
#include "platform/platform.h"

namespace quillane {

/// True when `backupPath` is an image in which none of the patches of
/// `keys` stands (each reads "not applied", by the rule and layout
/// `--check` uses), and `image` is that same image with some of the bytes
/// those patches write changed, and nothing else: what a run, whole or
/// cut short, leaves. The backup is only read, under a shared lock, in
/// blocks; one that can't be read is not clean.
bool BackupIsCleanerThan(FileSystem& files, File& image, const std::string& backupPath,
                         const PatchSource& patches, std::span<const std::string> keys);

}  // namespace quillane
