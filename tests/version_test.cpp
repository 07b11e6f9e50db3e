// Every text that shows Quillane's version shows the project's version, the
// one the build and the packages are made from: a new version can't ship
// with an old title.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "cli/options.h"
#include "ui/window_design.h"

namespace quillane {
namespace {

const std::string kVersion = QUILLANE_VERSION;

TEST(Version, TitlesAndVersionTextNameTheProjectVersion) {
  EXPECT_EQ(design::kAppTitle, "Quillane " + kVersion);
  EXPECT_EQ(design::kForm.caption, "Tavrow Quillane " + kVersion);
  const std::string version = cli::kVersionText;
  EXPECT_EQ(version.substr(0, version.find('\n')), "quillane-cli (Quillane) " + kVersion);
}

TEST(Version, NoTextNamesAnotherVersion) {
  const std::regex number(R"(\d+(\.\d+)+)");
  for (std::string_view text : {design::kAppTitle, design::kForm.caption, design::kAboutText,
                                std::string_view(cli::kVersionText)}) {
    const std::string s(text);
    for (std::sregex_iterator it(s.begin(), s.end(), number), end; it != end; ++it) {
      EXPECT_EQ(it->str(), kVersion) << "in \"" << s << "\"";
    }
  }
}

}  // namespace
}  // namespace quillane
