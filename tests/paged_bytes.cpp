/*
 * Keeps a file's contents as a list of shared pages and copies a page only when it is about to
 * change. Write grows the list with the one shared page of zeros, then asks Writable for each page
 * it touches; Read and the comparison walk the same pages without copying. Truncate clears the
 * tail of the last page, because a later Write that grows the file takes the bytes past the old
 * end for zeros.
 */
#include "tests/paged_bytes.h"

#include <algorithm>
#include <cstring>

namespace quillane::test {

PagedBytes::PagedBytes(std::span<const std::uint8_t> bytes) {
  Write(0, bytes);
}

PagedBytes::Page& PagedBytes::Writable(std::size_t index) {
  // ZeroPage's static holds a reference of its own, so a page of zeros in use here counts at least
  // two and is copied before it is written.
  if (pages_[index].use_count() == 1) return const_cast<Page&>(*pages_[index]);  // Ours alone.
  auto copy = std::make_shared<Page>(*pages_[index]);
  Page& page = *copy;
  pages_[index] = std::move(copy);
  return page;
}

void PagedBytes::Write(std::uint64_t offset, std::span<const std::uint8_t> data) {
  const std::size_t end = static_cast<std::size_t>(offset) + data.size();
  if (end > size_) {
    // What lies past the old end is zeros already, as a file that grows is given.
    pages_.resize((end + kPageSize - 1) / kPageSize, ZeroPage());
    size_ = end;
  }
  // Goes page by page: 5000 bytes at offset 4000 are copied as 96, 4096 and 808.
  for (std::size_t done = 0; done < data.size();) {
    const std::size_t at = static_cast<std::size_t>(offset) + done;
    const std::size_t count = std::min(kPageSize - at % kPageSize, data.size() - done);
    std::memcpy(Writable(at / kPageSize).data() + at % kPageSize, data.data() + done, count);
    done += count;
  }
}

std::size_t PagedBytes::Read(std::uint64_t offset, std::span<std::uint8_t> data) const {
  // Also keeps the subtraction below from wrapping round, as both sides are unsigned.
  if (offset >= size_) return 0;
  const std::size_t total = std::min<std::size_t>(data.size(), size_ - offset);
  for (std::size_t done = 0; done < total;) {
    const std::size_t at = static_cast<std::size_t>(offset) + done;
    const std::size_t count = std::min(kPageSize - at % kPageSize, total - done);
    std::memcpy(data.data() + done, pages_[at / kPageSize]->data() + at % kPageSize, count);
    done += count;
  }
  return total;
}

Bytes PagedBytes::ToBytes() const {
  Bytes bytes(size_);
  Read(0, bytes);
  return bytes;
}

bool PagedBytes::SharesPage(const PagedBytes& other, std::size_t index) const {
  return index < pages_.size() && index < other.pages_.size() &&
         pages_[index] == other.pages_[index];
}

void PagedBytes::Truncate(std::size_t size) {
  // Only shortens: a larger size changes nothing.
  if (size >= size_) return;
  pages_.resize((size + kPageSize - 1) / kPageSize);
  size_ = size;
  if (size % kPageSize == 0) return;
  const Page& last = *pages_.back();
  // Looks before it clears, so a shared page whose tail is zeros already stays shared.
  if (std::any_of(last.begin() + size % kPageSize, last.end(), [](std::uint8_t b) { return b; })) {
    Page& page = Writable(pages_.size() - 1);
    std::fill(page.begin() + size % kPageSize, page.end(), 0);
  }
}

const PagedBytes::PagePtr& PagedBytes::ZeroPage() {
  static const PagePtr zeros = std::make_shared<const Page>();
  return zeros;
}

bool operator==(const PagedBytes& a, const PagedBytes& b) {
  if (a.size_ != b.size_) return false;
  for (std::size_t i = 0; i < a.pages_.size(); ++i) {
    // The same page in both needs no look at its bytes.
    if (a.pages_[i] == b.pages_[i]) continue;
    // The last page counts only up to the file's size: for 5000 bytes, page 1 compares 904.
    const std::size_t count = std::min(PagedBytes::kPageSize, a.size_ - i * PagedBytes::kPageSize);
    if (std::memcmp(a.pages_[i]->data(), b.pages_[i]->data(), count) != 0) return false;
  }
  return true;
}

void PrintTo(const PagedBytes& bytes, std::ostream* os) {
  *os << bytes.size() << " bytes";
}

}  // namespace quillane::test
