/*
 * Splits an IPS patch held in memory into records. ParseIps checks the header, then takes records
 * until the end marker, and PatchReader checks the bytes left before each move, so a patch cut
 * short ends in EInvalidFile. A literal record keeps only an index into the patch, so whoever
 * writes it needs the patch bytes as well.
 */
#include "patcher/ips.h"

#include <algorithm>
#include <string_view>

namespace quillane {
namespace {

constexpr std::string_view kHeader = "PATCH";
constexpr std::string_view kEndMarker = "EOF";

/// A read position in a patch that refuses to move past its end.
class PatchReader {
 public:
  PatchReader(std::span<const std::uint8_t> patch, const std::string& name)
      : patch_(patch), name_(name) {}

  // pos_ never passes the patch's size, so this subtraction can't wrap, while pos_ + n could for a
  // huge n.
  bool HasAtLeast(std::size_t n) const { return patch_.size() - pos_ >= n; }

  bool NextIs(std::string_view text) const {
    return HasAtLeast(text.size()) &&
           std::equal(text.begin(), text.end(), patch_.begin() + pos_,
                      [](char c, std::uint8_t b) { return static_cast<std::uint8_t>(c) == b; });
  }

  std::uint32_t TakeNumber(int len) {
    Require(static_cast<std::size_t>(len));
    std::uint32_t value = BytesToInt(patch_.data() + pos_, len);
    pos_ += static_cast<std::size_t>(len);
    return value;
  }

  std::uint32_t Skip(std::size_t n) {
    Require(n);
    std::uint32_t start = static_cast<std::uint32_t>(pos_);
    pos_ += n;
    return start;
  }

 private:
  void Require(std::size_t n) const {
    if (!HasAtLeast(n)) throw EInvalidFile("Patch " + name_ + " is damaged");
  }

  std::span<const std::uint8_t> patch_;
  const std::string& name_;
  std::size_t pos_ = 0;
};

IpsRecord TakeRecord(PatchReader& reader, std::uint32_t offset) {
  IpsRecord record;
  record.offset = offset;
  record.size = static_cast<std::uint16_t>(reader.TakeNumber(2));
  // A size of zero marks a run: after 00 00, the bytes 00 05 FF mean five bytes of FF.
  if (record.size != 0) {
    record.dataIndex = reader.Skip(record.size);
  } else {
    record.isRun = true;
    record.count = static_cast<std::uint16_t>(reader.TakeNumber(2));
    record.value = static_cast<std::uint8_t>(reader.TakeNumber(1));
  }
  return record;
}

}  // namespace

std::uint32_t BytesToInt(const std::uint8_t* Bytes, int Len) {
  std::uint32_t value = 0;
  // Each step makes room for one more byte: 01 02 00 gives 0x010200, or 66048. Len must be at most
  // 4, or the first bytes are shifted out.
  for (int i = 0; i < Len; ++i) value = (value << 8) | Bytes[i];
  return value;
}

std::vector<IpsRecord> ParseIps(std::span<const std::uint8_t> patch, const std::string& name) {
  PatchReader reader(patch, name);
  if (!reader.NextIs(kHeader)) throw EInvalidFile("Patch " + name + " is not an IPS patch");
  reader.Skip(kHeader.size());
  std::vector<IpsRecord> records;
  // The marker counts only between records, not inside a record's data. At the patch's end NextIs
  // is false, so a missing marker makes TakeNumber throw.
  while (!reader.NextIs(kEndMarker)) {
    records.push_back(TakeRecord(reader, reader.TakeNumber(3)));
  }
  return records;
}

}  // namespace quillane
