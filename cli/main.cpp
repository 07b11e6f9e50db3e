// quillane-cli: the patch run for terminals and scripts.
#include <iostream>
#include <sstream>

#include "cli/console_dialogs.h"
#include "cli/image_check.h"
#include "cli/options.h"
#include "cli/standard_output.h"
#include "patchset/known_images.h"
#include "patchset/builtin_patches.h"
#include "platform/console.h"
#include "platform/file.h"
#ifdef _WIN32
#include "platform/library_search-win32.h"
#endif
#include "platform/standard_streams.h"

namespace {

constexpr int kExitPatched = 0;
constexpr int kExitNotPatched = 1;
constexpr int kExitUsage = 2;

/// Reads the command line; a usage error is told in one line and the hint.
std::optional<quillane::cli::Options> ReadOptions(const std::vector<std::string>& args) {
  using namespace quillane;
  try {
    cli::Options options = cli::ParseOptions(args);
    if (options.help || options.version) return options;
    if (!options.check && options.output.empty() && !options.backup &&
        !StandardInputIsTerminal()) {
      throw cli::UsageError("--backup or --no-backup is needed when input is not a terminal");
    }
    // The run refuses it too; here it is told as the usage error it is.
    cli::CheckOutputOption(options, RealFileSystem());
    return options;
  } catch (const cli::UsageError& error) {
    cli::ErrorLine(std::cerr, error.what());
    std::cerr << cli::kTryHelp << std::endl;
    return std::nullopt;
  }
}

/// --check: the report on `out`, its error as an error line.
int Check(const std::string& rom, std::ostream& out) {
  std::ostringstream error;
  const int status = quillane::cli::RunCheck(rom, out, error);
  std::istringstream lines(error.str());
  for (std::string line; std::getline(lines, line);) quillane::cli::ErrorLine(std::cerr, line);
  return status;
}

int Patch(const quillane::cli::Options& options, std::ostream& out) {
  using namespace quillane;
  cli::ConsoleDialogs dialogs(std::cin, out, std::cerr, BuiltinKnownImages());
  const TRunResult result = RunPatch(cli::RequestFor(options), dialogs);
  return result == TRunResult::Patched ? kExitPatched : kExitNotPatched;
}

int Run(const std::vector<std::string>& args, quillane::cli::StandardOutput& output) {
  using namespace quillane;
  const std::optional<cli::Options> options = ReadOptions(args);
  if (!options) return kExitUsage;
  std::ostream& out = output.Stream();
  if (options->help) {
    out << cli::HelpText() << std::flush;
    return kExitPatched;
  }
  if (options->version) {
    out << cli::kVersionText << std::flush;
    return kExitPatched;
  }
  if (options->check) return Check(options->rom, out);
  return Patch(*options, out);
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
  // Before anything loads a DLL by name.
  quillane::win32::LoadLibrariesFromSystemOnly();
#endif
  // Then, before anything is opened: a standard stream the program was
  // started without must not be taken by the image.
  const quillane::MissingStandardStreams missing = quillane::OpenMissingStandardStreams();
  quillane::cli::StandardOutput output(missing.output);
  int status = kExitNotPatched;
  try {
    status = Run(quillane::CommandLineArguments(argc, argv), output);
  } catch (const std::exception& error) {
    quillane::cli::ErrorLine(std::cerr, error.what());
  }
  // Every line written, or the run says it was not: a full disk or a closed
  // descriptor is an error; a reader that went away ends it quietly.
  if (const std::optional<int> failure = output.Close()) {
    if (quillane::cli::IsBrokenPipe(*failure)) quillane::cli::EndAsBrokenPipe();
    quillane::cli::ErrorLine(std::cerr, quillane::cli::WriteErrorText(*failure));
    return kExitNotPatched;
  }
  return status;
}
