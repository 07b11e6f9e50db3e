// Where a program of ours takes a DLL it loads by name from: a copy of this
// test program runs in a folder of its own, which is also its working
// folder, beside a DLL that leaves a marker when loaded, planted under the
// name of a DLL that Windows' dialogs load by name. Without
// LoadLibrariesFromSystemOnly the planted copy is taken (which shows that
// the test sees a planting); with it, the system's own copy or none.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/library_search-win32.h"
#include "platform/unicode-win32.h"
#include "tests/test_util.h"

namespace quillane {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

constexpr wchar_t kNameVariable[] = L"QUILLANE_LIBRARY_NAME";
constexpr wchar_t kReportVariable[] = L"QUILLANE_LIBRARY_REPORT";
constexpr wchar_t kSystemOnlyVariable[] = L"QUILLANE_LIBRARY_SYSTEM_ONLY";

std::wstring Variable(const wchar_t* name) {
  wchar_t value[1024];
  const DWORD length = ::GetEnvironmentVariableW(name, value, 1024);
  return length > 0 && length < 1024 ? std::wstring(value, length) : L"";
}

/// In the child: loads the DLL named in the environment, from the system's
/// folder only when asked, and writes the full path of the DLL it got
/// (nothing when it got none) to the report file.
TEST(Win32LibrarySearchChild, LoadsTheNamedLibrary) {
  const std::wstring name = Variable(kNameVariable);
  if (name.empty()) GTEST_SKIP() << "only run as the child of the library search tests";
  if (Variable(kSystemOnlyVariable) == L"1") win32::LoadLibrariesFromSystemOnly();
  std::wstring path;
  if (HMODULE library = ::LoadLibraryW(name.c_str())) {
    path.resize(MAX_PATH);
    path.resize(::GetModuleFileNameW(library, path.data(), MAX_PATH));
  }
  std::ofstream report(fs::path(Variable(kReportVariable)), std::ios::binary);
  report << win32::Narrow(path);
  ASSERT_TRUE(report.flush());
}

/// What the child loaded: the path of the DLL, empty for none.
struct ChildLoad {
  bool ran = false;
  fs::path library;
};

/// Runs the copy of this program in `dir`, loading `name`.
ChildLoad LoadInChild(const TempDir& dir, const std::wstring& program, const std::wstring& name,
                      bool systemOnly) {
  const fs::path report = dir.path() / "report.txt";
  std::wstring command =
      L"\"" + program + L"\" --gtest_filter=Win32LibrarySearchChild.LoadsTheNamedLibrary";
  ::SetEnvironmentVariableW(kNameVariable, name.c_str());
  ::SetEnvironmentVariableW(kReportVariable, report.wstring().c_str());
  ::SetEnvironmentVariableW(kSystemOnlyVariable, systemOnly ? L"1" : L"0");
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  const BOOL started =
      ::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                       dir.path().wstring().c_str(), &startup, &child);
  for (const wchar_t* variable : {kNameVariable, kReportVariable, kSystemOnlyVariable}) {
    ::SetEnvironmentVariableW(variable, nullptr);
  }
  ChildLoad load;
  if (!started) {
    ADD_FAILURE() << "the child did not start: " << win32::ErrorText(::GetLastError());
    return load;
  }
  EXPECT_EQ(::WaitForSingleObject(child.hProcess, 60000), WAIT_OBJECT_0);
  DWORD status = 1;
  ::GetExitCodeProcess(child.hProcess, &status);
  ::CloseHandle(child.hThread);
  ::CloseHandle(child.hProcess);
  EXPECT_EQ(status, 0u) << "the child failed";
  std::ifstream in(report, std::ios::binary);
  const std::string path((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  load.ran = in.is_open();
  load.library = fs::path(win32::Widen(path));
  return load;
}

struct PlantedCase {
  const char* name;     ///< The planted DLL's name.
  bool systemOnly;      ///< LoadLibrariesFromSystemOnly called first.
  bool systemHasOne;    ///< The system has a DLL of that name.
};

// dwmapi and propsys are among the DLLs that Windows' shell dialogs load
// by name; the last is one that the system lacks.
constexpr PlantedCase kPlanted[] = {
    {"dwmapi.dll", false, true},           {"dwmapi.dll", true, true},
    {"propsys.dll", false, true},          {"propsys.dll", true, true},
    {"quillane-planted.dll", false, false}, {"quillane-planted.dll", true, false},
};

TEST(Win32LibrarySearch, APlantedDllBesideTheProgramIsTakenOnlyWhenItsFolderIsSearched) {
  wchar_t self[MAX_PATH];
  ASSERT_GT(::GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
  for (const PlantedCase& planted : kPlanted) {
    SCOPED_TRACE(std::string(planted.name) + (planted.systemOnly ? ", system only" : ", searched"));
    TempDir dir;
    const fs::path program = dir.path() / "quillane_tests.exe";
    const fs::path library = dir.path() / planted.name;
    fs::copy_file(self, program);
    fs::copy_file(QUILLANE_PLANTED_LIBRARY, library);

    const ChildLoad load =
        LoadInChild(dir, program.wstring(), win32::Widen(planted.name), planted.systemOnly);
    ASSERT_TRUE(load.ran);
    const bool marked = fs::exists(library.string() + ".loaded");
    if (!planted.systemOnly) {
      EXPECT_TRUE(marked) << "the planted DLL was not loaded: the test can't see a planting";
      ASSERT_FALSE(load.library.empty());
      EXPECT_TRUE(fs::equivalent(load.library, library)) << load.library;
      continue;
    }
    EXPECT_FALSE(marked) << "the planted DLL was loaded";
    if (planted.systemHasOne) {
      ASSERT_FALSE(load.library.empty()) << "the system's own DLL was not loaded";
      EXPECT_FALSE(fs::equivalent(load.library.parent_path(), dir.path())) << load.library;
    } else {
      EXPECT_TRUE(load.library.empty()) << load.library;
    }
  }
}

}  // namespace
}  // namespace quillane
