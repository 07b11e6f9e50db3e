// Files held in memory, with the disk's rules of who may open them.
#include "platform/memory_files.h"

#include <algorithm>
#include <cstring>

#include "platform/temporary_name.h"

namespace quillane {
namespace {

/// An open file; its lock goes with it.
class MemoryFile : public File {
 public:
  // Takes no lock itself: the caller must already have set `exclusive` or raised `sharedOpeners`
  // on the entry, and `exclusive` must name the one it did, since the destructor undoes exactly
  // that.
  MemoryFile(std::shared_ptr<MemoryFileSystem::Entry> entry, bool exclusive)
      : entry_(std::move(entry)), exclusive_(exclusive) {}
  // The entry is still there to unlock even when its path has been removed or replaced meanwhile,
  // because `entry_` shares ownership of it with the map.
  ~MemoryFile() override {
    if (exclusive_) {
      entry_->exclusive = false;
    } else {
      --entry_->sharedOpeners;
    }
  }

  void WriteAt(std::uint64_t offset, std::span<const std::uint8_t> data) override {
    std::vector<std::uint8_t>& bytes = entry_->bytes;
    // A write past the end grows the file, and any gap reads as zeros: with 4 bytes held, 2 bytes
    // written at offset 6 make the size 8, with bytes 4 and 5 zero.
    if (offset + data.size() > bytes.size()) bytes.resize(offset + data.size());
    std::copy(data.begin(), data.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
  }

  std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> data) override {
    const std::vector<std::uint8_t>& bytes = entry_->bytes;
    // Reading at or past the end gives 0 bytes, and it keeps the subtraction below from wrapping
    // round.
    if (offset >= bytes.size()) return 0;
    // A read that crosses the end is cut short: from a file of 10 bytes, 4 asked for at offset 8
    // give 2.
    const std::size_t count =
        std::min<std::size_t>(data.size(), static_cast<std::size_t>(bytes.size() - offset));
    std::memcpy(data.data(), bytes.data() + offset, count);
    return count;
  }

  // Appends at the current end of the bytes. No position is kept, so earlier calls of WriteAt or
  // ReadAt matter only in so far as they made the file longer.
  void Write(std::span<const std::uint8_t> data) override {
    entry_->bytes.insert(entry_->bytes.end(), data.begin(), data.end());
  }

  void CommitToDisk() override {}
  std::uint64_t Size() override { return entry_->bytes.size(); }
  std::uint32_t Permissions() override { return 0666; }

 private:
  std::shared_ptr<MemoryFileSystem::Entry> entry_;
  bool exclusive_;
};

}  // namespace

void MemoryFileSystem::Put(const std::string& path, std::vector<std::uint8_t> bytes) {
  auto entry = std::make_shared<Entry>();
  entry->bytes = std::move(bytes);
  // The path gets a new, unlocked entry; the old one isn't overwritten. A File still open on the
  // old entry goes on working with the old bytes.
  files_[path] = std::move(entry);
}

// Looks at no lock, so it also gives the bytes of a file that is open for writing. The reference
// points into the entry: it ends with the entry, which Put, Remove or Clear may drop.
const std::vector<std::uint8_t>& MemoryFileSystem::Bytes(const std::string& path) const {
  const auto found = files_.find(path);
  if (found == files_.end()) throw Exception("Cannot open file " + path);
  return found->second->bytes;
}

void MemoryFileSystem::Clear() { files_.clear(); }

namespace {

/// Why the file `found` can't be opened, `exclusive` or shared: empty when it can.
std::string RefusalOf(const MemoryFileSystem::Entry* found, bool exclusive) {
  // The missing file comes first, as the tests after it read through `found`. A writer shuts out
  // everyone; shared readers shut out only another writer.
  if (!found) return "No such file";
  if (found->exclusive) return "it is being patched by another program";
  if (exclusive && found->sharedOpeners > 0) return "it is being read by another program";
  return "";
}

}  // namespace

std::unique_ptr<File> MemoryFileSystem::OpenReadWrite(const std::string& path) {
  const auto found = files_.find(path);
  const std::string refusal =
      RefusalOf(found == files_.end() ? nullptr : found->second.get(), true);
  // Past this check `found` is a real entry, because a missing one has been refused.
  if (!refusal.empty()) throw Exception("Cannot open file " + path + ": " + refusal);
  // Set before the File is made, whose destructor clears it again.
  found->second->exclusive = true;
  return std::make_unique<MemoryFile>(found->second, true);
}

std::unique_ptr<File> MemoryFileSystem::OpenShared(const std::string& path) {
  const auto found = files_.find(path);
  const std::string refusal =
      RefusalOf(found == files_.end() ? nullptr : found->second.get(), false);
  if (!refusal.empty()) throw Exception("Cannot open file " + path + ": " + refusal);
  ++found->second->sharedOpeners;
  return std::make_unique<MemoryFile>(found->second, false);
}

// Locks as OpenShared does, being refused only by a writer and counted among the shared openers,
// but words its errors differently.
std::unique_ptr<File> MemoryFileSystem::OpenToRead(const std::string& path) {
  const auto found = files_.find(path);
  if (found == files_.end()) throw Exception("Cannot read file " + path + ": No such file");
  if (found->second->exclusive) {
    throw Exception("Cannot read file " + path + ": It is open in another program");
  }
  ++found->second->sharedOpeners;
  return std::make_unique<MemoryFile>(found->second, false);
}

TempFile MemoryFileSystem::CreateTemporaryBeside(const std::string& beside,
                                                 std::uint32_t /*permissions*/) {
  // One process: the names differ by their count alone.
  return CreateUnderFreeName(beside, 0, [&](const std::string& path) {
    // No file, but the name reported as taken: CreateUnderFreeName then tries the next count.
    if (files_.count(path)) return CreateAttempt{nullptr, true};
    auto entry = std::make_shared<Entry>();
    // Held exclusively from the start, so RemoveLeftover leaves the new temporary alone until its
    // File is gone.
    entry->exclusive = true;
    files_[path] = entry;
    return CreateAttempt{std::make_unique<MemoryFile>(entry, true)};
  });
}

std::vector<std::string> MemoryFileSystem::LeftoverTemporaries(const std::string& beside) {
  const std::size_t start = NameStart(beside);
  const std::string folder = beside.substr(0, start), name = beside.substr(start);
  std::vector<std::string> found;
  for (const auto& [path, entry] : files_) {
    // Only files directly in the folder count: beside "a/rom.smc" the folder is "a/", and "a/b/x"
    // is passed over for its further slash. With no folder in `beside`, any path with a slash is
    // passed over.
    if (path.starts_with(folder) && path.find('/', folder.size()) == std::string::npos &&
        IsTemporaryNameFor(std::string_view(path).substr(folder.size()), name)) {
      found.push_back(path);
    }
  }
  return found;
}

// False both for a missing file and for one that a File still holds, so a temporary being written
// is never taken for a leftover.
bool MemoryFileSystem::RemoveLeftover(const std::string& path) noexcept {
  const auto found = files_.find(path);
  if (found == files_.end() || found->second->exclusive || found->second->sharedOpeners > 0) {
    return false;
  }
  files_.erase(found);
  return true;
}

// Moves the entry itself, not its bytes, so a File open on `from` stays attached to it, and its
// lock shows under `to`. Locks aren't checked: an entry already under `to` is dropped from the map
// even while open.
void MemoryFileSystem::Replace(const std::string& from, const std::string& to) {
  const auto found = files_.find(from);
  // Tested before anything changes, so a missing source leaves `to` as it was, and is an error
  // even when both paths are equal.
  if (found == files_.end()) throw Exception("Cannot create file " + to + ": No such file");
  if (from == to) return;
  // Keeps the entry alive through the erase, which ends the map's own reference and makes `found`
  // unusable.
  std::shared_ptr<Entry> entry = found->second;
  files_.erase(found);
  files_[to] = std::move(entry);
}

namespace {

class MemoryFolder : public Folder {
 public:
  void CommitToDisk() override {}
};

}  // namespace

std::unique_ptr<Folder> MemoryFileSystem::OpenFolderOf(const std::string& /*path*/) {
  return std::make_unique<MemoryFolder>();
}

void MemoryFileSystem::Remove(const std::string& path) noexcept { files_.erase(path); }

bool MemoryFileSystem::FileExists(const std::string& path) { return files_.count(path) > 0; }

// A missing file gives 0, just as an empty one does; FileExists tells them apart.
std::uint64_t MemoryFileSystem::FileSize(const std::string& path) {
  const auto found = files_.find(path);
  return found == files_.end() ? 0 : found->second->bytes.size();
}

// Compares entries, not contents: two files of equal bytes are different files. A missing path is
// the same as nothing, itself included.
bool MemoryFileSystem::SameFile(const std::string& a, const std::string& b) {
  const auto first = files_.find(a);
  const auto second = files_.find(b);
  return first != files_.end() && second != files_.end() && first->second == second->second;
}

}  // namespace quillane
