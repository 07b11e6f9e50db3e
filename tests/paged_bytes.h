// A file's bytes in pages that are shared until written, so that the many
// disk states a crash test looks at cost little more than their differences.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <ostream>
#include <span>
#include <vector>

#include "tests/test_util.h"

namespace quillane::test {

class PagedBytes {
 public:
  static constexpr std::size_t kPageSize = 4096;
  using Page = std::array<std::uint8_t, kPageSize>;

  PagedBytes() = default;
  explicit PagedBytes(std::span<const std::uint8_t> bytes);

  std::size_t size() const { return size_; }
  /// Writes `data` at `offset`, growing the file with zeros up to it.
  void Write(std::uint64_t offset, std::span<const std::uint8_t> data);
  /// Reads what lies at `offset`; gives how much that was.
  std::size_t Read(std::uint64_t offset, std::span<std::uint8_t> data) const;
  Bytes ToBytes() const;

  std::size_t PageCount() const { return pages_.size(); }
  /// True when page `index` is the very same in both (shared, not copied).
  bool SharesPage(const PagedBytes& other, std::size_t index) const;
  /// This file's size and pages, with page `index` taken from `other`.
  void TakePage(const PagedBytes& other, std::size_t index);

  friend bool operator==(const PagedBytes& a, const PagedBytes& b);

 private:
  Page& Writable(std::size_t index);

  std::vector<std::shared_ptr<const Page>> pages_;
  std::size_t size_ = 0;
};

void PrintTo(const PagedBytes& bytes, std::ostream* os);

}  // namespace quillane::test
