// Checksums on POSIX systems: CRC-32 from libdeflate, SHA-1 from Nettle, a small
// library every Debian system already has (GnuTLS uses it) and which loads
// in a fraction of the time OpenSSL's libcrypto takes at every start.
//
// Nettle is loaded only when a SHA-1 is asked (an unknown image's note,
// --check), not at every start: binding its tables of ciphers and hashes
// cost each start of the program about a sixth of the loader's work, for
// the one run in many that prints a SHA-1. Its header still gives the
// types, so a Nettle whose interface changed fails the build, not a run.
#include <dlfcn.h>
#include <nettle/sha1.h>
#include <nettle/version.h>

#include <string>

#include "platform/crc32.h"
#include "platform/digest.h"

// Nettle 3.6 and later keep this interface behind this name.
static_assert(NETTLE_VERSION_MAJOR == 3 && NETTLE_VERSION_MINOR >= 6,
              "libnettle.so.8 is Nettle 3.6 and later");

namespace quillane {

namespace {

constexpr const char* kNettle = "libnettle.so.8";

/// Nettle's SHA-1 functions, from the library loaded for them.
class Nettle {
 public:
  Nettle() : library_(::dlopen(kNettle, RTLD_NOW | RTLD_LOCAL)) {
    if (!library_) Fail();
    Find("nettle_sha1_init", init);
    Find("nettle_sha1_update", update);
    Find("nettle_sha1_digest", digest);
  }
  ~Nettle() { ::dlclose(library_); }
  Nettle(const Nettle&) = delete;
  Nettle& operator=(const Nettle&) = delete;

  decltype(&::nettle_sha1_init) init = nullptr;
  decltype(&::nettle_sha1_update) update = nullptr;
  decltype(&::nettle_sha1_digest) digest = nullptr;

 private:
  [[noreturn]] void Fail() {
    const char* reason = ::dlerror();
    if (library_) ::dlclose(library_);
    throw Exception(std::string("Cannot compute SHA-1: ") + (reason ? reason : kNettle));
  }

  template <typename Function>
  void Find(const char* name, Function& function) {
    function = reinterpret_cast<Function>(::dlsym(library_, name));
    if (!function) Fail();
  }

  void* library_;
};

}  // namespace

struct DigestStream::State {
  bool withCrc = true;
  std::uint32_t crc = Crc32Of({});
  std::unique_ptr<Nettle> nettle;  ///< Loaded only where a SHA-1 is asked; else null.
  sha1_ctx sha1{};
};

DigestStream::DigestStream(DigestKinds kinds) : state_(std::make_unique<State>()) {
  state_->withCrc = kinds != DigestKinds::Sha1Only;
  if (kinds != DigestKinds::Crc32Only) {
    state_->nettle = std::make_unique<Nettle>();
    state_->nettle->init(&state_->sha1);
  }
}

DigestStream::~DigestStream() = default;

void DigestStream::Update(std::span<const std::uint8_t> data) {
  if (state_->withCrc) state_->crc = Crc32Update(state_->crc, data);
  if (state_->nettle) state_->nettle->update(&state_->sha1, data.size(), data.data());
}

Digests DigestStream::Finish() {
  Digests digests{state_->crc, {}};
  if (state_->nettle) state_->nettle->digest(&state_->sha1, digests.sha1.size(), digests.sha1.data());
  return digests;
}

}  // namespace quillane
