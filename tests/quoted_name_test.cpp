// File names in the lines scripts read: quoted only when they hold a
// control character, then as the shell reads them back.
#include "run/quoted_name.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace quillane::cli {
namespace {

TEST(QuotedName, AControlCharacterQuotesTheNameAsTheShellReadsItBack) {
  const struct {
    std::string name, quoted;
  } cases[] = {
      {"ff6.smc", "ff6.smc"},
      {"my roms/it's ff6.smc", "my roms/it's ff6.smc"},  // Nothing that breaks a line.
      {"", ""},
      {"Папка/ff6.smc", "Папка/ff6.smc"},
      {"x.smc\nmain: not applied", "'x.smc'$'\\n''main: not applied'"},
      {"\nabc", "''$'\\n''abc'"},
      {"abc\n", "'abc'$'\\n'"},
      {"a\n\tb", "'a'$'\\n\\t''b'"},
      {"it's\tx", "'it'\\''s'$'\\t''x'"},
      {"a\x1b\x7f"
       "b",
       "'a'$'\\033\\177''b'"},
      {"a\rb\x01", "'a'$'\\r''b'$'\\001'"},
      {std::string("a\0b", 3), "'a'$'\\000''b'"},
  };
  for (const auto& c : cases) EXPECT_EQ(QuotedName(c.name), c.quoted) << c.quoted;
}

#ifndef _WIN32
TEST(QuotedName, BashReadsTheQuotedNameBackAsTheName) {
  for (const std::string name : {"x.smc\nmain: not applied", "\n'\t\x1b\x7f'z", "abc\n"}) {
    const std::string command = "printf %s " + QuotedName(name);
    std::string back;
    if (FILE* pipe = ::popen(("bash -c \"$(cat <<'END'\n" + command + "\nEND\n)\"").c_str(), "r")) {
      char buffer[256];
      for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        back.append(buffer, n);
      ::pclose(pipe);
    }
    EXPECT_EQ(back, name) << QuotedName(name);
  }
}
#endif

}  // namespace
}  // namespace quillane::cli
