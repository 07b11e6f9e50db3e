// The Windows side of the platform layer: patches found as resources,
// exclusive opens, the file-exists test, moves and folder flushes, console
// interrupts held back, and paths outside the ANSI code page, all on the
// real system calls.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which it builds on.
#include <winver.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "patcher/ips.h"
#include "patchset/builtin_patches.h"
#include "platform/file.h"
#include "platform/interrupts.h"
#include "platform/long_path-win32.h"
#include "platform/resources.h"
#include "platform/standard_streams.h"
#include "platform/unicode-win32.h"
#include "resources/version.h"
#include "tests/test_util.h"
#include "run/patch_run.h"

namespace quillane {
namespace {

using test::Bytes;
using test::Pattern;
using test::TempDir;

namespace fs = std::filesystem;

/// A path as the program holds it: UTF-8.
std::string Utf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// The streams below take the path itself, so names outside the ANSI code
// page work here as they must in the code under test.
Bytes ReadPath(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WritePath(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

/// The message of the Exception that `action` throws, or "" when none is.
template <typename Action>
std::string MessageOf(Action action) {
  try {
    action();
  } catch (const Exception& error) {
    return error.what();
  }
  return "";
}

/// The message of what `action` throws, up to the system's reason after
/// `head` ("Cannot open file <path>"): `head` alone when a reason follows.
template <typename Action>
std::string HeadOf(Action action, const std::string& head) {
  const std::string message = MessageOf(action);
  if (message.size() > head.size() + 2 && message.starts_with(head + ": ")) return head;
  return message;
}

/// `image` with `patch` applied, computed here from the parsed records.
Bytes Applied(Bytes image, const Bytes& patch) {
  for (const IpsRecord& record : ParseIps(patch, "expected")) {
    const std::size_t length = record.isRun ? record.count : record.size;
    if (image.size() < record.offset + length) image.resize(record.offset + length);
    for (std::size_t i = 0; i < length; ++i) {
      image[record.offset + i] = record.isRun ? record.value : patch[record.dataIndex + i];
    }
  }
  return image;
}

FileSystem& Files() {
  return RealFileSystem();
}

TEST(Win32Resources, FindsEachPatchByItsKeyInAnyLetterCase) {
  for (std::string_view stored : kPatchNames) {
    SCOPED_TRACE(std::string(stored));
    std::string lower(stored), mixed(stored);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::transform(mixed.begin() + 1, mixed.end(), mixed.begin() + 1,
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const std::span<const std::uint8_t> item = FindBuiltinResource("IPS", stored);
    EXPECT_EQ(Bytes(item.begin(), item.end()),
              test::ReadAll(std::string(QUILLANE_PATCH_DIR) + "/" + std::string(stored)))
        << "the resource holds the patch file's bytes";
    for (const std::string& key : {lower, mixed}) {
      const std::span<const std::uint8_t> found = FindBuiltinResource("IPS", key);
      EXPECT_EQ(found.data(), item.data()) << key;
      EXPECT_EQ(found.size(), item.size()) << key;
    }
    EXPECT_EQ(FindBuiltinResource("ips", lower).data(), item.data());
  }
}

TEST(Win32Resources, AMissingKeyIsNamedAsPassed) {
  for (const std::string key : {"Nothing", "main2", "", "#1"}) {
    EXPECT_EQ(MessageOf([&] { FindBuiltinResource("IPS", key); }),
              "Resource " + key + " not found");
  }
  EXPECT_EQ(MessageOf([] { FindBuiltinResource("RCDATA", "main"); }), "Resource main not found");
}

TEST(Win32Resources, TheManifestIsBuiltInAndGivesCommonControls6) {
  HRSRC info = ::FindResourceW(nullptr, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));  // RT_MANIFEST
  ASSERT_NE(info, nullptr);
  const auto* bytes =
      static_cast<const std::uint8_t*>(::LockResource(::LoadResource(nullptr, info)));
  EXPECT_EQ(Bytes(bytes, bytes + ::SizeofResource(nullptr, info)),
            test::ReadAll(QUILLANE_MANIFEST));

  // The system accepts the manifest: the common controls it loads for this
  // program are the side-by-side assembly of version 6.
  HMODULE controls = ::LoadLibraryW(L"comctl32.dll");
  ASSERT_NE(controls, nullptr);
  std::wstring path(MAX_PATH, L'\0');
  path.resize(::GetModuleFileNameW(controls, path.data(), MAX_PATH));
  std::transform(path.begin(), path.end(), path.begin(), ::towlower);
  const std::wstring assembly = sizeof(void*) == 8 ? L"\\winsxs\\amd64_" : L"\\winsxs\\x86_";
  EXPECT_NE(path.find(assembly + L"microsoft.windows.common-controls_6595b64144ccf1df_6."),
            std::wstring::npos)
      << win32::Narrow(path);
  ::FreeLibrary(controls);
}

// The resource types as wide names (RT_ICON and RT_GROUP_ICON are narrow here).
const wchar_t* const kIconType = MAKEINTRESOURCEW(3);
const wchar_t* const kGroupIconType = MAKEINTRESOURCEW(14);

/// The bytes of a resource of this program, or an empty span.
std::span<const std::uint8_t> OwnResource(const wchar_t* name, const wchar_t* type) {
  HRSRC info = ::FindResourceW(nullptr, name, type);
  if (!info) return {};
  return {static_cast<const std::uint8_t*>(::LockResource(::LoadResource(nullptr, info))),
          ::SizeofResource(nullptr, info)};
}

std::uint16_t Word(const std::uint8_t* bytes) {
  return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

TEST(Win32Resources, TheIconIsOneImageOf32By32PixelsIn24BitColour) {
  // The icon group: a 6-byte header with the image count, then one 14-byte
  // entry per image, whose last two bytes name the image resource.
  const std::span<const std::uint8_t> group = OwnResource(L"MAINICON", kGroupIconType);
  ASSERT_EQ(group.size(), 6u + 14u);
  ASSERT_EQ(Word(&group[4]), 1u);
  EXPECT_EQ(group[6], 32u);
  EXPECT_EQ(group[7], 32u);

  const std::span<const std::uint8_t> image =
      OwnResource(MAKEINTRESOURCEW(Word(&group[18])), kIconType);
  ASSERT_GE(image.size(), sizeof(BITMAPINFOHEADER));
  BITMAPINFOHEADER header;
  std::memcpy(&header, image.data(), sizeof header);
  EXPECT_EQ(header.biWidth, 32);
  EXPECT_EQ(header.biHeight, 64);  // The colour image and its mask.
  EXPECT_EQ(header.biBitCount, 24u);
  EXPECT_NE(::LoadIconW(::GetModuleHandleW(nullptr), L"MAINICON"), nullptr);
}

/// The version details of a program file, as Explorer reads them.
class VersionDetails {
 public:
  explicit VersionDetails(const std::string& program) {
    const std::wstring path = win32::Widen(program);
    DWORD ignored = 0;
    data_.resize(::GetFileVersionInfoSizeW(path.c_str(), &ignored));
    if (data_.empty() ||
        !::GetFileVersionInfoW(path.c_str(), 0, static_cast<DWORD>(data_.size()), data_.data())) {
      data_.clear();
      return;
    }
    struct Translation {
      WORD language, codePage;
    }* translation = nullptr;
    UINT size = 0;
    if (::VerQueryValueW(data_.data(), L"\\VarFileInfo\\Translation",
                         reinterpret_cast<void**>(&translation), &size) &&
        size >= sizeof *translation) {
      wchar_t block[32];
      swprintf(block, 32, L"\\StringFileInfo\\%04x%04x\\", translation->language,
               translation->codePage);
      block_ = block;
    }
  }

  bool Found() const { return !data_.empty(); }

  const VS_FIXEDFILEINFO* Fixed() const {
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT size = 0;
    if (!Found() ||
        !::VerQueryValueW(data_.data(), L"\\", reinterpret_cast<void**>(&fixed), &size) ||
        size < sizeof *fixed) {
      return nullptr;
    }
    return fixed;
  }

  /// The string `name` of the program's language, or "" when there is none.
  std::string String(const std::wstring& name) const {
    wchar_t* text = nullptr;
    UINT length = 0;
    if (!Found() || block_.empty() ||
        !::VerQueryValueW(data_.data(), (block_ + name).c_str(), reinterpret_cast<void**>(&text),
                          &length) ||
        length == 0) {
      return "";
    }
    return win32::Narrow(std::wstring(text, length - 1));
  }

 private:
  std::vector<BYTE> data_;
  std::wstring block_;
};

/// The copyright line of LICENSE.
std::string CopyrightLine() {
  std::ifstream license(std::string(QUILLANE_RESOURCE_DIR) + "/../LICENSE");
  std::string line;
  while (std::getline(license, line)) {
    if (line.rfind("Copyright ", 0) == 0) return line;
  }
  return "";
}

TEST(Win32Resources, BothProgramsCarryTheirVersionDetails) {
  const std::string version = QUILLANE_VERSION;
  const struct {
    std::string path, fileName;
  } programs[] = {
      {QUILLANE_CLI_EXE, "quillane-cli.exe"},
#ifdef QUILLANE_WINDOW_EXE
      {QUILLANE_WINDOW_EXE, "Quillane.exe"},
#endif
  };
  ASSERT_FALSE(CopyrightLine().empty());
  for (const auto& program : programs) {
    SCOPED_TRACE(program.fileName);
    const VersionDetails details(program.path);
    ASSERT_TRUE(details.Found()) << program.path;
    const VS_FIXEDFILEINFO* fixed = details.Fixed();
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    // A version MAJOR.MINOR is MAJOR.MINOR.0.0: those two parts in the high word.
    const auto dot = version.find('.');
    const DWORD major = std::stoul(version.substr(0, dot));
    const DWORD minor = std::stoul(version.substr(dot + 1));
    EXPECT_EQ(fixed->dwFileVersionMS, (major << 16) | minor);
    EXPECT_EQ(fixed->dwProductVersionMS, (major << 16) | minor);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
    EXPECT_EQ(details.String(L"ProductName"), "Quillane");
    EXPECT_EQ(details.String(L"FileVersion"), version);
    EXPECT_EQ(details.String(L"ProductVersion"), version);
    EXPECT_EQ(details.String(L"OriginalFilename"), program.fileName);
    EXPECT_EQ(details.String(L"LegalCopyright"), CopyrightLine());
    EXPECT_NE(details.String(L"FileDescription").find("Quillane"), std::string::npos);
  }
}

TEST(Win32StandardStreams, AMissingOrInvalidHandleIsReplacedByTheNullDevice) {
  // A handle value not valid in the process could become that of a file
  // opened later; each is replaced before anything is opened.
  const HANDLE kept[] = {::GetStdHandle(STD_INPUT_HANDLE), ::GetStdHandle(STD_OUTPUT_HANDLE),
                         ::GetStdHandle(STD_ERROR_HANDLE)};
  const HANDLE invalid = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(0x7FF0));
  ASSERT_TRUE(::SetStdHandle(STD_INPUT_HANDLE, nullptr));
  ASSERT_TRUE(::SetStdHandle(STD_ERROR_HANDLE, invalid));
  const MissingStandardStreams missing = OpenMissingStandardStreams();
  const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE), error = ::GetStdHandle(STD_ERROR_HANDLE);
  const bool outputKept = ::GetStdHandle(STD_OUTPUT_HANDLE) == kept[1];
  const DWORD inputType = ::GetFileType(input), errorType = ::GetFileType(error);
  DWORD written = 0;
  const bool errorTakesAWrite = ::WriteFile(error, "x", 1, &written, nullptr) && written == 1;
  ::SetStdHandle(STD_INPUT_HANDLE, kept[0]);
  ::SetStdHandle(STD_ERROR_HANDLE, kept[2]);
  ::CloseHandle(input);
  ::CloseHandle(error);
  EXPECT_TRUE(missing.input);
  EXPECT_TRUE(missing.error);
  EXPECT_EQ(missing.output, kept[1] == nullptr || kept[1] == INVALID_HANDLE_VALUE);
  EXPECT_TRUE(outputKept || missing.output);
  EXPECT_EQ(inputType, static_cast<DWORD>(FILE_TYPE_CHAR));  // NUL.
  EXPECT_EQ(errorType, static_cast<DWORD>(FILE_TYPE_CHAR));
  EXPECT_TRUE(errorTakesAWrite);
}

TEST(Win32Files, AnOpenFileCannotBeOpenedAgainUntilItIsClosed) {
  TempDir dir;
  const std::string path = dir.File("ff6.smc");
  test::WriteAll(path, Pattern(100));
  std::unique_ptr<File> held = Files().OpenReadWrite(path);

  const std::string head = "Cannot open file " + path;
  EXPECT_EQ(HeadOf([&] { Files().OpenReadWrite(path); }, head), head);
  EXPECT_EQ(HeadOf([&] { Files().OpenShared(path); }, head), head);
  // Other programs are shut out too, even those that would share.
  HANDLE other = ::CreateFileW(fs::path(path).c_str(), GENERIC_READ,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_EQ(other, INVALID_HANDLE_VALUE);
  EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  if (other != INVALID_HANDLE_VALUE) ::CloseHandle(other);

  held.reset();
  EXPECT_NE(Files().OpenReadWrite(path), nullptr);
}

TEST(Win32Files, SharedReadersOpenTogetherButNeverBesideAnExclusiveOpener) {
  TempDir dir;
  const std::string path = dir.File("ff6.smc");
  const Bytes original = Pattern(1000);
  test::WriteAll(path, original);
  {
    std::unique_ptr<File> first = Files().OpenShared(path);
    std::unique_ptr<File> second = Files().OpenShared(path);
    Bytes part(10);
    EXPECT_EQ(second->ReadAt(990, part), 10u);
    EXPECT_EQ(part, Bytes(original.end() - 10, original.end()));
    EXPECT_EQ(second->ReadAt(995, part), 5u);  // Short at the end of the file.
    EXPECT_EQ(HeadOf([&] { Files().OpenReadWrite(path); }, "Cannot open file " + path),
              "Cannot open file " + path);
  }
  std::unique_ptr<File> run = Files().OpenReadWrite(path);
  EXPECT_EQ(HeadOf([&] { Files().OpenShared(path); }, "Cannot open file " + path),
            "Cannot open file " + path);
  EXPECT_NO_THROW(run->CommitToDisk());
}

TEST(Win32Files, SameFileSeesThroughSpellingsAndHardLinks) {
  TempDir dir;
  const std::string path = dir.File("ff6.smc");
  test::WriteAll(path, Pattern(10));
  test::WriteAll(dir.File("other.smc"), Pattern(10));
  ASSERT_TRUE(::CreateHardLinkW(win32::Widen(dir.File("link.smc")).c_str(),
                                win32::Widen(path).c_str(), nullptr));
  std::unique_ptr<File> held = Files().OpenReadWrite(path);  // Held exclusively meanwhile.
  EXPECT_TRUE(Files().SameFile(path, dir.File("./ff6.smc")));
  EXPECT_TRUE(Files().SameFile(path, dir.File("FF6.SMC")));
  EXPECT_TRUE(Files().SameFile(path, dir.File("link.smc")));
  EXPECT_FALSE(Files().SameFile(path, dir.File("other.smc")));
  EXPECT_FALSE(Files().SameFile(path, dir.File("none.smc")));
}

TEST(Win32Files, FileToReplaceRefusesAReadOnlyFileAFolderAndADevice) {
  TempDir dir;
  const std::string kept = dir.File("keep.smc"), plain = dir.File("plain.smc");
  test::WriteAll(kept, Pattern(10));
  test::WriteAll(plain, Pattern(10));
  ASSERT_TRUE(::SetFileAttributesW(win32::Widen(kept).c_str(), FILE_ATTRIBUTE_READONLY));
  fs::create_directory(dir.path() / "folder");
  EXPECT_EQ(MessageOf([&] { Files().FileToReplace(kept); }),
            "Cannot create file " + kept + ": " + win32::ErrorText(ERROR_ACCESS_DENIED));
  EXPECT_EQ(MessageOf([&] { Files().FileToReplace(dir.File("folder")); }),
            "Cannot create file " + dir.File("folder") + ": it is a folder, not a regular file");
  EXPECT_EQ(MessageOf([&] { Files().FileToReplace("NUL"); }),
            "Cannot create file NUL: it is a device, not a regular file");
  // A file that may be written, or none yet, is replaced where it is.
  EXPECT_EQ(Files().FileToReplace(plain), plain);
  EXPECT_EQ(Files().FileToReplace(dir.File("none.smc")), dir.File("none.smc"));
  ::SetFileAttributesW(win32::Widen(kept).c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(Win32Files, OnlyAnExistingFileExists) {
  TempDir dir;
  test::WriteAll(dir.File("ff6.smc"), Pattern(10));
  fs::create_directory(dir.path() / "folder");
  const struct {
    std::string path;
    bool exists;
  } cases[] = {
      {dir.File("ff6.smc"), true},   {"", false},
      {dir.File("folder"), false},   {dir.File("folder") + "\\", false},
      {dir.File("none.smc"), false}, {dir.File("ff6.*"), false},
      {dir.File("*"), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Files().FileExists(c.path), c.exists) << "'" << c.path << "'";
  }
  EXPECT_EQ(Files().FileSize(dir.File("ff6.smc")), 10u);
  const std::string folder = "Cannot open file " + dir.File("folder");
  EXPECT_EQ(HeadOf([&] { Files().OpenReadWrite(dir.File("folder")); }, folder), folder);
  EXPECT_EQ(HeadOf([] { Files().OpenReadWrite(""); }, "Cannot open file "), "Cannot open file ");
}

TEST(Win32Files, PositionedWritesLandAtTheirOffsetAndGrowTheFile) {
  TempDir dir;
  const std::string path = dir.File("ff6.smc");
  const Bytes original = Pattern(100);
  test::WriteAll(path, original);
  {
    std::unique_ptr<File> file = Files().OpenReadWrite(path);
    const Bytes tail = {1, 2, 3}, middle = {9, 8};
    file->WriteAt(200, tail);
    file->WriteAt(10, middle);
    EXPECT_EQ(file->Size(), 203u);
  }
  Bytes expected = original;
  expected.resize(203, 0);
  expected[10] = 9, expected[11] = 8;
  expected[200] = 1, expected[201] = 2, expected[202] = 3;
  EXPECT_EQ(test::ReadAll(path), expected);
}

// A copy is written on from where it was while the run reads and writes at
// offsets in between, as the backup of an image whose layout its content
// decides is.
TEST(Win32Files, ReadingOrWritingAtAnOffsetLeavesTheFilePositionWhereItWas) {
  TempDir dir;
  const std::string dest = dir.File("ff6.smc.BAK");
  TempFile copy = Files().CreateTemporaryBeside(dest);
  const Bytes first = Pattern(10, 1), next = Pattern(10, 2);
  ASSERT_NO_THROW(copy.file->Write(first));

  Bytes back(10);
  EXPECT_EQ(copy.file->ReadAt(0, back), back.size());
  EXPECT_EQ(back, first);
  EXPECT_EQ(copy.file->ReadAt(5, back), 5u) << "a short read at the end";
  const Bytes written = {7, 7, 7};
  copy.file->WriteAt(100, written);

  ASSERT_NO_THROW(copy.file->Write(next));
  copy.file.reset();
  Bytes expected = first;
  expected.insert(expected.end(), next.begin(), next.end());
  expected.resize(100, 0);
  expected.insert(expected.end(), written.begin(), written.end());
  EXPECT_EQ(test::ReadAll(copy.path), expected);
}

TEST(Win32Files, AFailedWriteNamesTheFileAndWhy) {
  TempDir dir;
  const std::string path = dir.File("ff6.smc");
  test::WriteAll(path, Pattern(100));
  std::unique_ptr<File> readOnly = Files().OpenShared(path);
  const Bytes data = {1, 2, 3};
  const std::string message = MessageOf([&] { readOnly->WriteAt(0, data); });
  const std::string prefix = "Cannot write file " + path + ": ";
  ASSERT_EQ(message.substr(0, prefix.size()), prefix);
  EXPECT_GT(message.size(), prefix.size()) << "the system's reason follows";
  EXPECT_NE(message.back(), '\n');
}

TEST(Win32Files, ATemporaryFileLiesBesideAndMovesOverAnExistingFile) {
  TempDir dir;
  const std::string dest = dir.File("ff6.smc.BAK");
  test::WriteAll(dest, Pattern(50, 7));
  TempFile first = Files().CreateTemporaryBeside(dest);
  TempFile second = Files().CreateTemporaryBeside(dest);
  EXPECT_NE(first.path, second.path);
  EXPECT_EQ(fs::path(first.path).parent_path(), dir.path());

  const Bytes content = Pattern(20, 3);
  EXPECT_NO_THROW(first.file->Write(content));
  EXPECT_NO_THROW(first.file->CommitToDisk());
  first.file.reset();
  second.file.reset();
  Files().Remove(second.path);
  ASSERT_NO_THROW(Files().Replace(first.path, dest));
  EXPECT_EQ(test::ReadAll(dest), content);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"ff6.smc.BAK"});
}

/// Holds `path` open, sharing nothing, as a virus scanner may for a moment
/// after a program closes it; lets go after `ms` milliseconds, or at the end.
class Holder {
 public:
  Holder(const std::string& path, DWORD ms)
      : handle_(::CreateFileW(win32::LongPathOf(path).c_str(), GENERIC_READ, 0, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {
    if (ms != INFINITE) {
      release_ = std::thread([this, ms] {
        ::Sleep(ms);
        ::CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE));
      });
    }
  }
  ~Holder() {
    if (release_.joinable()) release_.join();
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
  }
  bool Holds() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
  std::thread release_;
};

TEST(Win32Files, AMoveRefusedForAMomentIsTriedAgainAndAFailedOneSaysWhy) {
  TempDir dir;
  const std::string dest = dir.File("ff6.smc.BAK");
  const Bytes content = Pattern(20, 3);
  for (DWORD hold : {DWORD{300}, DWORD{INFINITE}}) {
    SCOPED_TRACE(hold == INFINITE ? "held throughout" : "held for 300 ms");
    TempFile copy = Files().CreateTemporaryBeside(dest);
    ASSERT_NO_THROW(copy.file->Write(content));
    copy.file.reset();
    Holder holder(copy.path, hold);
    ASSERT_TRUE(holder.Holds());
    const std::string message = MessageOf([&] { Files().Replace(copy.path, dest); });
    if (hold != INFINITE) {
      EXPECT_EQ(message, "");
      EXPECT_EQ(test::ReadAll(dest), content);
      EXPECT_EQ(dir.Names(), std::vector<std::string>{"ff6.smc.BAK"});
    } else {
      const std::string prefix = "Cannot create file " + dest + ": ";
      ASSERT_EQ(message.substr(0, prefix.size()), prefix);
      EXPECT_GT(message.size(), prefix.size()) << "the system's reason follows";
    }
    Files().Remove(copy.path);
  }
}

TEST(Win32Files, AFolderIsOpenedForItsFlushBeforeAnythingIsMadeInIt) {
  TempDir dir;
  EXPECT_NO_THROW(Files().OpenFolderOf(dir.File("ff6.smc.BAK"))->CommitToDisk());
  const std::string missing = dir.File("gone/ff6.smc.BAK");
  const std::string message = MessageOf([&] { Files().OpenFolderOf(missing); });
  const std::string prefix = "Cannot create file " + missing + ": ";
  ASSERT_EQ(message.substr(0, prefix.size()), prefix);
  EXPECT_GT(message.size(), prefix.size()) << "the system's reason follows";

  // A backup into that folder fails with the folder's reason, and makes nothing.
  test::WriteAll(dir.File("ff6.smc"), Pattern(0x8000));
  const TRunRequest state = test::AllFixesRun(dir.File("ff6.smc"), std::nullopt, missing);
  test::ScriptedDialogs dialogs(TAnswer::No);
  EXPECT_EQ(RunPatch(state, dialogs), TRunResult::Failed);
  EXPECT_EQ(dialogs.shown, std::vector<std::string>{"error: Patch unsuccessful: " + message});
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"ff6.smc"});
}

TEST(Win32Files, ABackupHeldByAnotherProgramIsWaitedForBrieflyAndNeverReplaced) {
  TempDir dir;
  const std::string rom = dir.File("ff6.smc"), bak = rom + ".BAK";
  const Bytes clean = Pattern(test::kHeaderedSize, 21);
  test::WriteAll(rom, clean);
  const TRunRequest state = test::AllFixesRun(rom);
  test::ScriptedDialogs first(TAnswer::No);
  ASSERT_EQ(RunPatch(state, first), TRunResult::Patched);
  const Bytes patched = test::ReadAll(rom);
  test::WriteAll(bak, clean);  // The clean copy an earlier run made.
  for (DWORD hold : {DWORD{300}, DWORD{INFINITE}}) {
    SCOPED_TRACE(hold == INFINITE ? "held throughout" : "held for 300 ms");
    Holder holder(bak, hold);
    ASSERT_TRUE(holder.Holds());
    test::ScriptedDialogs dialogs(TAnswer::Yes);
    const TRunResult result = RunPatch(state, dialogs);
    ASSERT_EQ(dialogs.shown.size(), 2u);  // The question, then one message.
    if (hold != INFINITE) {
      EXPECT_EQ(result, TRunResult::Patched);
      EXPECT_EQ(dialogs.last, rom + kPatchedSuffix);
    } else {
      EXPECT_EQ(result, TRunResult::Failed);
      const std::string prefix = "error: Patch unsuccessful: Cannot read file " + bak + ": ";
      ASSERT_EQ(dialogs.last.substr(0, prefix.size()), prefix);
      EXPECT_GT(dialogs.last.size(), prefix.size()) << "the system's reason follows";
    }
  }
  EXPECT_EQ(test::ReadAll(bak), clean);
  EXPECT_EQ(test::ReadAll(rom), patched);
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"ff6.smc", "ff6.smc.BAK"}));
}

TEST(Win32Files, ALeftoverCopyIsRemovedOnlyOnceNothingHoldsIt) {
  TempDir dir;
  const std::string dest = dir.File("ff6.smc.BAK");
  TempFile live = Files().CreateTemporaryBeside(dest);  // A run still writing it.
  TempFile left = Files().CreateTemporaryBeside(dest);
  left.file->Write(Pattern(100, 2));
  left.file.reset();  // What a killed run leaves.
  TempFile scanned = Files().CreateTemporaryBeside(dest);
  scanned.file.reset();
  test::WriteAll(dir.File("ff6.smc.BAK.tmp-4711-0"), Pattern(10, 1));  // Not a copy of ours.
  test::WriteAll(dir.File("ff6.smcx.BAK.tmp-quillane-4711-0"), Pattern(10, 1));
  std::vector<std::string> all = {live.path, left.path, scanned.path};
  std::sort(all.begin(), all.end());
  EXPECT_EQ(Files().LeftoverTemporaries(dest), all);
  // Windows names ignore letter case, and so does the search.
  EXPECT_EQ(Files().LeftoverTemporaries(dir.File("FF6.SMC.bak")).size(), 3u);
  {
    Holder holder(scanned.path, INFINITE);  // A scanner reading it.
    ASSERT_TRUE(holder.Holds());
    EXPECT_FALSE(Files().RemoveLeftover(scanned.path));
  }
  EXPECT_FALSE(Files().RemoveLeftover(live.path));
  EXPECT_TRUE(Files().RemoveLeftover(left.path));
  EXPECT_TRUE(Files().RemoveLeftover(scanned.path));
  EXPECT_EQ(Files().LeftoverTemporaries(dest), std::vector<std::string>{live.path});
  live.file.reset();
  EXPECT_TRUE(Files().RemoveLeftover(live.path));
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"ff6.smc.BAK.tmp-4711-0",
                                                   "ff6.smcx.BAK.tmp-quillane-4711-0"}));
}

TEST(Win32Paths, AnImageInAFolderOutsideTheAnsiCodePageIsBackedUpAndPatched) {
  TempDir dir;
  const fs::path folder = dir.path() / fs::path(u8"Квиллейн 鳥の詩");
  fs::create_directory(folder);
  const fs::path image = folder / fs::path(u8"образ.smc");
  const fs::path backup = folder / fs::path(u8"образ.smc.BAK");
  const Bytes original = Pattern(0x30200, 5);
  WritePath(image, original);
  WritePath(backup, Pattern(10, 9));  // An old backup, to be replaced.

  const TRunRequest state{Utf8(image), {"evade", "vanish"}, {}, {}};
  test::ScriptedDialogs dialogs(TAnswer::Yes);
  EXPECT_EQ(RunPatch(state, dialogs), TRunResult::Patched);

  EXPECT_EQ(dialogs.shown, (std::vector<std::string>{"confirm: " + std::string(kBackupQuestion),
                                                     "information: " + state.RomName +
                                                         kPatchedSuffix}));
  EXPECT_EQ(ReadPath(backup), original);
  const Bytes evade = BuiltinPatches().Load("evade"), vanish = BuiltinPatches().Load("vanish");
  EXPECT_EQ(ReadPath(image), Applied(Applied(original, evade), vanish));
  std::vector<fs::path> left;
  for (const auto& entry : fs::directory_iterator(folder)) left.push_back(entry.path());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<fs::path>{image, backup}));
}

TEST(Win32Paths, MessagesShowAPathOutsideTheAnsiCodePageAsGiven) {
  TempDir dir;
  const fs::path folder = dir.path() / fs::path(u8"Папка 鳥");
  fs::create_directory(folder);
  const std::string missing = Utf8(folder / fs::path(u8"нет.smc"));
  EXPECT_FALSE(Files().FileExists(missing));
  EXPECT_EQ(HeadOf([&] { Files().OpenReadWrite(missing); }, "Cannot open file " + missing),
            "Cannot open file " + missing);
  const std::string inMissing = Utf8(folder / u8"нет" / u8"x.BAK");
  EXPECT_EQ(
      HeadOf([&] { Files().CreateTemporaryBeside(inMissing); }, "Cannot create file " + inMissing),
      "Cannot create file " + inMissing);
}

TEST(Win32LongPaths, EveryPathTakesTheLongFormOfItsFullPath) {
  const std::wstring here = fs::current_path().wstring();
  const std::wstring drive = here.substr(0, 2);  // Such as "C:".
  const struct {
    std::string path;
    std::wstring expected;
  } cases[] = {
      {"ff6.smc", L"\\\\?\\" + here + L"\\ff6.smc"},
      {"sub/../ff6.smc", L"\\\\?\\" + here + L"\\ff6.smc"},
      {".\\sub\\.\\ff6.smc", L"\\\\?\\" + here + L"\\sub\\ff6.smc"},
      {"C:\\roms\\ff6.smc", L"\\\\?\\C:\\roms\\ff6.smc"},
      {"C:/roms/./old/../ff6.smc", L"\\\\?\\C:\\roms\\ff6.smc"},
      {"\\ff6.smc", L"\\\\?\\" + drive + L"\\ff6.smc"},
      {"\\\\server\\share\\roms\\ff6.smc", L"\\\\?\\UNC\\server\\share\\roms\\ff6.smc"},
      {"//server/share/ff6.smc", L"\\\\?\\UNC\\server\\share\\ff6.smc"},
      {"\\\\?\\C:\\roms\\ff6.smc", L"\\\\?\\C:\\roms\\ff6.smc"},
      {"\\\\?\\UNC\\server\\share\\ff6.smc", L"\\\\?\\UNC\\server\\share\\ff6.smc"},
      {"\\\\.\\NUL", L"\\\\.\\NUL"},
      {"NUL", L"\\\\.\\NUL"},
      {"", L""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(win32::Narrow(win32::LongPathOf(c.path)), win32::Narrow(c.expected))
        << "'" << c.path << "'";
  }
  const fs::path outsideTheCodePage = fs::path(u8"Квиллейн") / fs::path(u8"образ.smc");
  EXPECT_EQ(win32::LongPathOf(Utf8(outsideTheCodePage)),
            L"\\\\?\\" + here + L"\\" + outsideTheCodePage.wstring());
}

/// A folder inside `base` whose full path is `length` characters long,
/// made folder by folder, the last name chosen to make up the length
/// (1 to 61 characters: an empty one would leave a trailing separator).
fs::path DeepFolder(const fs::path& base, std::size_t length) {
  fs::path folder = base;
  while (folder.wstring().size() + 1 + 60 + 1 < length) {
    folder /= std::wstring(60, L'd');
    ::CreateDirectoryW(win32::LongPathOf(Utf8(folder)).c_str(), nullptr);
  }
  folder /= std::wstring(length - folder.wstring().size() - 1, L'e');
  ::CreateDirectoryW(win32::LongPathOf(Utf8(folder)).c_str(), nullptr);
  return folder;
}

/// The names in a folder at any length, sorted, without "." and "..".
std::vector<std::string> NamesIn(const fs::path& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW found;
  HANDLE search = ::FindFirstFileW((win32::LongPathOf(Utf8(folder)) + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(win32::Narrow(name));
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
  std::sort(names.begin(), names.end());
  return names;
}

/// Removes a folder and everything in it, at any length.
void RemoveTree(const fs::path& folder) {
  for (const std::string& name : NamesIn(folder)) {
    const fs::path inside = folder / fs::path(std::u8string(name.begin(), name.end()));
    const std::wstring path = win32::LongPathOf(Utf8(inside));
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      RemoveTree(inside);
    } else {
      ::DeleteFileW(path.c_str());
    }
  }
  ::RemoveDirectoryW(win32::LongPathOf(Utf8(folder)).c_str());
}

// Past the 260 characters of a plain path: the image, its backup and the
// temporary files beside them, by the whole path and by one relative to
// the working directory.
TEST(Win32LongPaths, AnImageWhosePathIsLongerThan260CharactersIsBackedUpAndPatched) {
  TempDir dir;
  const fs::path folder = DeepFolder(dir.path(), 300 - std::string_view("\\ff6.smc").size());
  const fs::path image = folder / "ff6.smc";
  ASSERT_EQ(image.wstring().size(), 300u);
  const Bytes original = Pattern(0x30200, 5);
  const Bytes equip = BuiltinPatches().Load("equip");
  const fs::path workingDirectory = fs::current_path();
  const struct {
    std::string name;
    std::string path;
  } spellings[] = {
      {"whole", Utf8(image)},
      {"relative", Utf8(image.lexically_relative(dir.path()))},
  };
  for (const auto& spelling : spellings) {
    SCOPED_TRACE(spelling.name);
    WritePath(win32::LongPathOf(Utf8(image)), original);
    WritePath(win32::LongPathOf(Utf8(image) + ".BAK"), Pattern(10, 9));  // An old backup.
    fs::current_path(dir.path());
    EXPECT_TRUE(Files().FileExists(spelling.path));
    EXPECT_TRUE(Files().SameFile(spelling.path, Utf8(image)));
    EXPECT_EQ(Files().FileSize(spelling.path), original.size());
    const TRunRequest state{spelling.path, {"equip"}, {}, {}};
    test::ScriptedDialogs dialogs(TAnswer::Yes);
    EXPECT_EQ(RunPatch(state, dialogs), TRunResult::Patched);
    fs::current_path(workingDirectory);

    EXPECT_EQ(dialogs.shown, (std::vector<std::string>{"confirm: " + std::string(kBackupQuestion),
                                                       "information: " + spelling.path +
                                                           kPatchedSuffix}));
    EXPECT_EQ(ReadPath(win32::LongPathOf(Utf8(image) + ".BAK")), original);
    EXPECT_EQ(ReadPath(win32::LongPathOf(Utf8(image))), Applied(original, equip));
    EXPECT_EQ(NamesIn(folder), (std::vector<std::string>{"ff6.smc", "ff6.smc.BAK"}));
  }
  RemoveTree(dir.path() / std::wstring(60, L'd'));
}

}  // namespace
}  // namespace quillane

namespace quillane {
namespace {

// Console interrupts sent to a child: this same program, running only the
// test below, which holds a deferral (or none) while the event comes.
//
// Ctrl-C goes through the console with GenerateConsoleCtrlEvent to the
// process group the test shares with the child (a new group would ignore
// it), so it needs a console: under Wine, one started from a terminal
// (scripts/test-win32's "interrupts" step runs these tests in a
// pseudo-terminal). Ctrl-Break goes to a group of the child's own; where the
// console can't send it (Wine sends only Ctrl-C), and for the closing of
// the console, logoff and shutdown, which no program can send, the event is
// delivered as the console itself delivers one: a thread started in the
// child at the system's CtrlRoutine, which calls its handlers in turn.

constexpr wchar_t kChildVariable[] = L"QUILLANE_INTERRUPT_CHILD";
constexpr wchar_t kDeferredVariable[] = L"QUILLANE_INTERRUPT_DEFERRED";
constexpr wchar_t kHoldVariable[] = L"QUILLANE_INTERRUPT_HOLD_MS";
constexpr wchar_t kOwnGroupVariable[] = L"QUILLANE_INTERRUPT_OWN_GROUP";

std::string Variable(const wchar_t* name) {
  wchar_t value[1024];
  const DWORD length = ::GetEnvironmentVariableW(name, value, 1024);
  return length > 0 && length < 1024 ? win32::Narrow(std::wstring_view(value, length)) : "";
}

bool WaitForFile(const std::string& path, int ms) {
  for (int waited = 0; waited < ms; waited += 20) {
    if (RealFileSystem().FileExists(path)) return true;
    ::Sleep(20);
  }
  return false;
}

/// The routine the console starts a thread at to deliver an event.
LPTHREAD_START_ROUTINE CtrlRoutine() {
  for (const wchar_t* module : {L"kernelbase.dll", L"kernel32.dll"}) {
    if (const HMODULE loaded = ::GetModuleHandleW(module)) {
      if (FARPROC routine = ::GetProcAddress(loaded, "CtrlRoutine")) {
        return reinterpret_cast<LPTHREAD_START_ROUTINE>(reinterpret_cast<void*>(routine));
      }
    }
  }
  return nullptr;
}

/// In the child: without a deferral, one made and ended first (its handler
/// added and removed); where CtrlRoutine is here written to
/// "<marker>.routine", then "<marker>.ready" made; the event awaited ("<marker>.sent"), the deferral (if any) held
/// on for QUILLANE_INTERRUPT_HOLD_MS (500 ms unless told), "<marker>.held"
/// made, the deferral ended, "<marker>.after" made.
TEST(Win32InterruptChild, HoldsADeferralWhileTheInterruptComes) {
  const std::string marker = Variable(kChildVariable);
  if (marker.empty()) GTEST_SKIP() << "only run as the child of the interrupt tests";
  const bool deferred = Variable(kDeferredVariable) == "1";
  const std::string hold = Variable(kHoldVariable);
  // A group of its own starts with Ctrl-C ignored, which Wine takes for
  // every event; the child takes it back, as a program in a group of its
  // own does to see Ctrl-C.
  if (Variable(kOwnGroupVariable) == "1") ::SetConsoleCtrlHandler(nullptr, FALSE);
  if (!deferred) DeferredInterrupts{};
  {
    std::unique_ptr<DeferredInterrupts> deferral;
    if (deferred) deferral = std::make_unique<DeferredInterrupts>();
    const std::string routine =
        std::to_string(reinterpret_cast<std::uintptr_t>(reinterpret_cast<void*>(CtrlRoutine())));
    test::WriteAll(marker + ".routine", Bytes(routine.begin(), routine.end()));
    test::WriteAll(marker + ".ready", {});
    ASSERT_TRUE(WaitForFile(marker + ".sent", 30000));
    ::Sleep(hold.empty() ? 500 : std::stoi(hold));  // The handler's thread has long run by then.
    test::WriteAll(marker + ".held", {});
  }
  test::WriteAll(marker + ".after", {});
}

/// What the child does; see the test above.
struct ChildSetup {
  bool deferred = false;
  int holdMs = 0;  ///< 0: 500 ms.
};

struct ChildEnd {
  bool sent = false;   ///< The event could be sent.
  DWORD status = 0;
  bool held = false;   ///< It lived on after the interrupt came.
  bool after = false;  ///< It lived on after its deferral ended.
};

/// Ctrl-C answered as handled in this process while one lives: the tests
/// send Ctrl-C to the group they share with the child.
class CtrlCHandledHere {
 public:
  CtrlCHandledHere() { ::SetConsoleCtrlHandler(Handled, TRUE); }
  ~CtrlCHandledHere() { ::SetConsoleCtrlHandler(Handled, FALSE); }
  CtrlCHandledHere(const CtrlCHandledHere&) = delete;
  CtrlCHandledHere& operator=(const CtrlCHandledHere&) = delete;

 private:
  static BOOL WINAPI Handled(DWORD event) { return event == CTRL_C_EVENT; }
};

/// Sends `event` to the child: through the console where it can, else as
/// the console delivers it, at `routine` in the child.
bool SendEvent(DWORD event, const PROCESS_INFORMATION& child, std::uintptr_t routine) {
  if (event == CTRL_C_EVENT) return ::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) != 0;
  if (event == CTRL_BREAK_EVENT && ::GenerateConsoleCtrlEvent(event, child.dwProcessId)) {
    return true;
  }
  if (routine == 0) {
    ADD_FAILURE() << "no CtrlRoutine in the child";
    return false;
  }
  const HANDLE thread = ::CreateRemoteThread(
      child.hProcess, nullptr, 0,
      reinterpret_cast<LPTHREAD_START_ROUTINE>(reinterpret_cast<void*>(routine)),
      reinterpret_cast<void*>(static_cast<std::uintptr_t>(event)), 0, nullptr);
  if (thread == nullptr) {
    ADD_FAILURE() << "no thread in the child: " << win32::ErrorText(::GetLastError());
    return false;
  }
  ::CloseHandle(thread);
  return true;
}

/// Starts the child (Ctrl-Break: in a group of its own; the other events:
/// in this process's group), sends it `event` once it is ready, and tells
/// how it ended.
ChildEnd InterruptChild(const TempDir& dir, const ChildSetup& setup, DWORD event) {
  const std::string marker = dir.File("child");
  wchar_t self[MAX_PATH];
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring command = L"\"" + std::wstring(self) +
                         L"\" --gtest_filter=Win32InterruptChild.HoldsADeferralWhileTheInterruptComes";
  ::SetEnvironmentVariableW(kChildVariable, win32::Widen(marker).c_str());
  ::SetEnvironmentVariableW(kDeferredVariable, setup.deferred ? L"1" : L"0");
  ::SetEnvironmentVariableW(kHoldVariable,
                            setup.holdMs ? std::to_wstring(setup.holdMs).c_str() : nullptr);
  // Ctrl-Break goes to a group of the child's own; Ctrl-C can't, and the
  // other events need no group.
  const bool ownGroup = event == CTRL_BREAK_EVENT;
  ::SetEnvironmentVariableW(kOwnGroupVariable, ownGroup ? L"1" : nullptr);
  std::optional<CtrlCHandledHere> handledHere;
  if (event == CTRL_C_EVENT) handledHere.emplace();
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  const DWORD flags = ownGroup ? CREATE_NEW_PROCESS_GROUP : 0;
  const BOOL started = ::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, flags,
                                        nullptr, nullptr, &startup, &child);
  for (const wchar_t* name :
       {kChildVariable, kDeferredVariable, kHoldVariable, kOwnGroupVariable}) {
    ::SetEnvironmentVariableW(name, nullptr);
  }
  ChildEnd end;
  if (!started) {
    ADD_FAILURE() << "the child did not start: " << win32::ErrorText(::GetLastError());
    return end;
  }
  EXPECT_TRUE(WaitForFile(marker + ".ready", 30000));
  const Bytes text = test::ReadAll(marker + ".routine");
  const std::uintptr_t routine =
      text.empty() ? 0 : std::stoull(std::string(text.begin(), text.end()));
  // Without a console (as under Wine started from no terminal) Ctrl-C can't
  // be sent; the child then just runs to its end.
  end.sent = SendEvent(event, child, routine);
  test::WriteAll(marker + ".sent", {});
  EXPECT_EQ(::WaitForSingleObject(child.hProcess, 30000), WAIT_OBJECT_0);
  ::GetExitCodeProcess(child.hProcess, &end.status);
  ::CloseHandle(child.hThread);
  ::CloseHandle(child.hProcess);
  end.held = RealFileSystem().FileExists(marker + ".held");
  end.after = RealFileSystem().FileExists(marker + ".after");
  return end;
}

constexpr DWORD kControlCExit = 0xC000013A;

/// The status the system's own handler ends a process with: Windows'
/// STATUS_CONTROL_C_EXIT; Wine's (8) is 0.
DWORD DefaultEndStatus() {
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll && ::GetProcAddress(ntdll, "wine_get_version") ? 0 : kControlCExit;
}

struct EventCase {
  const char* name;
  DWORD event;
};

/// The events that reach the child without a console too.
constexpr EventCase kEvents[] = {{"Ctrl-Break", CTRL_BREAK_EVENT},
                                 {"closing the console", CTRL_CLOSE_EVENT},
                                 {"logoff", CTRL_LOGOFF_EVENT},
                                 {"shutdown", CTRL_SHUTDOWN_EVENT}};

TEST(Win32Interrupts, AnEventEndsTheProgramAtOnceWhenNothingIsDeferred) {
  for (const EventCase& event : kEvents) {
    SCOPED_TRACE(event.name);
    TempDir dir;
    const ChildEnd end = InterruptChild(dir, {}, event.event);
    ASSERT_TRUE(end.sent);
    EXPECT_EQ(end.status, DefaultEndStatus());
    EXPECT_FALSE(end.held);
  }
}

TEST(Win32Interrupts, AnEventWaitsForTheDeferralThenEndsTheProgram) {
  for (const EventCase& event : kEvents) {
    SCOPED_TRACE(event.name);
    TempDir dir;
    const ChildEnd end = InterruptChild(dir, {.deferred = true}, event.event);
    ASSERT_TRUE(end.sent);
    EXPECT_TRUE(end.held) << "ended while deferred";
    EXPECT_FALSE(end.after) << "went on after the deferral";
    EXPECT_EQ(end.status, kControlCExit);
  }
}

/// Windows ends the process a few seconds after a close, logoff or shutdown
/// came, whatever its handler does: a copy unfinished by then is left, and
/// the program ends as Windows' own handler would have ended it.
TEST(Win32Interrupts, AClosingConsoleWaitsOnlyAFewSecondsForTheDeferral) {
  for (const EventCase& event : kEvents) {
    if (event.event == CTRL_BREAK_EVENT) continue;
    SCOPED_TRACE(event.name);
    TempDir dir;
    const ChildEnd end = InterruptChild(dir, {.deferred = true, .holdMs = 10000}, event.event);
    ASSERT_TRUE(end.sent);
    EXPECT_FALSE(end.held) << "outlived the time Windows allows";
    EXPECT_EQ(end.status, kControlCExit);
  }
}

TEST(Win32Interrupts, CtrlCEndsTheProgramAtOnceWhenNothingIsDeferred) {
  TempDir dir;
  const ChildEnd end = InterruptChild(dir, {}, CTRL_C_EVENT);
  if (!end.sent) GTEST_SKIP() << "no console to send Ctrl-C through";
  EXPECT_EQ(end.status, DefaultEndStatus());
  EXPECT_FALSE(end.held);
}

TEST(Win32Interrupts, CtrlCWaitsForTheDeferralThenEndsTheProgram) {
  TempDir dir;
  const ChildEnd end = InterruptChild(dir, {.deferred = true}, CTRL_C_EVENT);
  if (!end.sent) GTEST_SKIP() << "no console to send Ctrl-C through";
  EXPECT_TRUE(end.held) << "ended while deferred";
  EXPECT_FALSE(end.after) << "went on after the deferral";
  EXPECT_EQ(end.status, kControlCExit);
}

}  // namespace
}  // namespace quillane
