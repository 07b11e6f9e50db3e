// Checksums on POSIX systems: CRC-32 from zlib, SHA-1 from OpenSSL's libcrypto.
#include <openssl/evp.h>

#include <memory>

#include "platform/crc32.h"
#include "platform/platform.h"

namespace quillane {

namespace {

std::array<std::uint8_t, 20> Sha1Of(std::span<const std::uint8_t> data) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                   &EVP_MD_CTX_free);
  std::array<std::uint8_t, 20> digest{};
  unsigned int length = 0;
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha1(), nullptr) != 1 ||
      EVP_DigestUpdate(context.get(), data.data(), data.size()) != 1 ||
      EVP_DigestFinal_ex(context.get(), digest.data(), &length) != 1 || length != digest.size()) {
    throw Exception("Cannot compute SHA-1: the cryptography library refused");
  }
  return digest;
}

}  // namespace

Digests DigestsOf(std::span<const std::uint8_t> data) {
  return {Crc32Of(data), Sha1Of(data)};
}

}  // namespace quillane
