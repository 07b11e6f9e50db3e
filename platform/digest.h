// The checksums by which ROM lists and patch readmes name an image.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "platform/error.h"

namespace quillane {

/// The checksums by which ROM lists and patch readmes name an image.
struct Digests {
  std::uint32_t crc32 = 0;
  std::array<std::uint8_t, 20> sha1{};
};

/// Which digests a DigestStream computes: both, or one alone (the other
/// then reads 0), for a caller that needs only one of them.
enum class DigestKinds { Crc32AndSha1, Sha1Only, Crc32Only };

/// The CRC-32 (zlib's) and SHA-1 (the system's cryptography) of `data`.
/// Throws "Cannot compute SHA-1: <reason>" when the system can't.
Digests DigestsOf(std::span<const std::uint8_t> data);

/// The same digests of data given in pieces, one after another, so a large
/// file can be hashed without being held in memory whole.
class DigestStream {
 public:
  /// Throws "Cannot compute SHA-1: <reason>" when the system can't.
  explicit DigestStream(DigestKinds kinds = DigestKinds::Crc32AndSha1);
  ~DigestStream();
  DigestStream(const DigestStream&) = delete;
  DigestStream& operator=(const DigestStream&) = delete;

  /// Adds the next piece. Throws "Cannot compute SHA-1: <reason>".
  void Update(std::span<const std::uint8_t> data);

  /// The digests of every piece added, as DigestsOf of them joined; the
  /// stream takes no more pieces after this.
  Digests Finish();

 private:
  struct State;  ///< The system's hash object.
  std::unique_ptr<State> state_;
};

}  // namespace quillane
