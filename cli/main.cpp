// quillane-cli: the patch run for terminals and scripts.
#include <iostream>

#include "cli/console_dialogs.h"
#include "cli/image_check.h"
#include "cli/options.h"
#include "platform/platform.h"

namespace {

constexpr int kExitPatched = 0;
constexpr int kExitNotPatched = 1;
constexpr int kExitUsage = 2;

int Run(const std::vector<std::string>& args) {
  using namespace quillane;
  cli::Options options;
  try {
    options = cli::ParseOptions(args);
    const bool asks = !options.help && !options.version && !options.check &&
                      options.output.empty() && !options.backup;
    if (asks && !StandardInputIsTerminal()) {
      throw cli::UsageError("--backup or --no-backup is needed when input is not a terminal");
    }
    if (!options.output.empty() && RealFileSystem().SameFile(options.rom, options.output)) {
      throw cli::UsageError("--output must name another file than ROM");
    }
  } catch (const cli::UsageError& error) {
    std::cerr << "quillane-cli: " << error.what() << "\n" << cli::kUsage;
    return kExitUsage;
  }
  if (options.help) {
    std::cout << cli::kUsage;
    return kExitPatched;
  }
  if (options.version) {
    std::cout << cli::kVersionText << "\n";
    return kExitPatched;
  }
  if (options.check) return cli::RunCheck(options.rom, std::cout, std::cerr);
  cli::ConsoleDialogs dialogs(options.backup, std::cin, std::cout, std::cerr);
  TRunResult result = RunPatch(cli::RunStateFor(options), dialogs);
  return result == TRunResult::Patched ? kExitPatched : kExitNotPatched;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(quillane::CommandLineArguments(argc, argv));
  } catch (const std::exception& error) {
    std::cerr << "quillane-cli: " << error.what() << std::endl;
    return kExitNotPatched;
  }
}
