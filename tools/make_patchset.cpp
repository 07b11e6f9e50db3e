// Writes the stand-in patch set: MAIN, ALL, CAYENNE, EQUIP, EVADE, RIPPLE and
// VANISH, IPS patches with the shape of the product's set (sizes, record
// counts, the fixes' offsets, MAIN's layout over the expanded ROM) and
// reproducible pseudo-random content.
//
// Usage: make_patchset <folder>
#include <algorithm>
#include <array>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kHeaderEnd = 0x200;          // The copier header ends here.
constexpr std::uint32_t kExpansionStart = 0x300200;  // End of a 3 MiB image.
constexpr std::uint32_t kExpansionEnd = 0x400200;    // End of a 4 MiB image.
constexpr std::uint32_t kZeroRunOffset = 0x31BA0E;   // MAIN's cleared stretch,
constexpr std::uint32_t kZeroRunCount = 754;         // which EQUIP writes into.
constexpr std::uint32_t kLongest = 32768;            // The longest record.
constexpr std::uint32_t kChunk = 5000;               // Longer records are "long".
constexpr std::uint32_t kEofOffset = 0x454F46;       // Reads as the end marker.
constexpr std::size_t kMainSize = 402386;
constexpr std::uint32_t kFixMargin = 16;  // MAIN keeps this far from a fix.

/// A tiny xorshift64* generator: the same numbers with every compiler and library.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed ? seed : 1) {}

  /// The next 64 pseudo-random bits.
  std::uint64_t Next() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return state_ * 0x2545F4914F6CDD1DULL;
  }

  /// A number from `lo` to `hi`, both included.
  std::uint32_t Between(std::uint32_t lo, std::uint32_t hi) {
    return lo + static_cast<std::uint32_t>((Next() >> 16) % (std::uint64_t{hi} - lo + 1));
  }

  /// `size` bytes, none of them zero, so that every byte written shows.
  Bytes NonZeroBytes(std::size_t size) {
    Bytes bytes(size);
    for (auto& byte : bytes) byte = static_cast<std::uint8_t>(Between(1, 255));
    return bytes;
  }

  /// Puts `items` in a reproducible random order.
  template <typename T>
  void Shuffle(std::vector<T>& items) {
    for (std::size_t i = items.size(); i > 1; --i) {
      std::swap(items[i - 1], items[Between(0, static_cast<std::uint32_t>(i - 1))]);
    }
  }

 private:
  std::uint64_t state_;
};

/// One IPS record: a literal writes `data`, a run writes `count` copies of `value`.
struct Record {
  std::uint32_t offset = 0;
  bool isRun = false;
  Bytes data;
  std::uint32_t count = 0;
  std::uint8_t value = 0;

  /// The number of bytes the record writes into the target.
  std::uint32_t Length() const { return isRun ? count : static_cast<std::uint32_t>(data.size()); }
  std::uint32_t End() const { return offset + Length(); }
};

void PutNumber(Bytes& out, std::uint32_t value, int len) {
  for (int i = len - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

/// The patch file: "PATCH", the records in order, "EOF".
Bytes Serialize(const std::vector<Record>& records) {
  Bytes out{'P', 'A', 'T', 'C', 'H'};
  for (const Record& record : records) {
    if (record.offset >= 0x1000000 || record.offset == kEofOffset || record.Length() == 0 ||
        record.Length() > 0xFFFF) {
      throw std::logic_error("record at " + std::to_string(record.offset) + " can't be written");
    }
    PutNumber(out, record.offset, 3);
    if (record.isRun) {
      PutNumber(out, 0, 2);
      PutNumber(out, record.count, 2);
      out.push_back(record.value);
    } else {
      PutNumber(out, static_cast<std::uint32_t>(record.data.size()), 2);
      out.insert(out.end(), record.data.begin(), record.data.end());
    }
  }
  out.insert(out.end(), {'E', 'O', 'F'});
  return out;
}

// ---------------------------------------------------------------- the fixes

struct FixRecord {
  std::uint32_t offset;
  std::uint32_t size;
};

struct Fix {
  const char* name;
  std::vector<FixRecord> records;
};

const std::vector<Fix>& Fixes() {
  static const std::vector<Fix> fixes = {
      {"CAYENNE", {{0x024E79, 1}}},
      {"EQUIP",
       {{0x033AF0, 20},
        {0x03A119, 3},
        {0x03A138, 3},
        {0x03A169, 3},
        {0x03A17E, 3},
        {0x31BC00, 59}}},
      {"EVADE", {{0x022528, 1}, {0x02253B, 10}}},
      {"RIPPLE", {{0x023DF1, 67}, {0x04756B, 1}}},
      {"VANISH", {{0x022410, 68}}},
  };
  return fixes;
}

std::vector<Record> FixPatch(const Fix& fix, Random& random) {
  std::vector<Record> records;
  for (const FixRecord& place : fix.records) {
    records.push_back({place.offset, false, random.NonZeroBytes(place.size), 0, 0});
  }
  return records;
}

/// ALL: every fix's records, with the same bytes, by ascending offset.
std::vector<Record> Combined(const std::vector<std::vector<Record>>& fixes) {
  std::vector<Record> all;
  for (const auto& fix : fixes) all.insert(all.end(), fix.begin(), fix.end());
  std::sort(all.begin(), all.end(),
            [](const Record& a, const Record& b) { return a.offset < b.offset; });
  for (std::size_t i = 1; i < all.size(); ++i) {
    if (all[i - 1].End() > all[i].offset) throw std::logic_error("two fixes overlap");
  }
  return all;
}

// ----------------------------------------------------------------- MAIN

/// How many records of each kind one area of MAIN holds.
struct AreaShape {
  std::uint32_t shortLiterals, longLiterals, shortRuns, longRuns;
};

// Below the expansion (with gaps), then the expansion before and after the
// zero run (no gaps). With the zero run: 1114 literals and 689 runs, 14 and
// 24 of them longer than 5000 bytes, 1357 records in the expansion.
constexpr AreaShape kLowShape{297, 3, 142, 4};
constexpr AreaShape kBeforeZeroShape{89, 1, 53, 2};
constexpr AreaShape kAfterZeroShape{714, 10, 469, 18};

std::int64_t Sum(const std::vector<std::uint32_t>& values) {
  std::int64_t sum = 0;
  for (std::uint32_t v : values) sum += v;
  return sum;
}

/// Moves each value within [lo, hi], spreading the change evenly, until they add up to `total`.
void FitSum(std::vector<std::uint32_t>& values, std::uint32_t lo, std::uint32_t hi,
            std::int64_t total) {
  std::int64_t diff = total - Sum(values);
  while (diff != 0) {
    auto movable = std::count_if(values.begin(), values.end(),
                                 [&](std::uint32_t v) { return diff > 0 ? v < hi : v > lo; });
    if (movable == 0) throw std::logic_error("sizes can't reach their total");
    std::int64_t share = diff / movable;
    if (share == 0) share = diff > 0 ? 1 : -1;
    for (std::uint32_t& v : values) {
      std::int64_t step =
          std::clamp<std::int64_t>(share, std::int64_t{lo} - v, std::int64_t{hi} - v);
      step = diff > 0 ? std::min(step, diff) : std::max(step, diff);
      v = static_cast<std::uint32_t>(v + step);
      diff -= step;
      if (diff == 0) break;
    }
  }
}

/// Sizes of short literals: mostly short strings, now and then a table.
std::vector<std::uint32_t> ShortLiteralSizes(std::uint32_t n, Random& random) {
  std::vector<std::uint32_t> sizes(n);
  for (auto& size : sizes) {
    size = random.Between(0, 9) == 0 ? random.Between(400, 1500) : random.Between(1, 200);
  }
  return sizes;
}

std::vector<std::uint32_t> LongSizes(std::uint32_t n, std::uint32_t hi, Random& random) {
  std::vector<std::uint32_t> sizes(n);
  for (auto& size : sizes) size = random.Between(kChunk + 1, hi);
  return sizes;
}

/// A run's fill byte: mostly cleared (0x00) or erased (0xFF) space.
std::uint8_t RunValue(Random& random) {
  switch (random.Between(0, 3)) {
    case 0:
    case 1:
      return 0x00;
    case 2:
      return 0xFF;
    default:
      return static_cast<std::uint8_t>(random.Between(1, 254));
  }
}

/// Literal data that looks like game data: random bytes with stretches of text-like values.
Bytes LiteralData(std::uint32_t size, Random& random) {
  Bytes data(size);
  std::uint8_t base = 0;
  for (std::uint32_t i = 0; i < size; ++i) {
    if (i % 16 == 0) base = random.Between(0, 2) == 0 ? 0 : static_cast<std::uint8_t>(0x80);
    data[i] = base ? static_cast<std::uint8_t>(base + random.Between(0, 0x3F))
                   : static_cast<std::uint8_t>(random.Between(0, 255));
  }
  return data;
}

/// The literal sizes of one area: its long ones, then its short ones.
struct AreaLiterals {
  std::vector<std::uint32_t> longs, shorts;
};

/// Chooses every literal size of MAIN so that the file comes to kMainSize bytes.
std::array<AreaLiterals, 3> LiteralSizes(const std::array<AreaShape, 3>& shapes, Random& random) {
  std::array<AreaLiterals, 3> areas;
  std::vector<std::uint32_t> shorts;
  std::int64_t literalBytes = kMainSize - 8;  // "PATCH" and "EOF".
  for (std::size_t a = 0; a < shapes.size(); ++a) {
    const AreaShape& s = shapes[a];
    areas[a].longs = LongSizes(s.longLiterals, 20000, random);
    if (a == 2) areas[a].longs.front() = kLongest;
    for (std::uint32_t size : areas[a].longs) literalBytes -= 5 + std::int64_t{size};
    literalBytes -= 5 * std::int64_t{s.shortLiterals} + 8 * std::int64_t{s.shortRuns + s.longRuns};
    std::vector<std::uint32_t> some = ShortLiteralSizes(s.shortLiterals, random);
    shorts.insert(shorts.end(), some.begin(), some.end());
  }
  literalBytes -= 8;  // The zero run.
  FitSum(shorts, 1, kChunk, literalBytes);
  auto next = shorts.begin();
  for (std::size_t a = 0; a < shapes.size(); ++a) {
    areas[a].shorts.assign(next, next + shapes[a].shortLiterals);
    next += shapes[a].shortLiterals;
  }
  return areas;
}

/// The records of one area, without offsets, in a random order.
std::vector<Record> AreaRecords(const AreaShape& shape, const AreaLiterals& literals,
                                std::vector<std::uint32_t> shortRuns,
                                std::vector<std::uint32_t> longRuns, Random& random) {
  std::vector<Record> records;
  for (const auto* sizes : {&literals.longs, &literals.shorts}) {
    for (std::uint32_t size : *sizes)
      records.push_back({0, false, LiteralData(size, random), 0, 0});
  }
  for (const auto* counts : {&shortRuns, &longRuns}) {
    for (std::uint32_t count : *counts) records.push_back({0, true, {}, count, RunValue(random)});
  }
  if (records.size() !=
      shape.shortLiterals + shape.longLiterals + shape.shortRuns + shape.longRuns) {
    throw std::logic_error("an area has the wrong number of records");
  }
  random.Shuffle(records);
  return records;
}

/// The records of a gapless stretch of `length` bytes: the runs' counts fill
/// what the literals leave.
std::vector<Record> FilledArea(const AreaShape& shape, const AreaLiterals& literals,
                               std::uint32_t length, Random& random) {
  std::vector<std::uint32_t> shortRuns(shape.shortRuns);
  for (auto& count : shortRuns) count = random.Between(1, 2000);
  std::vector<std::uint32_t> longRuns = LongSizes(shape.longRuns, kLongest, random);
  if (!longRuns.empty()) longRuns.front() = kLongest;
  const std::int64_t left =
      std::int64_t{length} - Sum(literals.longs) - Sum(literals.shorts) - Sum(longRuns);
  FitSum(shortRuns, 1, kChunk, left);
  return AreaRecords(shape, literals, shortRuns, longRuns, random);
}

/// Lays `records` end to end from `offset`.
std::uint32_t PlaceGapless(std::vector<Record>& records, std::uint32_t offset) {
  for (Record& record : records) {
    record.offset = offset;
    offset += record.Length();
  }
  return offset;
}

/// True when [from, to) comes within kFixMargin bytes of a fix's record.
bool NearFix(std::uint32_t from, std::uint32_t to, std::uint32_t* fixEnd) {
  for (const Fix& fix : Fixes()) {
    for (const FixRecord& r : fix.records) {
      if (from < r.offset + r.size + kFixMargin && r.offset < to + kFixMargin) {
        *fixEnd = r.offset + r.size + kFixMargin;
        return true;
      }
    }
  }
  return false;
}

/// Spreads `records` over [kHeaderEnd, kExpansionStart) with random gaps,
/// keeping clear of the fixes so that fixes and MAIN never share a byte there.
void PlaceWithGaps(std::vector<Record>& records, Random& random) {
  std::uint64_t used = 0;
  for (const Record& record : records) used += record.Length();
  const std::uint64_t meanGap = (kExpansionStart - kHeaderEnd - used) / (records.size() + 1);
  std::uint32_t cursor = kHeaderEnd;
  for (Record& record : records) {
    cursor += random.Between(0, static_cast<std::uint32_t>(meanGap * 3 / 2));
    std::uint32_t fixEnd = 0;
    while (NearFix(cursor, cursor + record.Length(), &fixEnd)) cursor = fixEnd;
    record.offset = cursor;
    cursor += record.Length();
  }
  if (cursor > kExpansionStart) throw std::logic_error("MAIN's records overrun the expansion");
}

std::vector<Record> MainPatch(Random& random) {
  const std::array<AreaShape, 3> shapes = {kLowShape, kBeforeZeroShape, kAfterZeroShape};
  const std::array<AreaLiterals, 3> literals = LiteralSizes(shapes, random);

  std::vector<std::uint32_t> lowRuns(kLowShape.shortRuns);
  for (auto& count : lowRuns) count = random.Between(1, 3000);
  std::vector<Record> main = AreaRecords(kLowShape, literals[0], lowRuns,
                                         LongSizes(kLowShape.longRuns, 24000, random), random);
  PlaceWithGaps(main, random);

  std::vector<Record> before =
      FilledArea(kBeforeZeroShape, literals[1], kZeroRunOffset - kExpansionStart, random);
  std::vector<Record> after = FilledArea(kAfterZeroShape, literals[2],
                                         kExpansionEnd - kZeroRunOffset - kZeroRunCount, random);
  PlaceGapless(before, kExpansionStart);
  std::vector<Record> zero = {{kZeroRunOffset, true, {}, kZeroRunCount, 0x00}};
  if (PlaceGapless(after, kZeroRunOffset + kZeroRunCount) != kExpansionEnd) {
    throw std::logic_error("the expansion isn't covered exactly");
  }
  for (auto* area : {&before, &zero, &after}) main.insert(main.end(), area->begin(), area->end());
  return main;
}

// ----------------------------------------------------------------- output

void WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) throw std::runtime_error("Cannot write file " + path.string());
}

void WritePatchSet(const std::filesystem::path& folder) {
  Random random(0x51A11A4E2024ULL);
  std::vector<std::vector<Record>> fixes;
  for (const Fix& fix : Fixes()) fixes.push_back(FixPatch(fix, random));
  const Bytes main = Serialize(MainPatch(random));
  if (main.size() != kMainSize) throw std::logic_error("MAIN came out at the wrong size");

  std::filesystem::create_directories(folder);
  WriteFile(folder / "MAIN", main);
  WriteFile(folder / "ALL", Serialize(Combined(fixes)));
  for (std::size_t i = 0; i < fixes.size(); ++i) {
    WriteFile(folder / Fixes()[i].name, Serialize(fixes[i]));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_patchset <folder>\n";
    return 2;
  }
  try {
    WritePatchSet(argv[1]);
  } catch (const std::exception& error) {
    std::cerr << "make_patchset: " << error.what() << '\n';
    return 1;
  }
  return 0;
}
