/*
 * Turns parsed patch records into positioned writes on one open file and reads nothing back.
 * ApplyPatch and WriteGrowthGaps pick the offsets; WriteData, WriteFill and WriteZeros cut the
 * bytes into chunks, and each chunk goes through WriteChunk, the only place that sets FWritten and
 * FGrowing. Both flags last as long as the object, so patches applied one after another share one
 * flush before the first growth. Writes after that flush wait for CommitToDisk, which the caller
 * must ask for.
 */
#include "patcher/patcher.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "patcher/written_bytes.h"

namespace quillane {

TPatcher::TPatcher(std::unique_ptr<File> Stream, const std::string& FileName,
                   const PatchSet& patches, std::int64_t OffsetShift)
    : TPatcher(*Stream, FileName, patches, OffsetShift) {
  // FStream already points at this File; moving the unique_ptr passes on ownership but leaves the
  // object where it is.
  FOwned = std::move(Stream);
}

TPatcher::TPatcher(File& Stream, const std::string& FileName, const PatchSet& patches,
                   std::int64_t OffsetShift)
    : FPatches(patches),
      FOffsetShift(OffsetShift),
      FFileName(FileName),
      FStream(&Stream),
      FStartSize(Stream.Size()) {}

void TPatcher::ApplyPatch(const std::string& Name) {
  const ParsedPatch& patch = FPatches.Patch(Name);
  CheckFits(patch);
  for (const IpsRecord& record : patch.records) {
    if (record.isRun) {
      WriteFill(OffsetInTarget(record), record.count, record.value);
    } else {
      WriteData(OffsetInTarget(record), record.size, patch.data, record.dataIndex);
    }
  }
}

void TPatcher::WriteGrowthGaps(std::span<const std::string> Keys) {
  const WrittenBytes& written = FPatches.Written(FOffsetShift);
  const std::vector<ParsedPatch>& patches = FPatches.Parsed();
  std::vector<bool> chosen(patches.size());
  for (std::size_t p = 0; p < patches.size(); ++p) {
    // A key that names no patch of the set is ignored here, where ApplyPatch looks it up.
    chosen[p] = std::find(Keys.begin(), Keys.end(), patches[p].key) != Keys.end();
  }
  const std::vector<std::pair<std::int64_t, std::int64_t>> covered = written.CoveredBy(chosen);
  const std::int64_t end = covered.empty() ? 0 : covered.back().second;
  // An image of exactly `end` bytes goes on: a run cut short may have left it at full size.
  if (end <= 0 || FStartSize > static_cast<std::uint64_t>(end)) return;
  std::int64_t at = static_cast<std::int64_t>(std::min(written.GrowthStart(), FStartSize));
  for (const auto& [start, stop] : covered) {
    // With `at` 100 and stretches 90-110 and 130-150, only the 20 bytes from 110 are zeroed.
    if (start > at) WriteZeros(static_cast<std::uint64_t>(at), static_cast<std::uint64_t>(start - at));
    at = std::max(at, stop);
  }
}

void TPatcher::CommitToDisk() {
  FStream->CommitToDisk();
}

void TPatcher::CheckFits(const ParsedPatch& patch) const {
  if (FOffsetShift >= 0) return;
  for (const IpsRecord& record : patch.records) {
    // At a shift of -512, offset 512 lands at 0 and passes; 511 gives -1 and throws.
    if (static_cast<std::int64_t>(record.offset) + FOffsetShift < 0) {
      throw EInvalidFile("Patch " + patch.key + " does not fit an image without a header");
    }
  }
}

std::uint64_t TPatcher::OffsetInTarget(const IpsRecord& record) const {
  return static_cast<std::uint64_t>(static_cast<std::int64_t>(record.offset) + FOffsetShift);
}

void TPatcher::WriteChunk(std::uint64_t Offset, std::span<const std::uint8_t> chunk) {
  // A write that ends exactly at FStartSize is no growth.
  if (!FGrowing && Offset + chunk.size() > FStartSize) {
    // What was written inside the image goes to the disk before the file
    // grows: a power cut may leave the file at any size up to its new one,
    // and the records standing inside the old image then tell the next run
    // its layout, where a size cut short could tell the wrong one.
    if (FWritten) FStream->CommitToDisk();
    // Set after the flush, so if that throws, the next growing write flushes first again.
    FGrowing = true;
  }
  FStream->WriteAt(Offset, chunk);
  FWritten = true;
}

void TPatcher::WriteData(std::uint64_t Offset, std::size_t Count,
                         std::span<const std::uint8_t> Data, std::size_t Index) {
  while (Count > 0) {
    // 12000 bytes go out as 5000, 5000 and 2000.
    std::size_t len = std::min(Count, kChunkSize);
    WriteChunk(Offset, std::span(Data).subspan(Index, len));
    Count -= len;
    Offset += len;
    Index += len;
  }
}

void TPatcher::WriteFill(std::uint64_t Offset, std::uint16_t Count, std::uint8_t Value) {
  std::size_t remaining = Count;
  // One buffer serves every run record: no allocation per record.
  if (FFill.capacity() < kChunkSize) FFill.reserve(kChunkSize);
  FFill.assign(std::min(remaining, kChunkSize), Value);
  while (remaining > 0) {
    std::size_t len = std::min(remaining, kChunkSize);
    WriteChunk(Offset, std::span(FFill).first(len));
    remaining -= len;
    Offset += len;
  }
}

void TPatcher::WriteZeros(std::uint64_t Offset, std::uint64_t Count) {
  static const std::vector<std::uint8_t> zeros(kChunkSize, 0);
  while (Count > 0) {
    // Compared in 64 bits, so a large Count is not cut down before the minimum is taken.
    const std::size_t len = static_cast<std::size_t>(std::min<std::uint64_t>(Count, kChunkSize));
    WriteChunk(Offset, std::span(zeros).first(len));
    Count -= len;
    Offset += len;
  }
}

}  // namespace quillane
