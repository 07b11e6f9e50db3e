// The backup copy made before a file is patched.
#pragma once

#include <string>

#include "platform/platform.h"

namespace quillane {

/// Copies the whole file `Source` to `Dest`, replacing any file of that
/// name only once the copy is complete and on the disk, so that a failed
/// copy leaves neither a half-written `Dest` nor a lost earlier one.
/// Throws "Cannot open file <Source>", "Cannot create file <Dest>",
/// "Stream read error" or "Stream write error".
void BackupFile(FileSystem& files, const std::string& Source, const std::string& Dest);

}  // namespace quillane
