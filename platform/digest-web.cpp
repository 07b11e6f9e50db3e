// Checksums in a browser: SHA-1 from @noble/hashes and CRC-32 from crc-32,
// the npm packages bundled into the page (ui/web/hashes.js), which it
// publishes as globalThis.QuillaneHashes before the program starts.
#include <emscripten.h>

#include "platform/crc32.h"
#include "platform/digest.h"
#include "platform/error.h"

// clang-format off
EM_JS(int, quillane_sha1_begin, (), {
  return globalThis.QuillaneHashes.sha1Begin();
});
EM_JS(void, quillane_sha1_update, (int id, const std::uint8_t* data, std::size_t size), {
  globalThis.QuillaneHashes.sha1Update(id, HEAPU8.subarray(data, data + size));
});
EM_JS(void, quillane_sha1_finish, (int id, std::uint8_t* out), {
  HEAPU8.set(globalThis.QuillaneHashes.sha1Finish(id), out);
});
EM_JS(void, quillane_sha1_drop, (int id), {
  globalThis.QuillaneHashes.sha1Drop(id);
});
EM_JS(std::uint32_t, quillane_crc32_update, (std::uint32_t crc, const std::uint8_t* data,
                                             std::size_t size), {
  return globalThis.QuillaneHashes.crc32(HEAPU8.subarray(data, data + size), crc);
});
// clang-format on

namespace quillane {

std::uint32_t Crc32Update(std::uint32_t crc, std::span<const std::uint8_t> data) {
  return quillane_crc32_update(crc, data.data(), data.size());
}

std::uint32_t Crc32Of(std::span<const std::uint8_t> data) { return Crc32Update(0, data); }

/// The hasher lives on the JavaScript side, named by a number (none
/// when only the CRC-32 is wanted).
struct DigestStream::State {
  explicit State(DigestKinds kinds)
      : sha1(kinds == DigestKinds::Crc32Only ? -1 : quillane_sha1_begin()),
        withCrc(kinds != DigestKinds::Sha1Only) {}
  ~State() {
    if (!finished && sha1 >= 0) quillane_sha1_drop(sha1);
  }
  int sha1;
  bool withCrc;
  std::uint32_t crc = 0;
  bool finished = false;
};

DigestStream::DigestStream(DigestKinds kinds) : state_(std::make_unique<State>(kinds)) {}

DigestStream::~DigestStream() = default;

void DigestStream::Update(std::span<const std::uint8_t> data) {
  if (state_->finished) throw Exception("Cannot compute SHA-1: the digest is already taken");
  if (state_->withCrc) state_->crc = Crc32Update(state_->crc, data);
  if (state_->sha1 >= 0) quillane_sha1_update(state_->sha1, data.data(), data.size());
}

Digests DigestStream::Finish() {
  if (state_->finished) throw Exception("Cannot compute SHA-1: the digest is already taken");
  Digests digests{state_->crc, {}};
  if (state_->sha1 >= 0) quillane_sha1_finish(state_->sha1, digests.sha1.data());
  state_->finished = true;
  return digests;
}

}  // namespace quillane
