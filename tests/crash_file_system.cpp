#include "tests/crash_file_system.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace quillane::test {

struct CrashFileSystem::Node {
  Bytes seen;                      ///< What reads give now.
  Bytes durable;                   ///< What the disk holds.
  std::set<std::size_t> dirty;     ///< Pages written since the last push.
  std::size_t writes = 0;          ///< Positioned writes so far.
  bool exclusive = false;
  int shared = 0;

  /// The disk's bytes after a cut, keeping the dirty pages `keep` says.
  template <typename Keep>
  Bytes AfterCut(Keep keep) const {
    Bytes bytes = durable;
    std::size_t index = 0;
    for (std::size_t page : dirty) {
      const bool kept = keep(index++);
      const std::size_t begin = page * kPageSize;
      if (!kept || begin >= bytes.size()) continue;
      const std::size_t end = std::min({begin + kPageSize, bytes.size(), seen.size()});
      if (end > begin) std::memcpy(bytes.data() + begin, seen.data() + begin, end - begin);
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
  }

  std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> data) override {
    if (files_.PowerIsCut()) throw PowerCut{};
    const Bytes& seen = node_->seen;
    if (offset >= seen.size()) return 0;
    const std::size_t count =
        std::min<std::size_t>(data.size(), seen.size() - static_cast<std::size_t>(offset));
    std::memcpy(data.data(), seen.data() + offset, count);
    return count;
  }

  std::size_t Write(std::span<const std::uint8_t> data) override {
    files_.Step();
    Put(appendAt_, data);
    appendAt_ += data.size();
    return data.size();
  }

  void CommitToDisk() override {
    files_.Step();
    node_->durable = node_->seen;
    node_->dirty.clear();
  }

  std::uint64_t Size() override { return node_->seen.size(); }
  std::uint32_t Permissions() override { return 0644; }

 private:
  void Put(std::uint64_t offset, std::span<const std::uint8_t> data) {
    if (data.empty()) return;
    Bytes& seen = node_->seen;
    const std::size_t end = static_cast<std::size_t>(offset) + data.size();
    if (seen.size() < end) seen.resize(end, 0);
    std::memcpy(seen.data() + offset, data.data(), data.size());
    for (std::size_t page = static_cast<std::size_t>(offset) / CrashFileSystem::kPageSize;
         page * CrashFileSystem::kPageSize < end; ++page) {
      node_->dirty.insert(page);
    }
  }

  CrashFileSystem& files_;
  std::shared_ptr<CrashFileSystem::Node> node_;
  std::string name_;
  bool write_;
  std::uint64_t appendAt_ = 0;
};

}  // namespace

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
  return {std::make_unique<CrashFile>(*this, node, beside, true), path};
}

bool CrashFileSystem::Replace(const std::string& from, const std::string& to) {
  Step();
  if (!names_.count(from)) return false;
  NameChange change{NameChange::Move, from, to, nullptr};
  ApplyChange(names_, change);
  pending_.push_back(change);
  return true;
}

void CrashFileSystem::SyncFolderOf(const std::string&) {
  Step();
  durableNames_ = names_;
  pending_.clear();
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

Disk CrashFileSystem::Visible() const {
  Disk disk;
  for (const auto& [name, node] : names_) disk[name] = node->seen;
  return disk;
}

std::uint64_t CrashFileSystem::PossibleStates() const {
  std::uint64_t dirtyPages = 0;
  std::set<const Node*> nodes;
  for (const auto& [name, node] : names_) nodes.insert(node.get());
  for (const auto& [name, node] : durableNames_) nodes.insert(node.get());
  for (const Node* node : nodes) dirtyPages += node->dirty.size();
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
    if (firstBit.emplace(node.get(), bits).second) bits += node->dirty.size();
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
