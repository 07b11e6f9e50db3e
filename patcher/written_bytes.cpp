#include "patcher/written_bytes.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace quillane {
namespace {

std::int64_t Length(const IpsRecord& record) {
  return record.isRun ? record.count : record.size;
}

void NoteValues(PlacedRecord& placed) {
  if (placed.end == placed.start) return;  // A run of no bytes writes nothing.
  const IpsRecord& record = *placed.record;
  if (record.isRun) {
    placed.nonZero = record.value != 0;  // One value throughout.
    return;
  }
  const std::uint8_t* bytes = placed.from->data.data() + record.dataIndex;
  const std::uint8_t* end = bytes + (placed.end - placed.start);
  const std::uint8_t first = bytes[0];
  placed.nonZero = std::any_of(bytes, end, [](std::uint8_t b) { return b != 0; });
  placed.severalValues = std::any_of(bytes, end, [&](std::uint8_t b) { return b != first; });
}

/// A cut of the image at `offset` (0 to 2^32) by record `n` (below 2^32),
/// as one number that sorts by offset, then by record: half the room of a
/// pair, and so fewer fresh pages.
std::uint64_t Cut(std::int64_t offset, std::size_t n) {
  return static_cast<std::uint64_t>(offset) << 32 | n;
}
std::int64_t CutOffset(std::uint64_t cut) { return static_cast<std::int64_t>(cut >> 32); }
std::size_t CutRecord(std::uint64_t cut) { return static_cast<std::size_t>(cut & 0xFFFFFFFF); }

/// Sorts `items`, made of runs one after another that begin at `runs` (a
/// patch's records mostly come by rising offset): each run sorted unless
/// it already is, then the runs merged from the last one back, so that
/// the first patch, much the largest of a set, is passed over once.
void SortRuns(std::vector<std::uint64_t>& items, const std::vector<std::size_t>& runs) {
  const auto at = [&](std::size_t r) {
    return r < runs.size() ? items.begin() + static_cast<std::ptrdiff_t>(runs[r]) : items.end();
  };
  for (std::size_t r = 0; r < runs.size(); ++r) {
    if (!std::is_sorted(at(r), at(r + 1))) std::sort(at(r), at(r + 1));
  }
  for (std::size_t r = runs.size(); r-- > 1;) std::inplace_merge(at(r - 1), at(r), items.end());
}

}  // namespace

WrittenBytes::WrittenBytes(const PatchSet& set, std::int64_t shift) : set_(&set), shift_(shift) {
  const std::vector<ParsedPatch>& patches = set.Parsed();
  std::size_t count = 0;
  for (const ParsedPatch& patch : patches) count += patch.records.size();
  records_.reserve(count);
  for (std::size_t p = 0; p < patches.size(); ++p) {
    for (const IpsRecord& record : patches[p].records) {
      const std::int64_t start = static_cast<std::int64_t>(record.offset) + shift;
      PlacedRecord placed{p, &patches[p], &record, start, start + Length(record)};
      NoteValues(placed);
      records_.push_back(placed);
    }
  }

  // Cut the image at every record's ends; between two cuts the same records write.
  // Offsets reach at most 2^24 + 2^16, and no set holds 2^32 records (each
  // takes 6 bytes of a patch at least, which is read into memory whole).
  std::vector<std::uint64_t> starts, ends;
  std::vector<std::size_t> runs;  // Where each patch's records begin in starts and ends.
  starts.reserve(records_.size());
  ends.reserve(records_.size());
  for (std::size_t n = 0; n < records_.size(); ++n) {
    if (n == 0 || records_[n].patch != records_[n - 1].patch) runs.push_back(starts.size());
    const std::int64_t from = std::max<std::int64_t>(records_[n].start, 0);
    if (records_[n].end <= from) continue;
    starts.push_back(Cut(from, n));
    ends.push_back(Cut(records_[n].end, n));
  }
  SortRuns(starts, runs);
  SortRuns(ends, runs);
  firstStretch_.assign(records_.size(), 0);
  stretches_.reserve(2 * starts.size());
  writers_.reserve(2 * starts.size());
  std::vector<std::size_t> active;  // In the order of writing; seldom more than one.
  std::size_t s = 0, e = 0;
  std::int64_t at = 0;
  while (s < starts.size() || e < ends.size()) {
    const std::int64_t next = std::min(s < starts.size() ? CutOffset(starts[s]) : INT64_MAX,
                                       e < ends.size() ? CutOffset(ends[e]) : INT64_MAX);
    if (!active.empty() && next > at) {
      stretches_.push_back({at, next, static_cast<std::uint32_t>(writers_.size()),
                            static_cast<std::uint32_t>(active.size())});
      for (const std::size_t w : active) writers_.push_back(static_cast<std::uint32_t>(w));
    }
    // The record that ends or begins is mostly the last of those active.
    for (; e < ends.size() && CutOffset(ends[e]) == next; ++e) {
      const std::size_t n = CutRecord(ends[e]);
      if (active.back() == n) {
        active.pop_back();
      } else {
        active.erase(std::lower_bound(active.begin(), active.end(), n));
      }
    }
    for (; s < starts.size() && CutOffset(starts[s]) == next; ++s) {
      const std::size_t n = CutRecord(starts[s]);
      firstStretch_[n] = static_cast<std::uint32_t>(stretches_.size());  // The next begins here.
      if (active.empty() || active.back() < n) {
        active.push_back(n);
      } else {
        active.insert(std::lower_bound(active.begin(), active.end(), n), n);
      }
    }
    at = next;
  }
}

WrittenBytes WrittenBytes::MovedBy(std::int64_t shift) const {
  // Made at shift 0, no record was cut at the image's start: moved, each
  // stretch keeps its writers, and only the start can cut one.
  if (shift_ != 0) throw std::logic_error("only written bytes made at shift 0 are moved");
  WrittenBytes moved;
  moved.set_ = set_;
  moved.shift_ = shift;
  moved.records_ = records_;
  for (PlacedRecord& record : moved.records_) {
    record.start += shift;
    record.end += shift;
  }
  moved.stretches_.reserve(stretches_.size());
  for (const Stretch& stretch : stretches_) {
    const std::int64_t start = std::max<std::int64_t>(stretch.start + shift, 0);
    if (stretch.end + shift > start) {
      moved.stretches_.push_back({start, stretch.end + shift, stretch.first, stretch.count});
    }
  }
  // Those left out come first; a record they held lies below the start.
  const std::size_t leftOut = stretches_.size() - moved.stretches_.size();
  moved.firstStretch_ = firstStretch_;
  for (std::uint32_t& first : moved.firstStretch_) {
    first = first > leftOut ? static_cast<std::uint32_t>(first - leftOut) : 0;
  }
  moved.writers_ = writers_;
  return moved;
}

bool WrittenBytes::Stands(std::size_t n, std::span<const std::uint8_t> image,
                          std::int64_t movedBy) const {
  // Moved, every stretch keeps its writers (MovedBy); one the image's start
  // cuts or leaves out meets no record that stands. So the stretches are
  // walked where they were made, and the image read `movedBy` further.
  if (movedBy != 0 && shift_ != 0) {
    throw std::logic_error("only written bytes made at shift 0 are moved");
  }
  const PlacedRecord& own = records_[n];
  if (own.start + movedBy < 0 || static_cast<std::uint64_t>(own.end + movedBy) > image.size()) {
    return false;
  }
  if (own.end == own.start) return true;  // A run of no bytes writes none to check.
  for (auto it = stretches_.begin() + static_cast<std::ptrdiff_t>(firstStretch_[n]);
       it != stretches_.end() && it->start < own.end; ++it) {
    const std::int64_t from = std::max(it->start, own.start), to = std::min(it->end, own.end);
    const std::span<const std::uint32_t> writers = WritersOf(*it);
    if (writers.back() == n) {
      // No later writer here: the record's own bytes must be there.
      const std::uint8_t* there = image.data() + (from + movedBy);
      const std::size_t count = static_cast<std::size_t>(to - from);
      if (own.record->isRun) {
        if (std::any_of(there, there + count, [&](std::uint8_t b) { return b != own.record->value; }))
          return false;
      } else if (std::memcmp(there, &own.from->data[own.record->dataIndex + (from - own.start)],
                             count) != 0) {
        return false;
      }
      continue;
    }
    for (std::int64_t x = from; x < to; ++x) {
      const std::uint8_t there = image[static_cast<std::size_t>(x + movedBy)];
      if (there == own.ByteAt(x)) continue;
      const bool excused = std::any_of(writers.begin(), writers.end(), [&](std::size_t w) {
        return w > n && records_[w].ByteAt(x) == there;
      });
      if (!excused) return false;
    }
  }
  return true;
}

bool WrittenBytes::Writes(std::uint64_t offset, std::uint8_t value) const {
  const std::int64_t at = static_cast<std::int64_t>(offset);
  auto it = std::upper_bound(stretches_.begin(), stretches_.end(), at,
                             [](std::int64_t x, const Stretch& s) { return x < s.end; });
  if (it == stretches_.end() || it->start > at) return false;
  const std::span<const std::uint32_t> writers = WritersOf(*it);
  return std::any_of(writers.begin(), writers.end(),
                     [&](std::size_t w) { return records_[w].ByteAt(at) == value; });
}

std::vector<std::pair<std::int64_t, std::int64_t>> WrittenBytes::CoveredBy(
    const std::vector<bool>& patches) const {
  std::vector<std::pair<std::int64_t, std::int64_t>> covered;
  for (const Stretch& stretch : stretches_) {
    const std::span<const std::uint32_t> writers = WritersOf(stretch);
    if (std::none_of(writers.begin(), writers.end(),
                     [&](std::size_t w) { return patches[records_[w].patch]; })) {
      continue;
    }
    if (!covered.empty() && covered.back().second == stretch.start) {
      covered.back().second = stretch.end;
    } else {
      covered.emplace_back(stretch.start, stretch.end);
    }
  }
  return covered;
}

std::uint64_t WrittenBytes::End() const {
  return stretches_.empty() ? 0 : static_cast<std::uint64_t>(stretches_.back().end);
}

std::uint64_t WrittenBytes::GrowthStart() const {
  if (stretches_.empty()) return 0;
  std::size_t first = stretches_.size() - 1;
  while (first > 0 && stretches_[first - 1].end == stretches_[first].start) --first;
  return static_cast<std::uint64_t>(stretches_[first].start);
}

}  // namespace quillane
