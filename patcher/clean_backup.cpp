#include "patcher/clean_backup.h"

#include <algorithm>
#include <vector>

#include "patcher/layout.h"
#include "patcher/patch_status.h"

namespace quillane {
namespace {

/// Past this no IPS record can write, whatever the layout.
constexpr std::uint64_t kReach = 0xFFFFFF + 0xFFFF + 1;

std::vector<LoadedPatch> LoadAll(const PatchSource& patches, std::span<const std::string> keys) {
  std::vector<LoadedPatch> loaded;
  for (const std::string& key : keys) loaded.push_back(LoadChecked(patches, key));
  return loaded;
}

/// True when any record of `patches` stands in `file` at its own layout.
bool AnyPatchStands(File& file, const PatchSource& source, std::span<const std::string> keys,
                    std::span<const LoadedPatch> patches) {
  const Layout layout = DecideLayout(file, source, keys);
  std::vector<std::uint8_t> content(
      static_cast<std::size_t>(std::min(file.Size(), kReach)));
  content.resize(file.ReadAt(0, content));
  for (const PatchStatus& status : PatchStatuses(content, OffsetShift(layout), patches)) {
    if (status.standing > 0) return true;
  }
  return false;
}

}  // namespace

bool BackupIsCleanerThan(FileSystem& files, File& image, const std::string& backupPath,
                         const PatchSource& patches, std::span<const std::string> keys) {
  if (!files.FileExists(backupPath)) return false;
  try {
    const std::vector<LoadedPatch> loaded = LoadAll(patches, keys);
    if (!AnyPatchStands(image, patches, keys, loaded)) return false;
    std::unique_ptr<File> backup = files.OpenShared(backupPath);
    if (backup->Size() < kMinImageSize) return false;
    return !AnyPatchStands(*backup, patches, keys, loaded);
  } catch (const Exception&) {
    return false;  // Unreadable, or patches that can't be judged: back up as usual.
  }
}

}  // namespace quillane
