// Checksums on POSIX systems: CRC-32 from libdeflate, SHA-1 from Nettle, a small
// library every Debian system already has (GnuTLS uses it) and which loads
// in a fraction of the time OpenSSL's libcrypto takes at every start.
#include <nettle/sha1.h>

#include "platform/crc32.h"
#include "platform/digest.h"

namespace quillane {

struct DigestStream::State {
  bool withCrc = true, withSha1 = true;
  std::uint32_t crc = Crc32Of({});
  sha1_ctx sha1{};
};

DigestStream::DigestStream(DigestKinds kinds) : state_(std::make_unique<State>()) {
  state_->withCrc = kinds != DigestKinds::Sha1Only;
  state_->withSha1 = kinds != DigestKinds::Crc32Only;
  // Unasked, Nettle's code is not even touched: a run that tells a known
  // image by its CRC-32 pays nothing for it.
  if (state_->withSha1) ::sha1_init(&state_->sha1);
}

DigestStream::~DigestStream() = default;

void DigestStream::Update(std::span<const std::uint8_t> data) {
  if (state_->withCrc) state_->crc = Crc32Update(state_->crc, data);
  if (state_->withSha1) ::sha1_update(&state_->sha1, data.size(), data.data());
}

Digests DigestStream::Finish() {
  Digests digests{state_->crc, {}};
  if (state_->withSha1) ::sha1_digest(&state_->sha1, digests.sha1.size(), digests.sha1.data());
  return digests;
}

}  // namespace quillane
