// Whether an existing backup already holds the image before any patch, so
// that a second backup must not replace it with an image already patched,
// wholly or in part.
#pragma once

#include <string>

#include "patcher/layout.h"
#include "patcher/patch_set.h"
#include "platform/file.h"

namespace quillane {

/// True when `backupPath` is an image in which none of the patches of
/// `set` stands (each reads "not applied", by the rule and layout
/// `--check` uses), and `image` is that same image with some bytes
/// changed, each to what a record of the set writes there at `layout`, the
/// image's (its own byte, or a later writer's), and nothing else: what a
/// run, whole or cut short, leaves. Past the backup's end the image holds
/// only such bytes or the zeros a file grows with. A set with a patch that
/// can't be read proves nothing. The backup is only read, under a shared
/// lock, in blocks. Throws "Cannot read file <backupPath>: <reason>" when
/// the backup exists but can't be opened or read (the image's own read
/// errors name the image), so that it is never replaced unread.
bool BackupIsUnpatchedOriginal(FileSystem& files, File& image, Layout layout,
                               const std::string& backupPath, const PatchSet& set);

}  // namespace quillane
