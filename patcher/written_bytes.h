// Which bytes the records of a patch set write, and with what, with every
// record placed at one layout: the one answer behind the layout rule, the
// patches' statuses and the clean-backup rule.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "patcher/patch_set.h"

namespace quillane {

/// One record at its place in the image, numbered in the order a run writes it.
struct PlacedRecord {
  std::size_t patch = 0;  ///< Its patch's place in the set's Parsed().
  const ParsedPatch* from = nullptr;
  const IpsRecord* record = nullptr;
  std::int64_t start = 0, end = 0;  ///< Where it writes; below 0 for a record below the image.
  bool nonZero = false;             ///< It writes a byte other than zero.
  /// It writes more than one byte value. A record of one repeated value
  /// also stands by chance in any stretch filled with it, so only these
  /// tell where a patch was written.
  bool severalValues = false;

  /// The byte the record writes at `at`, which it covers.
  std::uint8_t ByteAt(std::int64_t at) const {
    return record->isRun ? record->value
                         : from->data[record->dataIndex + static_cast<std::size_t>(at - start)];
  }
};

/// Every record of a set placed `shift` bytes from its offset (-512 for an
/// image without its copier header), in the order of writing: the set's
/// patches in order, each patch's records in patch order.
class WrittenBytes {
 public:
  WrittenBytes(const PatchSet& set, std::int64_t shift);
  WrittenBytes(const PatchSet&&, std::int64_t) = delete;  // It keeps pointers into the set.

  /// The same records placed `shift` bytes further, as WrittenBytes(Set(),
  /// shift) places them, from this one made at shift 0: every record keeps
  /// its stretches and writers, those below the image's start left out,
  /// so nothing is sorted again.
  WrittenBytes MovedBy(std::int64_t shift) const;

  const PatchSet& Set() const { return *set_; }
  const std::vector<PlacedRecord>& Records() const { return records_; }

  /// Whether record `n` stands in `image` (the file's bytes from its
  /// start): each of its bytes holds the record's own byte or the byte of
  /// a writer after it, as after a run that wrote both. A record that
  /// reaches past the image or below its start does not stand. With
  /// `movedBy`, the answer of MovedBy(movedBy), which is not made for it:
  /// only written bytes made at shift 0 are asked so (std::logic_error).
  bool Stands(std::size_t n, std::span<const std::uint8_t> image,
              std::int64_t movedBy = 0) const;

  /// Whether some record writes `value` at `offset`: what that byte holds
  /// after a run, whole or cut short, that wrote its record or a later one.
  bool Writes(std::uint64_t offset, std::uint8_t value) const;

  /// The stretches that the records of the chosen patches write (by their
  /// place in the set's Parsed()), joined where they meet, by rising
  /// offset, from the image's start on.
  std::vector<std::pair<std::int64_t, std::int64_t>> CoveredBy(
      const std::vector<bool>& patches) const;

  /// The furthest any record reaches: no run of the set grows an image
  /// past it.
  std::uint64_t End() const;

  /// Where the set's growth begins: the start of the stretch its records
  /// cover without a break up to End(), the image the patches were made
  /// for ending there. Past it, what a run's records leave unwritten is
  /// what the growth made.
  std::uint64_t GrowthStart() const;

 private:
  /// A stretch of the image written by the same records throughout.
  struct Stretch {
    std::int64_t start, end;
    std::uint32_t first, count;  ///< Its writers in writers_.
  };

  /// The records that write a stretch: indexes into records_, in the order of writing.
  std::span<const std::uint32_t> WritersOf(const Stretch& stretch) const {
    return std::span(writers_).subspan(stretch.first, stretch.count);
  }

  WrittenBytes() = default;

  const PatchSet* set_ = nullptr;
  std::int64_t shift_ = 0;
  std::vector<PlacedRecord> records_;
  std::vector<Stretch> stretches_;   ///< Disjoint, by rising offset.
  /// Every stretch's writers, one after another. Numbers of records and
  /// stretches are kept in 32 bits (a set holds fewer): less room to fill.
  std::vector<std::uint32_t> writers_;
  /// By record, the first stretch it writes, so Stands need not search for
  /// it; 0 for one that writes nothing inside the image.
  std::vector<std::uint32_t> firstStretch_;
};

}  // namespace quillane
