// Checksums on Windows: CRC-32 from zlib (linked in), SHA-1 from the
// system's cryptography (BCrypt, in bcrypt.dll, which Windows ships).
#include <windows.h>
// windows.h first: bcrypt.h needs its types.
#include <bcrypt.h>

#include <algorithm>
#include <string>

#include "platform/crc32.h"
#include "platform/digest.h"

namespace quillane {

namespace {

[[noreturn]] void ThrowHashError(NTSTATUS status) {
  throw Exception("Cannot compute SHA-1: status " + std::to_string(static_cast<long>(status)));
}

void Check(NTSTATUS status) {
  if (status < 0) ThrowHashError(status);
}

}  // namespace

/// An algorithm provider and a hash object, closed whichever were opened.
struct DigestStream::State {
  State() = default;
  ~State() {
    if (hash) ::BCryptDestroyHash(hash);
    if (algorithm) ::BCryptCloseAlgorithmProvider(algorithm, 0);
  }
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  bool withCrc = true;
  std::uint32_t crc = Crc32Of({});
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
};

DigestStream::DigestStream(DigestKinds kinds) : state_(std::make_unique<State>()) {
  state_->withCrc = kinds != DigestKinds::Sha1Only;
  if (kinds == DigestKinds::Crc32Only) return;  // No hash object: the SHA-1 reads 0.
  Check(::BCryptOpenAlgorithmProvider(&state_->algorithm, BCRYPT_SHA1_ALGORITHM, nullptr, 0));
  Check(::BCryptCreateHash(state_->algorithm, &state_->hash, nullptr, 0, nullptr, 0, 0));
}

DigestStream::~DigestStream() = default;

// Fed to BCrypt in pieces that its ULONG length can hold.
void DigestStream::Update(std::span<const std::uint8_t> data) {
  if (state_->withCrc) state_->crc = Crc32Update(state_->crc, data);
  while (state_->hash && !data.empty()) {
    const std::size_t piece = std::min<std::size_t>(data.size(), 1u << 30);
    Check(::BCryptHashData(state_->hash, const_cast<PUCHAR>(data.data()), static_cast<ULONG>(piece),
                           0));
    data = data.subspan(piece);
  }
}

Digests DigestStream::Finish() {
  Digests digests{state_->crc, {}};
  if (!state_->hash) return digests;
  Check(::BCryptFinishHash(state_->hash, digests.sha1.data(),
                           static_cast<ULONG>(digests.sha1.size()), 0));
  return digests;
}

}  // namespace quillane
