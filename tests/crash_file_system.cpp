#include "tests/crash_file_system.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace quillane::test {

struct CrashFileSystem::Node {
  PagedBytes seen;     ///< What reads give now.
  PagedBytes durable;  ///< What the disk holds.
  std::size_t writes = 0;
  bool exclusive = false;
  int shared = 0;

  /// True when page `index` was written since the last push: what it holds
  /// on the disk after a cut is either page.
  bool Dirty(std::size_t index) const {
    return index < seen.PageCount() && !seen.SharesPage(durable, index);
  }
  std::size_t DirtyPages() const {
    std::size_t count = 0;
    for (std::size_t i = 0; i < durable.PageCount(); ++i) count += Dirty(i);
    return count;
  }

  /// The disk's bytes after a cut, keeping the dirty pages `keep` says; the
  /// size is the one last pushed.
  template <typename Keep>
  PagedBytes AfterCut(Keep keep) const {
    PagedBytes bytes = durable;
    std::size_t index = 0;
    for (std::size_t i = 0; i < durable.PageCount(); ++i) {
      if (Dirty(i) && keep(index++)) bytes.TakePage(seen, i);
    }
    return bytes;
  }
};

namespace {

/// A file of the crash file system; its lock goes with it.
class CrashFile : public File {
 public:
  CrashFile(CrashFileSystem& files, std::shared_ptr<CrashFileSystem::Node> node, std::string name,
            bool write)
      : files_(files), node_(std::move(node)), name_(std::move(name)), write_(write) {
    if (write_) {
      node_->exclusive = true;
    } else {
      ++node_->shared;
    }
  }
  ~CrashFile() override {
    if (write_) {
      node_->exclusive = false;
    } else {
      --node_->shared;
    }
  }

  void WriteAt(std::uint64_t offset, std::span<const std::uint8_t> data) override {
    if (!write_) throw Exception("Cannot write file " + name_ + ": Bad file descriptor");
    files_.Step();
    ++node_->writes;
    Put(offset, data);
    files_.Done();
  }

  std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> data) override {
    if (files_.PowerIsCut()) throw PowerCut{};
    return node_->seen.Read(offset, data);
  }

  std::size_t Write(std::span<const std::uint8_t> data) override {
    files_.Step();
    Put(appendAt_, data);
    appendAt_ += data.size();
    files_.Done();
    return data.size();
  }

  void CommitToDisk() override {
    files_.Step();
    node_->durable = node_->seen;
    files_.Done();
  }

  std::uint64_t Size() override { return node_->seen.size(); }
  std::uint32_t Permissions() override { return 0644; }

 private:
  void Put(std::uint64_t offset, std::span<const std::uint8_t> data) {
    node_->seen.Write(offset, data);
  }

  CrashFileSystem& files_;
  std::shared_ptr<CrashFileSystem::Node> node_;
  std::string name_;
  bool write_;
  std::uint64_t appendAt_ = 0;
};

}  // namespace

Disk DiskOf(const std::map<std::string, Bytes>& files) {
  Disk disk;
  for (const auto& [name, bytes] : files) disk[name] = PagedBytes(bytes);
  return disk;
}

std::optional<PagedBytes> FileOn(const Disk& disk, const std::string& name) {
  auto found = disk.find(name);
  if (found == disk.end()) return std::nullopt;
  return found->second;
}

CrashFileSystem::CrashFileSystem(const Disk& disk, std::size_t cutAfter) : cutAfter_(cutAfter) {
  for (const auto& [name, bytes] : disk) {
    auto node = std::make_shared<Node>();
    node->seen = node->durable = bytes;
    names_[name] = node;
  }
  durableNames_ = names_;
}

CrashFileSystem::~CrashFileSystem() = default;

void CrashFileSystem::Step() {
  if (cut_ || operations_ == cutAfter_) {
    cut_ = true;
    throw PowerCut{};
  }
  ++operations_;
}

void CrashFileSystem::Done() {
  if (observer_) observer_();
}

std::size_t CrashFileSystem::WritesTo(const std::string& name) const {
  auto found = names_.find(name);
  return found == names_.end() ? 0 : found->second->writes;
}

std::unique_ptr<File> CrashFileSystem::Open(const std::string& path, bool write) {
  if (cut_) throw PowerCut{};
  auto found = names_.find(path);
  if (found == names_.end()) throw Exception("Cannot open file " + path);
  Node& node = *found->second;
  if (node.exclusive || (write && node.shared > 0)) throw Exception("Cannot open file " + path);
  return std::make_unique<CrashFile>(*this, found->second, path, write);
}

std::unique_ptr<File> CrashFileSystem::OpenReadWrite(const std::string& path) {
  return Open(path, true);
}

std::unique_ptr<File> CrashFileSystem::OpenShared(const std::string& path) {
  return Open(path, false);
}

TempFile CrashFileSystem::CreateTemporaryBeside(const std::string& beside, std::uint32_t) {
  Step();
  std::string path;
  do {
    path = beside + ".tmp-" + std::to_string(++temporaries_);
  } while (names_.count(path));
  auto node = std::make_shared<Node>();
  NameChange change{NameChange::Create, path, {}, node};
  ApplyChange(names_, change);
  pending_.push_back(change);
  Done();
  return {std::make_unique<CrashFile>(*this, node, beside, true), path};
}

void CrashFileSystem::Replace(const std::string& from, const std::string& to) {
  Step();
  if (!names_.count(from)) throw Exception("Cannot create file " + to + ": No such file");
  NameChange change{NameChange::Move, from, to, nullptr};
  ApplyChange(names_, change);
  pending_.push_back(change);
  Done();
}

namespace {

/// The one folder; flushing it is CrashFileSystem::SyncFolderOf.
class CrashFolder : public Folder {
 public:
  CrashFolder(CrashFileSystem& files, std::string path) : files_(files), path_(std::move(path)) {}
  void CommitToDisk() override { files_.SyncFolderOf(path_); }

 private:
  CrashFileSystem& files_;
  std::string path_;
};

}  // namespace

std::unique_ptr<Folder> CrashFileSystem::OpenFolderOf(const std::string& path) {
  return std::make_unique<CrashFolder>(*this, path);
}

void CrashFileSystem::SyncFolderOf(const std::string&) {
  Step();
  durableNames_ = names_;
  pending_.clear();
  Done();
}

void CrashFileSystem::Remove(const std::string& path) noexcept {
  if (cut_ || !names_.count(path)) return;
  if (operations_ == cutAfter_) {
    cut_ = true;  // The power goes instead; nothing can be thrown from here.
    return;
  }
  ++operations_;
  NameChange change{NameChange::Remove, path, {}, nullptr};
  ApplyChange(names_, change);
  pending_.push_back(change);
  try {
    Done();
  } catch (...) {
    // An observer's failure shows in its own report; a removal can't throw.
  }
}

bool CrashFileSystem::FileExists(const std::string& path) {
  if (cut_) throw PowerCut{};
  return names_.count(path) > 0;
}

std::uint64_t CrashFileSystem::FileSize(const std::string& path) {
  auto found = names_.find(path);
  return found == names_.end() ? 0 : found->second->seen.size();
}

bool CrashFileSystem::SameFile(const std::string& a, const std::string& b) {
  auto first = names_.find(a), second = names_.find(b);
  return first != names_.end() && second != names_.end() && first->second == second->second;
}

void CrashFileSystem::ApplyChange(Names& names, const NameChange& change) {
  switch (change.kind) {
    case NameChange::Create:
      names[change.name] = change.node;
      break;
    case NameChange::Move: {
      auto node = names.at(change.name);
      names.erase(change.name);
      names[change.to] = node;
      break;
    }
    case NameChange::Remove:
      names.erase(change.name);
      break;
  }
}

const PagedBytes* CrashFileSystem::Seen(const std::string& name) const {
  auto found = names_.find(name);
  return found == names_.end() ? nullptr : &found->second->seen;
}

std::uint64_t CrashFileSystem::PossibleStates() const {
  std::uint64_t dirtyPages = 0;
  std::set<const Node*> nodes;
  for (const auto& [name, node] : names_) nodes.insert(node.get());
  for (const auto& [name, node] : durableNames_) nodes.insert(node.get());
  for (const Node* node : nodes) dirtyPages += node->DirtyPages();
  if (dirtyPages >= 40) return UINT64_MAX;
  return (pending_.size() + 1) << dirtyPages;
}

Disk CrashFileSystem::StateOf(std::size_t namesKept, std::uint64_t pageChoice, bool allPages,
                              std::mt19937_64* random) const {
  Names names = durableNames_;
  for (std::size_t i = 0; i < namesKept; ++i) ApplyChange(names, pending_[i]);
  // Each dirty page of every file, in a fixed order, takes one bit of the choice.
  std::map<const Node*, std::size_t> firstBit;
  std::size_t bits = 0;
  for (const auto& [name, node] : names) {
    if (firstBit.emplace(node.get(), bits).second) bits += node->DirtyPages();
  }
  Disk disk;
  for (const auto& [name, node] : names) {
    const std::size_t base = firstBit.at(node.get());
    disk[name] = node->AfterCut([&](std::size_t index) {
      if (random) return ((*random)() & 1) != 0;
      if (allPages) return pageChoice != 0;
      return ((pageChoice >> (base + index)) & 1) != 0;
    });
  }
  return disk;
}

std::vector<Disk> CrashFileSystem::StatesAfterCut(std::size_t limit,
                                                  std::mt19937_64& random) const {
  std::vector<Disk> states;
  const std::uint64_t possible = PossibleStates();
  if (possible <= limit) {
    const std::uint64_t choices = possible / (pending_.size() + 1);
    for (std::size_t kept = 0; kept <= pending_.size(); ++kept) {
      for (std::uint64_t choice = 0; choice < choices; ++choice) {
        states.push_back(StateOf(kept, choice, false, nullptr));
      }
    }
    return states;
  }
  states.push_back(StateOf(0, 0, true, nullptr));
  states.push_back(StateOf(pending_.size(), 1, true, nullptr));
  std::uniform_int_distribution<std::size_t> prefix(0, pending_.size());
  while (states.size() < limit) states.push_back(StateOf(prefix(random), 0, false, &random));
  return states;
}

}  // namespace quillane::test
