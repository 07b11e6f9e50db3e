// A file's bytes in pages that are shared until written, so that the many
// disk states a crash test looks at cost little more than their differences.
// Every byte of the last page past the file's size is zero.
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
  /// A page is torn at most at these boundaries: what a drive writes at once.
  static constexpr std::size_t kSectorSize = 512;
  using Page = std::array<std::uint8_t, kPageSize>;
  using PagePtr = std::shared_ptr<const Page>;

  PagedBytes() = default;
  explicit PagedBytes(std::span<const std::uint8_t> bytes);

  std::size_t size() const { return size_; }
  /// Writes `data` at `offset`, growing the file with zeros up to it.
  void Write(std::uint64_t offset, std::span<const std::uint8_t> data);
  /// Reads what lies at `offset`; gives how much that was.
  std::size_t Read(std::uint64_t offset, std::span<std::uint8_t> data) const;
  Bytes ToBytes() const;

  std::size_t PageCount() const { return pages_.size(); }
  /// Page `index`, shared: later writes to this file leave it as it is.
  const PagePtr& PageAt(std::size_t index) const { return pages_[index]; }
  /// Puts `page` in place of page `index`.
  void SetPage(std::size_t index, PagePtr page) { pages_[index] = std::move(page); }
  /// True when page `index` is the very same in both (shared, not copied).
  bool SharesPage(const PagedBytes& other, std::size_t index) const;
  /// Cuts the file to `size` bytes, no more than it has.
  void Truncate(std::size_t size);

  /// One page of zeros, shared by every file that has one.
  static const PagePtr& ZeroPage();

  friend bool operator==(const PagedBytes& a, const PagedBytes& b);

 private:
  Page& Writable(std::size_t index);

  std::vector<PagePtr> pages_;
  std::size_t size_ = 0;
};

void PrintTo(const PagedBytes& bytes, std::ostream* os);

}  // namespace quillane::test
