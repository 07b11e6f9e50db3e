// The Windows side of the platform layer: patches found as resources,
// exclusive opens, the file-exists test, and paths outside the ANSI code
// page, all on the real system calls.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "patcher/ips.h"
#include "patchset/patchset.h"
#include "platform/platform.h"
#include "platform/unicode-win32.h"
#include "tests/test_util.h"
#include "ui/patch_run.h"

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

TEST(Win32Files, AnOpenFileCannotBeOpenedAgainUntilItIsClosed) {
  TempDir dir;
  const std::string path = dir.File("ff6.smc");
  test::WriteAll(path, Pattern(100));
  std::unique_ptr<File> held = Files().OpenReadWrite(path);

  EXPECT_EQ(MessageOf([&] { Files().OpenReadWrite(path); }), "Cannot open file " + path);
  EXPECT_EQ(MessageOf([&] { Files().OpenRead(path); }), "Cannot open file " + path);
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
  EXPECT_EQ(MessageOf([&] { Files().OpenReadWrite(dir.File("folder")); }),
            "Cannot open file " + dir.File("folder"));
  EXPECT_EQ(MessageOf([] { Files().OpenReadWrite(""); }), "Cannot open file ");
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

TEST(Win32Files, AFailedWriteNamesTheFileAndWhy) {
  TempDir dir;
  const std::string path = dir.File("ff6.smc");
  test::WriteAll(path, Pattern(100));
  std::unique_ptr<File> readOnly = Files().OpenRead(path);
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
  EXPECT_EQ(first.file->Write(content), content.size());
  EXPECT_TRUE(first.file->Flush());
  first.file.reset();
  second.file.reset();
  Files().Remove(second.path);
  ASSERT_TRUE(Files().Replace(first.path, dest));
  EXPECT_EQ(test::ReadAll(dest), content);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"ff6.smc.BAK"});
}

/// Answers the backup question and keeps every message shown.
class ScriptedDialogs : public RunDialogs {
 public:
  explicit ScriptedDialogs(TAnswer answer) : answer_(answer) {}
  void ShowInformation(const std::string& text) override { shown.push_back(text); }
  TAnswer Confirm(const std::string&) override { return answer_; }
  void ShowError(const std::string& text) override { shown.push_back("error: " + text); }
  std::vector<std::string> shown;

 private:
  TAnswer answer_;
};

TEST(Win32Paths, AnImageInAFolderOutsideTheAnsiCodePageIsBackedUpAndPatched) {
  TempDir dir;
  const fs::path folder = dir.path() / fs::path(u8"Квиллейн 鳥の詩");
  fs::create_directory(folder);
  const fs::path image = folder / fs::path(u8"образ.smc");
  const fs::path backup = folder / fs::path(u8"образ.smc.BAK");
  const Bytes original = Pattern(0x30200, 5);
  WritePath(image, original);
  WritePath(backup, Pattern(10, 9));  // An old backup, to be replaced.

  TRunState state;
  state.RomName = Utf8(image);
  state.SpecificChecked = true;
  state.Fixes = {{true, "evade"}, {false, "ripple"}, {true, "vanish"}};
  ScriptedDialogs dialogs(TAnswer::Yes);
  EXPECT_EQ(RunPatch(state, dialogs), TRunResult::Patched);

  EXPECT_EQ(dialogs.shown, std::vector<std::string>{state.RomName + kPatchedSuffix});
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
  EXPECT_EQ(MessageOf([&] { Files().OpenReadWrite(missing); }), "Cannot open file " + missing);
  EXPECT_EQ(MessageOf([&] { Files().CreateTemporaryBeside(Utf8(folder / u8"нет" / u8"x.BAK")); }),
            "Cannot create file " + Utf8(folder / u8"нет" / u8"x.BAK"));
}

}  // namespace
}  // namespace quillane
