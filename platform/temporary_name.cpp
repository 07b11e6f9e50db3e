/*
 * Makes, recognises and claims the names of temporary files that stand beside a given file. A name
 * is a stem, the mark, a process number and a count; Stem builds the first part for both
 * TemporaryName and IsTemporaryNameFor, so the two must be given the same limit to agree.
 * CreateUnderFreeName goes through the counts and leaves it to its callback to create the file and
 * to say whether a name was taken.
 */
#include "platform/temporary_name.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace quillane {
namespace {

constexpr std::string_view kMark = ".tmp-quillane-";

/// Room for the mark, the widest process number, "-" and the widest count.
constexpr std::size_t kSuffixRoom = kMark.size() + 20 + 1 + 2;
// Counts run from 0 to 99, which is why kSuffixRoom allows two digits for them.
constexpr int kMaxCount = 100;

/// Room for "~" and the hash's 16 hex digits.
constexpr std::size_t kHashRoom = 1 + 16;

#ifdef _WIN32
// The colon makes the name in "C:rom.smc" start after the drive.
constexpr std::string_view kSeparators = "/\\:";
#else
constexpr std::string_view kSeparators = "/";
#endif

std::uint64_t Fnv1a(std::string_view text) {
  std::uint64_t hash = 14695981039346656037ull;
  for (const char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  return hash;
}

/// The part of every temporary name for `name` that comes before the mark.
std::string Stem(std::string_view name, std::size_t limit) {
  // The suffix room is 14 + 20 + 1 + 2 = 37, so with a limit of 255 a name of up to 218 bytes is
  // kept whole. A longer one keeps at most 201 bytes, followed by 17 of "~" and hash; the hash,
  // taken over the whole name, tells apart long names that start alike.
  if (name.size() + kSuffixRoom <= limit) return std::string(name);
  std::size_t keep = limit > kSuffixRoom + kHashRoom ? limit - kSuffixRoom - kHashRoom : 0;
  keep = std::min(keep, name.size());
  // Never cut inside a UTF-8 sequence: the name stays text on every system.
  while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
  char hash[17];
  std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(Fnv1a(name)));
  return std::string(name.substr(0, keep)) + "~" + hash;
}

bool SameText(std::string_view a, std::string_view b, bool ignoreCase) {
  if (!ignoreCase) return a == b;
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

/// True when `text` is one or more ASCII digits.
bool AllDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::size_t NameStart(std::string_view path) {
  const std::size_t separator = path.find_last_of(kSeparators);
  return separator == std::string_view::npos ? 0 : separator + 1;
}

std::string TemporaryName(std::string_view name, std::uint64_t process, int n, std::size_t limit) {
  return Stem(name, limit) + std::string(kMark) + std::to_string(process) + "-" + std::to_string(n);
}

// Takes any process number, so temporaries left by other runs match too.
bool IsTemporaryNameFor(std::string_view candidate, std::string_view name, std::size_t limit,
                        bool ignoreCase) {
  const std::string stem = Stem(name, limit) + std::string(kMark);
  if (candidate.size() <= stem.size() ||
      !SameText(candidate.substr(0, stem.size()), stem, ignoreCase)) {
    return false;
  }
  const std::string_view numbers = candidate.substr(stem.size());
  // Splits at the first dash: "12-3" passes, while "12-", "-3" and "1-2-3" fail, as both sides
  // must be digits alone.
  const std::size_t dash = numbers.find('-');
  return dash != std::string_view::npos && AllDigits(numbers.substr(0, dash)) &&
         AllDigits(numbers.substr(dash + 1));
}

TempFile CreateUnderFreeName(const std::string& beside, std::uint64_t process,
                             const std::function<CreateAttempt(const std::string&)>& create,
                             std::size_t limit) {
  const std::size_t start = NameStart(beside);
  const std::string folder = beside.substr(0, start);
  const std::string_view name = std::string_view(beside).substr(start);
  for (int attempt = 0; attempt < kMaxCount; ++attempt) {
    std::string path = folder + TemporaryName(name, process, attempt, limit);
    CreateAttempt made = create(path);
    if (made.file) return {std::move(made.file), std::move(path)};
    // A failure other than a taken name ends the search, as another count wouldn't help.
    if (!made.nameTaken) break;
  }
  throw Exception("Cannot create file " + beside);
}

}  // namespace quillane
