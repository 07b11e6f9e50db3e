#include "tests/crash_file_system.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <stdexcept>

namespace quillane::test {

namespace {

constexpr std::size_t kPage = PagedBytes::kPageSize;
constexpr std::size_t kSectorsPerPage = PagedBytes::kPageSize / PagedBytes::kSectorSize;
/// Mixes of the folders' names tried with the extremes, at most.
constexpr std::size_t kNameMixes = 16;
/// The allocation unit of many FAT disks: a grown file is often cut at one.
constexpr std::size_t kCluster = 32 * 1024;

using PagePtr = PagedBytes::PagePtr;

/// The old bytes a page at `index` of a grown file may show: a deleted
/// file's, different in every page, none of them zero.
PagePtr MakeStalePage(std::size_t index) {
  auto page = std::make_shared<PagedBytes::Page>();
  std::uint64_t state = 0x9e3779b97f4a7c15u * (index + 1);
  for (std::size_t i = 0; i < kPage; i += 8) {
    state += 0x9e3779b97f4a7c15u;  // splitmix64.
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
    z ^= z >> 31;
    for (std::size_t b = 0; b < 8; ++b) {
      const auto byte = static_cast<std::uint8_t>(z >> (8 * b));
      (*page)[i + b] = byte != 0 ? byte : 0xA5;
    }
  }
  return page;
}

}  // namespace

struct CrashFileSystem::Node {
  PagedBytes seen;     ///< What reads give now.
  PagedBytes durable;  ///< What the disk holds for sure.
  /// Every page written since the last push: what it held after each write
  /// to it, oldest first.
  std::map<std::size_t, std::vector<PagePtr>> versions;
  /// Where writes since the last push ended, past the size pushed.
  std::set<std::uint64_t> writeEnds;
  std::size_t writes = 0;
  /// The name the file was last moved to, while the entry of that name has
  /// not had the file's size and data written into it (its push since).
  std::string movedToAwaitingEntry;
  /// That name's folder was flushed before the file was pushed: the flush
  /// wrote the entry as it stood, empty.
  bool emptyEntryFlushed = false;
  bool exclusive = false;
  int shared = 0;

  /// Whether the versions of pages are kept: only cuts look at them.
  bool tracked = true;

  void Wrote(std::uint64_t offset, std::size_t count) {
    if (count == 0 || !tracked) return;
    const std::uint64_t end = offset + count;
    for (std::size_t i = offset / kPage; i <= (end - 1) / kPage; ++i) {
      versions[i].push_back(seen.PageAt(i));
    }
    if (end > durable.size()) writeEnds.insert(end);
  }

  void Pushed() {
    movedToAwaitingEntry.clear();
    emptyEntryFlushed = false;
    durable = seen;
    versions.clear();
    writeEnds.clear();
  }

  bool Unpushed() const { return !versions.empty() || seen.size() != durable.size(); }


  /// Old bytes found in page `index`, one the file grew into since its
  /// push, made once a page.
  mutable std::map<std::size_t, PagePtr> stalePages;

  /// What page `index` holds after a cut that lost what was written to it:
  /// its pushed bytes, or past the pushed size zeros or, when `stale`, the
  /// old bytes of whatever the disk held there before.
  const PagePtr& Lost(std::size_t index, bool stale = false) const {
    if (index < durable.PageCount()) return durable.PageAt(index);
    return stale ? StalePage(index) : PagedBytes::ZeroPage();
  }
  const PagePtr& StalePage(std::size_t index) const {
    PagePtr& page = stalePages[index];
    if (!page) page = MakeStalePage(index);
    return page;
  }

  /// Whether page `index` lies past the pushed size, where a lost page can
  /// hold old bytes.
  bool PastPushed(std::size_t index) const { return index >= durable.PageCount(); }
  bool Grown() const { return seen.size() > durable.size(); }

  /// The sizes a cut may leave, smallest first.
  std::vector<std::uint64_t> Sizes() const {
    std::set<std::uint64_t> sizes(writeEnds.begin(), writeEnds.end());
    sizes.insert(durable.size());
    sizes.insert(seen.size());
    for (std::uint64_t at = (durable.size() / kPage + 1) * kPage; at < seen.size(); at += kPage) {
      sizes.insert(at);
    }
    return {sizes.begin(), sizes.end()};
  }

  /// The smallest size a cut may leave that holds page `index` whole, or
  /// as much of it as the file has.
  std::uint64_t SizeHolding(std::size_t index) const {
    const std::uint64_t need = std::min<std::uint64_t>((index + 1) * kPage, seen.size());
    for (std::uint64_t size : Sizes()) {
      if (size >= need) return size;
    }
    return seen.size();
  }

  /// The file after a cut that leaves it at `size`, each unpushed page
  /// as `pick` says: pick(index, its versions) gives the page.
  template <typename Pick>
  PagedBytes AfterCut(std::uint64_t size, Pick pick) const {
    PagedBytes bytes = seen;
    const std::size_t pages = static_cast<std::size_t>((size + kPage - 1) / kPage);
    for (const auto& [index, written] : versions) {
      if (index < pages) bytes.SetPage(index, pick(index, written));
    }
    bytes.Truncate(static_cast<std::size_t>(size));
    return bytes;
  }

  PagedBytes AllLost(std::uint64_t size, bool stale = false) const {
    return AfterCut(size, [&](std::size_t i, const auto&) { return Lost(i, stale); });
  }
  PagedBytes AllNewest(std::uint64_t size) const {
    return AfterCut(size, [&](std::size_t, const auto& written) { return written.back(); });
  }

  /// A page whose sectors each hold the version `choose(sector)` gives:
  /// 0 the lost one, n the n-th written.
  template <typename Choose>
  PagePtr Torn(std::size_t index, const std::vector<PagePtr>& written, bool stale,
               Choose choose) const {
    auto page = std::make_shared<PagedBytes::Page>();
    for (std::size_t s = 0; s < kSectorsPerPage; ++s) {
      const std::size_t version = choose(s);
      const PagePtr& from = version == 0 ? Lost(index, stale) : written[version - 1];
      std::memcpy(page->data() + s * PagedBytes::kSectorSize,
                  from->data() + s * PagedBytes::kSectorSize, PagedBytes::kSectorSize);
    }
    return page;
  }

  /// A state drawn from `random`: a size among those a cut may leave,
  /// and each page lost, at one of its versions, or torn.
  PagedBytes Drawn(std::mt19937_64& random) const {
    const std::vector<std::uint64_t> sizes = Sizes();
    const std::uint64_t size =
        sizes[std::uniform_int_distribution<std::size_t>(0, sizes.size() - 1)(random)];
    // How much is kept varies from state to state, so that nearly lost and
    // nearly kept files are drawn too.
    const double keep = std::uniform_real_distribution<double>(0, 1)(random);
    std::uniform_real_distribution<double> chance(0, 1);
    // Lost pages past the pushed size: all zeros, all old bytes, or a mix.
    const double stale = std::uniform_int_distribution<int>(0, 2)(random) / 2.0;
    return AfterCut(size, [&](std::size_t i, const std::vector<PagePtr>& written) -> PagePtr {
      const bool old = chance(random) < stale;
      if (chance(random) >= keep) return Lost(i, old);
      std::uniform_int_distribution<std::size_t> version(0, written.size());
      if (chance(random) < 0.25) {
        return Torn(i, written, old, [&](std::size_t) { return version(random); });
      }
      return written[std::uniform_int_distribution<std::size_t>(0, written.size() - 1)(random)];
    });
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
    files_.CountOperationOrCutPower();
    files_.NameOperation("write", name_, offset, data.size());
    ++node_->writes;
    Put(offset, data);
    files_.NotifyOperationDone();
  }

  std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> data) override {
    if (files_.PowerIsCut()) throw PowerCut{};
    return node_->seen.Read(offset, data);
  }

  void Write(std::span<const std::uint8_t> data) override {
    files_.CountOperationOrCutPower();
    files_.NameOperation("append", name_, appendAt_, data.size());
    Put(appendAt_, data);
    appendAt_ += data.size();
    files_.NotifyOperationDone();
  }

  void CommitToDisk() override {
    files_.CountOperationOrCutPower();
    files_.NameOperation("push to the disk", name_);
    node_->Pushed();
    files_.NotifyOperationDone();
  }

  std::uint64_t Size() override { return node_->seen.size(); }
  std::uint32_t Permissions() override { return 0644; }

 private:
  void Put(std::uint64_t offset, std::span<const std::uint8_t> data) {
    node_->seen.Write(offset, data);
    node_->Wrote(offset, data.size());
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

CrashFileSystem::CrashFileSystem(const Disk& disk, std::size_t cutAfter, bool tracksCuts)
    : cutAfter_(cutAfter), tracksCuts_(tracksCuts) {
  for (const auto& [name, bytes] : disk) {
    auto node = NewNode();
    node->seen = node->durable = bytes;
    names_[name] = node;
  }
  durableNames_ = names_;
}

CrashFileSystem::~CrashFileSystem() = default;

std::shared_ptr<CrashFileSystem::Node> CrashFileSystem::NewNode() const {
  auto node = std::make_shared<Node>();
  node->tracked = tracksCuts_;
  return node;
}

void CrashFileSystem::CountOperationOrCutPower() {
  if (cut_ || operations_ == cutAfter_) {
    cut_ = true;
    throw PowerCut{};
  }
  ++operations_;
}

void CrashFileSystem::NotifyOperationDone() {
  if (observer_) observer_();
}

std::string CrashFileSystem::LastOperation() const {
  std::string text = std::string(last_.what);
  if (last_.size > 0) {
    char at[64];
    std::snprintf(at, sizeof at, " %zu bytes at 0x%llX to", last_.size,
                  static_cast<unsigned long long>(last_.offset));
    text += at;
  }
  return text + " " + last_.name;
}

std::size_t CrashFileSystem::WritesTo(const std::string& name) const {
  auto found = names_.find(name);
  return found == names_.end() ? 0 : found->second->writes;
}

std::string CrashFileSystem::FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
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

void CrashFileSystem::Record(const std::string& folder, NameChange change) {
  ApplyChange(names_, change);
  pending_[folder].push_back(std::move(change));
}

TempFile CrashFileSystem::CreateTemporaryBeside(const std::string& beside, std::uint32_t) {
  CountOperationOrCutPower();
  std::string path;
  do {
    path = beside + ".tmp-" + std::to_string(++temporaries_);
  } while (names_.count(path));
  NameOperation("create", path);
  auto node = NewNode();
  Record(FolderOf(path), {NameChange::Create, path, {}, node});
  NotifyOperationDone();
  return {std::make_unique<CrashFile>(*this, node, beside, true), path};
}

void CrashFileSystem::Replace(const std::string& from, const std::string& to) {
  CountOperationOrCutPower();
  if (!names_.count(from)) throw Exception("Cannot create file " + to + ": No such file");
  if (FolderOf(from) != FolderOf(to)) {
    throw std::logic_error("a move between folders is not modelled: " + from + " to " + to);
  }
  NameOperation("move to", to);
  names_.at(from)->movedToAwaitingEntry = to;
  Record(FolderOf(to), {NameChange::Move, from, to, nullptr});
  NotifyOperationDone();
}

void CrashFileSystem::MoveIntoPlace(TempFile& temp, const std::string& to) {
  // The system's own order of the steps, each step as this file system
  // makes it.
  class Steps : public MoveSteps {
   public:
    Steps(CrashFileSystem& files, TempFile& temp, const std::string& to)
        : files_(files), temp_(temp), to_(to) {}
    void Close() override { temp_.file.reset(); }
    void Rename() override {
      moved_ = files_.names_.count(temp_.path) ? files_.names_.at(temp_.path) : nullptr;
      files_.Replace(temp_.path, to_);
    }
    void PushMoved() override {
      files_.CountOperationOrCutPower();
      files_.NameOperation("push to the disk", to_);
      if (moved_) moved_->Pushed();
      files_.NotifyOperationDone();
    }

   private:
    CrashFileSystem& files_;
    TempFile& temp_;
    const std::string& to_;
    std::shared_ptr<Node> moved_;
  } steps(*this, temp, to);
  MoveInOrder(moveOrder_, steps);
}

namespace {

/// A folder held open; flushing it is CrashFileSystem::SyncFolderOf.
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

void CrashFileSystem::FlushFolder(const std::string& folder) {
  auto found = pending_.find(folder);
  if (found == pending_.end()) return;
  for (const NameChange& change : found->second) {
    ApplyChange(durableNames_, change);
    if (change.kind != NameChange::Move) continue;
    Node& moved = *durableNames_.at(change.to);
    if (moved.movedToAwaitingEntry == change.to) moved.emptyEntryFlushed = true;
  }
  pending_.erase(found);
}

void CrashFileSystem::SyncFolderOf(const std::string& path) {
  CountOperationOrCutPower();
  NameOperation("flush the folder of", path);
  FlushFolder(FolderOf(path));
  NotifyOperationDone();
}

void CrashFileSystem::Remove(const std::string& path) noexcept {
  if (cut_ || !names_.count(path)) return;
  if (operations_ == cutAfter_) {
    cut_ = true;  // The power goes instead; nothing can be thrown from here.
    return;
  }
  ++operations_;
  NameOperation("remove", path);
  Record(FolderOf(path), {NameChange::Remove, path, {}, nullptr});
  try {
    NotifyOperationDone();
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

const PagedBytes* CrashFileSystem::CurrentContent(const std::string& name) const {
  auto found = names_.find(name);
  return found == names_.end() ? nullptr : &found->second->seen;
}

CrashFileSystem::Names CrashFileSystem::NamesKeeping(const KeptNames& kept) const {
  Names names = durableNames_;
  for (const auto& [folder, count] : kept) {
    const std::vector<NameChange>& changes = pending_.at(folder);
    for (std::size_t i = 0; i < count; ++i) ApplyChange(names, changes[i]);
  }
  return names;
}

std::vector<CrashFileSystem::KeptNames> CrashFileSystem::EveryMixOfNames(std::size_t limit) const {
  std::vector<KeptNames> mixes{{}};
  for (const auto& [folder, changes] : pending_) {
    std::vector<KeptNames> longer;
    for (const KeptNames& mix : mixes) {
      for (std::size_t kept = 0; kept <= changes.size(); ++kept) {
        longer.push_back(mix);
        longer.back()[folder] = kept;
      }
    }
    mixes = std::move(longer);
    if (mixes.size() > limit) {
      // Too many to try every one: only nothing kept and everything kept.
      KeptNames all;
      for (const auto& [name, list] : pending_) all[name] = list.size();
      return {KeptNames{}, all};
    }
  }
  return mixes;
}

std::vector<const CrashFileSystem::Node*> CrashFileSystem::NodesAnyStateCanHold() const {
  std::set<const Node*> nodes;
  for (const auto& [name, node] : names_) nodes.insert(node.get());
  for (const auto& [name, node] : durableNames_) nodes.insert(node.get());
  for (const auto& [folder, changes] : pending_) {
    for (const NameChange& change : changes) {
      if (change.node) nodes.insert(change.node.get());
    }
  }
  return {nodes.begin(), nodes.end()};
}

Disk CrashFileSystem::StateOf(const Names& names, const ContentAfterCut& content) {
  Disk disk;
  std::map<const Node*, PagedBytes> made;  // One content per file, whatever its names.
  for (const auto& [name, node] : names) {
    if (node->emptyEntryFlushed && name == node->movedToAwaitingEntry) {
      disk[name] = PagedBytes();  // The entry the move made, still empty.
      continue;
    }
    auto found = made.find(node.get());
    if (found == made.end()) found = made.emplace(node.get(), content(*node)).first;
    disk[name] = found->second;
  }
  return disk;
}

Disk CrashFileSystem::StateKeepingNothingUnflushed() const {
  return StateOf(durableNames_, [](const Node& node) { return node.durable; });
}

std::vector<Disk> CrashFileSystem::StatesAfterCut(std::size_t sampled,
                                                  std::mt19937_64& random) const {
  if (!tracksCuts_) throw std::logic_error("made without cuts, the file system kept no versions");
  const std::vector<KeptNames> mixes = EveryMixOfNames(kNameMixes);
  const std::vector<const Node*> nodes = NodesAnyStateCanHold();
  std::vector<Disk> states;
  if (std::none_of(nodes.begin(), nodes.end(), [](const Node* n) { return n->Unpushed(); })) {
    for (const KeptNames& mix : mixes) {
      states.push_back(StateOf(NamesKeeping(mix), [](const Node& node) { return node.durable; }));
    }
    return states;
  }

  // The extremes, each once.
  const Names none = NamesKeeping(mixes.front()), all = NamesKeeping(mixes.back());
  auto addOnce = [&](Disk disk) {
    if (std::find(states.begin(), states.end(), disk) == states.end()) {
      states.push_back(std::move(disk));
    }
  };
  const ContentAfterCut extremes[] = {
      [](const Node& n) { return n.durable; },
      [](const Node& n) { return n.AllNewest(n.seen.size()); },
      [](const Node& n) { return n.AllLost(n.seen.size()); },
      [](const Node& n) { return n.AllNewest(n.durable.size()); },
      [](const Node& n) { return n.AllLost(n.seen.size(), true); },
  };
  for (const Names* names : {&none, &all}) {
    for (const ContentAfterCut& content : extremes) addOnce(StateOf(*names, content));
  }
  for (std::size_t i = 1; i + 1 < mixes.size(); ++i) {
    const Names names = NamesKeeping(mixes[i]);
    addOnce(StateOf(names, extremes[0]));
    addOnce(StateOf(names, extremes[1]));
  }

  // Each file alone lost, or alone kept: the image's writes lost while
  // the backup's are kept, and the reverse.
  const std::size_t unpushedFiles =
      std::count_if(nodes.begin(), nodes.end(), [](const Node* n) { return n->Unpushed(); });
  if (unpushedFiles > 1) {
    for (const Node* alone : nodes) {
      if (!alone->Unpushed()) continue;
      for (const bool stale : {false, true}) {
        addOnce(StateOf(all, [&](const Node& n) {
          return &n == alone ? n.AllLost(n.seen.size(), stale) : n.AllNewest(n.seen.size());
        }));
        addOnce(StateOf(all, [&](const Node& n) {
          return &n == alone ? n.AllNewest(n.seen.size()) : n.AllLost(n.seen.size(), stale);
        }));
      }
    }
  }

  // A file grown since its push: the pages inside its pushed size lost and
  // those past it kept, and the reverse, with old bytes in the lost pages
  // past it, at its current size and at the sizes a cut short of it most
  // likely leaves (the first page and the first 32 KiB cluster past the
  // pushed size, where a size says least or says wrong).
  for (const Node* grown : nodes) {
    if (!grown->Grown()) continue;
    const std::uint64_t pushed = grown->durable.size();
    std::set<std::uint64_t> sizes{grown->seen.size()};
    for (const std::uint64_t unit : {std::uint64_t{kPage}, std::uint64_t{kCluster}}) {
      const std::uint64_t next = (pushed / unit + 1) * unit;
      if (next < grown->seen.size()) sizes.insert(next);
    }
    for (const std::uint64_t size : sizes) {
      for (const bool insideLost : {true, false}) {
        addOnce(StateOf(all, [&](const Node& n) {
          if (&n != grown) return n.AllNewest(n.seen.size());
          return n.AfterCut(size, [&](std::size_t i, const auto& versions) {
            return n.PastPushed(i) == insideLost ? versions.back() : n.Lost(i, true);
          });
        }));
      }
      addOnce(StateOf(all, [&](const Node& n) {
        return &n == grown ? n.AllLost(size, true) : n.AllNewest(n.seen.size());
      }));
    }
  }

  // Near the extremes: one page alone lost, or alone kept.
  std::size_t unpushedPages = 0;
  for (const Node* node : nodes) unpushedPages += node->versions.size();
  if (unpushedPages <= kNearExtremePages) {
    for (const Node* alone : nodes) {
      for (const auto& [page, written] : alone->versions) {
        for (const bool stale : {false, true}) {
          if (stale && !alone->PastPushed(page)) continue;
          states.push_back(StateOf(all, [&](const Node& n) {
            if (&n != alone) return n.AllNewest(n.seen.size());
            return n.AfterCut(n.seen.size(), [&](std::size_t i, const auto& versions) {
              return i == page ? n.Lost(i, stale) : versions.back();
            });
          }));
        }
        for (const bool stale : {false, true}) {
          if (stale && !alone->Grown()) continue;
          states.push_back(StateOf(all, [&](const Node& n) {
            if (&n != alone) return n.durable;
            return n.AfterCut(n.SizeHolding(page), [&](std::size_t i, const auto& versions) {
              return i == page ? versions.back() : n.Lost(i, stale);
            });
          }));
        }
      }
    }
  }

  // Drawn at random: each folder's names, and each file's size and pages.
  for (std::size_t i = 0; i < sampled; ++i) {
    KeptNames kept;
    for (const auto& [folder, changes] : pending_) {
      kept[folder] = std::uniform_int_distribution<std::size_t>(0, changes.size())(random);
    }
    states.push_back(StateOf(NamesKeeping(kept), [&](const Node& n) { return n.Drawn(random); }));
  }
  return states;
}

}  // namespace quillane::test
