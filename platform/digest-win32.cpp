// Checksums on Windows: CRC-32 from zlib (linked in), SHA-1 from the
// system's cryptography (BCrypt, in bcrypt.dll, which Windows ships).
#include <windows.h>
// windows.h first: bcrypt.h needs its types.
#include <bcrypt.h>

#include "platform/crc32.h"
#include "platform/platform.h"

namespace quillane {

namespace {

[[noreturn]] void ThrowHashError(NTSTATUS status) {
  throw Exception("Cannot compute SHA-1: status " + std::to_string(static_cast<long>(status)));
}

/// Closes an algorithm provider and a hash object, whichever were opened.
class HashHandles {
 public:
  HashHandles() = default;
  ~HashHandles() {
    if (hash) ::BCryptDestroyHash(hash);
    if (algorithm) ::BCryptCloseAlgorithmProvider(algorithm, 0);
  }
  HashHandles(const HashHandles&) = delete;
  HashHandles& operator=(const HashHandles&) = delete;

  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
};

void Check(NTSTATUS status) {
  if (status < 0) ThrowHashError(status);
}

std::array<std::uint8_t, 20> Sha1Of(std::span<const std::uint8_t> data) {
  HashHandles handles;
  Check(::BCryptOpenAlgorithmProvider(&handles.algorithm, BCRYPT_SHA1_ALGORITHM, nullptr, 0));
  Check(::BCryptCreateHash(handles.algorithm, &handles.hash, nullptr, 0, nullptr, 0, 0));
  while (!data.empty()) {
    const std::size_t piece = std::min<std::size_t>(data.size(), 1u << 30);
    Check(::BCryptHashData(handles.hash, const_cast<PUCHAR>(data.data()),
                           static_cast<ULONG>(piece), 0));
    data = data.subspan(piece);
  }
  std::array<std::uint8_t, 20> digest{};
  Check(::BCryptFinishHash(handles.hash, digest.data(), static_cast<ULONG>(digest.size()), 0));
  return digest;
}

}  // namespace

Digests DigestsOf(std::span<const std::uint8_t> data) {
  return {Crc32Of(data), Sha1Of(data)};
}

}  // namespace quillane
