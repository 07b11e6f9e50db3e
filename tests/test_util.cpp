/*
 * Gives the tests scripted dialog answers, throwaway folders, hand-built patches and a file system
 * that works on real files while it records and can be told to fail. RecordingFileSystem hands out
 * opened files, temporary copies and folders inside wrappers that pass calls on to the real
 * object. The wrappers share its switches, lists and counters through a reference, so it must
 * outlive them. A switch makes a step throw with a fixed message, and tests read afterwards what
 * was reached and in which order.
 */
#include "tests/test_util.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "patcher/patcher.h"
#include "patchset/builtin_patches.h"

namespace quillane::test {

std::vector<std::string> FixKeys() {
  return {kFixKeys.begin(), kFixKeys.end()};
}

void ScriptedDialogs::ShowInformation(const std::string& text) {
  shown.push_back("information: " + text);
  last = text;
  // The hook runs last, so it already finds this text in `shown` and `last`.
  if (onInformation) onInformation(text);
}

TAnswer ScriptedDialogs::Confirm(const std::string& question) {
  shown.push_back("confirm: " + question);
  return answer;
}

void ScriptedDialogs::ShowError(const std::string& text) {
  shown.push_back("error: " + text);
  // Here `last` carries the "error: " prefix, unlike after ShowInformation; `errors` keeps the
  // bare text.
  last = "error: " + text;
  errors.push_back(text);
}

void ScriptedDialogs::NoteHeaderless() {
  // Counted in either mode; `notes_` decides only whether the note also appears among the shown
  // lines.
  ++headerless;
  if (notes_ == Notes::Shown) shown.push_back("headerless");
}

TRunRequest AllFixesRun(const std::string& rom, std::optional<TAnswer> backup,
                        const std::string& output) {
  return {rom, {"main", "all"}, output, backup};
}

TempDir::TempDir() {
  static std::atomic<int> counter{0};
  auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  // The counter keeps two folders apart when one process makes them within the same clock tick.
  // create_directories accepts a folder that already exists, so uniqueness rests on the name
  // alone.
  path_ = std::filesystem::temp_directory_path() /
          ("quillane-test-" + std::to_string(stamp) + "-" + std::to_string(counter++));
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ignored;
  // A test may have taken write permission from the folder, and its entries could not be removed
  // then. The error_code overloads keep the destructor from throwing.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> TempDir::Names() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path_)) {
    names.push_back(entry.path().filename().string());
  }
  // directory_iterator gives entries in no set order; sorting lets tests compare with a fixed
  // list.
  std::sort(names.begin(), names.end());
  return names;
}

// A file that cannot be opened reads as empty, with no error. The stream buffer iterators take
// each byte as it is, white space included.
Bytes ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

void ApplyPatches(const std::string& path, const std::vector<std::string>& keys,
                  const PatchSource& source, std::int64_t shift) {
  // The set is built before the file is opened, and as the earlier local it is destroyed after the
  // patcher.
  const PatchSet set(source, keys);
  TPatcher patcher(RealFileSystem().OpenReadWrite(path), path, set, shift);
  for (const std::string& key : keys) patcher.ApplyPatch(key);
}

std::string WithReason([[maybe_unused]] const std::string& message, const std::string& head,
                       [[maybe_unused]] const std::string& posix) {
#ifdef _WIN32
  // The system's wording varies on Windows, so a message that starts with the head and has some
  // reason after it is returned as its own expectation. Any other message, even one ending right
  // after the colon, gets a placeholder that shows up in the failed comparison.
  const std::string lead = head + ": ";
  if (message.size() > lead.size() && message.starts_with(lead)) return message;
  return lead + "<the system's reason>";
#else
  return head + ": " + posix;
#endif
}

Bytes Pattern(std::size_t size, std::uint32_t seed) {
  Bytes bytes(size);
  // The shifts below would keep a zero state at zero for good; the + 1 lets seed 0 start from 1,
  // which makes the first byte 0x21. Equal seeds give equal bytes, and a shorter pattern is the
  // beginning of a longer one.
  std::uint32_t state = seed * 2654435761u + 1;
  for (auto& byte : bytes) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    byte = static_cast<std::uint8_t>(state);
  }
  return bytes;
}

PatchBuilder::PatchBuilder() : bytes_{'P', 'A', 'T', 'C', 'H'} {}

void PatchBuilder::PutNumber(std::uint32_t value, int len) {
  // Highest byte first: 0x012345 in three bytes becomes 01 23 45. Bits above `len` bytes are
  // dropped.
  for (int i = len - 1; i >= 0; --i) bytes_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// `data` must hold 1 to 65535 bytes: a length field of 0 marks a run instead, and 65536 would also
// be stored as 0.
PatchBuilder& PatchBuilder::Literal(std::uint32_t offset, const Bytes& data) {
  PutNumber(offset, 3);
  PutNumber(static_cast<std::uint32_t>(data.size()), 2);
  bytes_.insert(bytes_.end(), data.begin(), data.end());
  return *this;
}

PatchBuilder& PatchBuilder::Run(std::uint32_t offset, std::uint16_t count, std::uint8_t value) {
  PutNumber(offset, 3);
  // The zero length tells a run from a literal. Run(0x10, 3, 0xFF) appends 00 00 10, 00 00, 00 03,
  // FF.
  PutNumber(0, 2);
  PutNumber(count, 2);
  bytes_.push_back(value);
  return *this;
}

// Nothing is checked or framed, so broken or cut-off records can be built too.
PatchBuilder& PatchBuilder::Raw(const Bytes& bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  return *this;
}

Bytes PatchBuilder::End() const {
  // The end mark goes on a copy, so the builder can take more records and be ended again.
  Bytes patch = bytes_;
  patch.insert(patch.end(), {'E', 'O', 'F'});
  return patch;
}

PatchSet LoadSet(const std::vector<std::pair<std::string, Bytes>>& patches) {
  MemoryPatches source;
  std::vector<std::string> keys;
  for (const auto& [key, patch] : patches) source.Add(key, patch), keys.push_back(key);
  PatchSet set(source, keys);
  // A caller gets a complete set or an exception, never a partial set.
  if (!set.Complete()) throw std::runtime_error("a patch of the set does not read whole");
  return set;
}

Bytes MemoryPatches::Load(const std::string& name) const {
  // Noted before the lookup, so a name that is not found is listed as well.
  loaded_.push_back(name);
  auto found = patches_.find(name);
  if (found == patches_.end()) throw Exception("Resource " + name + " not found");
  return found->second;
}

namespace {

/// A real file whose positioned writes are recorded.
class RecordedTarget : public File {
 public:
  RecordedTarget(std::unique_ptr<File> file, std::string path, RecordingFileSystem& files)
      : file_(std::move(file)), path_(std::move(path)), files_(files) {}
  void WriteAt(std::uint64_t offset, std::span<const std::uint8_t> data) override {
    // Recorded first, so a write that then throws still appears in the list.
    files_.writes.push_back({offset, data.size()});
    file_->WriteAt(offset, data);
  }
  std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> data) override {
    // Offering half the buffer forces a short read: of 4096 bytes asked for, at most 2048 arrive
    // and the count says so.
    return file_->ReadAt(offset, files_.failBackupRead ? data.first(data.size() / 2) : data);
  }
  void Write(std::span<const std::uint8_t> data) override { file_->Write(data); }
  void CommitToDisk() override {
    if (!files_.failCommit.empty()) {
      throw Exception("Cannot write file " + path_ + ": " + files_.failCommit);
    }
    file_->CommitToDisk();
    // Reached only when the real commit did not throw, so this counts successes.
    ++files_.commits;
  }
  std::uint64_t Size() override { return file_->Size(); }
  std::uint32_t Permissions() override { return file_->Permissions(); }

 private:
  std::unique_ptr<File> file_;
  std::string path_;
  RecordingFileSystem& files_;
};

/// A new real file that stops writing after a number of bytes, or whose
/// push to the disk fails with a given reason.
class FailingFile : public File {
 public:
  FailingFile(std::unique_ptr<File> file, std::string name, RecordingFileSystem& files)
      : file_(std::move(file)),
        name_(std::move(name)),
        files_(files),
        budget_(files.failBackupWriteAfter) {}
  void WriteAt(std::uint64_t offset, std::span<const std::uint8_t> data) override {
    file_->WriteAt(offset, data);
  }
  std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> data) override {
    return file_->ReadAt(offset, data);
  }
  void Write(std::span<const std::uint8_t> data) override {
    // The hook gets the number of the write, from 1, before its bytes reach the file. Writes made
    // while no hook is set are not numbered.
    if (files_.onCopyWrite) files_.onCopyWrite(++writes_);
    // Acts like a disk filling up: with a budget of 100, a first write of 64 goes through and
    // leaves 36; a second puts down 36 bytes and then throws. The partial data stays in the file.
    std::size_t allowed = std::min(data.size(), budget_);
    budget_ -= allowed;
    file_->Write(data.first(allowed));
    if (allowed < data.size()) {
      throw Exception("Cannot write file " + name_ + ": No space left on device");
    }
  }
  void CommitToDisk() override {
    if (!files_.failCopyCommit.empty()) {
      throw Exception("Cannot write file " + name_ + ": " + files_.failCopyCommit);
    }
    file_->CommitToDisk();
    ++files_.copyCommits;
  }
  std::uint64_t Size() override { return file_->Size(); }
  std::uint32_t Permissions() override { return file_->Permissions(); }

 private:
  std::unique_ptr<File> file_;
  std::string name_;
  RecordingFileSystem& files_;
  std::size_t budget_;
  int writes_ = 0;
};

}  // namespace

std::unique_ptr<File> RecordingFileSystem::OpenReadWrite(const std::string& path) {
  opened.push_back("read-write " + path);
  return std::make_unique<RecordedTarget>(RealFileSystem().OpenReadWrite(path), path, *this);
}

TempFile RecordingFileSystem::CreateTemporaryBeside(const std::string& beside,
                                                    std::uint32_t permissions) {
  TempFile temp = RealFileSystem().CreateTemporaryBeside(beside, permissions);
  // The wrapper is given `beside`, so its errors name the file the copy is for and not the
  // temporary one.
  temp.file = std::make_unique<FailingFile>(std::move(temp.file), beside, *this);
  return temp;
}

void RecordingFileSystem::Replace(const std::string& from, const std::string& to) {
  // Thrown before anything is moved, so both files stay as they were and no event is noted.
  if (failReplace) throw Exception("Cannot create file " + to + ": Permission denied");
  RealFileSystem().Replace(from, to);
  events.push_back("replace " + to);
}

namespace {

/// A real folder whose flush can be made to fail, noted in the events.
class RecordedFolder : public Folder {
 public:
  RecordedFolder(std::unique_ptr<Folder> folder, std::string path, RecordingFileSystem& files)
      : folder_(std::move(folder)), path_(std::move(path)), files_(files) {}
  void CommitToDisk() override {
    if (!files_.failFolderSync.empty()) {
      throw Exception("Cannot write file " + path_ + ": " + files_.failFolderSync);
    }
    folder_->CommitToDisk();
    // Noted after the flush succeeds, in the same list as the replacements, so tests can check
    // which came first.
    files_.events.push_back("sync folder of " + path_);
  }

 private:
  std::unique_ptr<Folder> folder_;
  std::string path_;
  RecordingFileSystem& files_;
};

}  // namespace

std::unique_ptr<Folder> RecordingFileSystem::OpenFolderOf(const std::string& path) {
  // Fails at opening, whereas `failFolderSync` lets the folder open and fails its later commit.
  if (!failFolderOpen.empty()) throw Exception("Cannot create file " + path + ": " + failFolderOpen);
  return std::make_unique<RecordedFolder>(RealFileSystem().OpenFolderOf(path), path, *this);
}

}  // namespace quillane::test
