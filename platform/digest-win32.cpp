// Checksums on Windows: CRC-32 from zlib (linked in), SHA-1 from the
// system's cryptography (BCrypt, in bcrypt.dll, which Windows ships),
// loaded from the system's folder by its full path rather than imported:
// bcrypt.dll is not among the DLLs Windows always takes from there, and
// one lying beside the program must never be run.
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

/// The BCrypt functions the digests take, from the system's bcrypt.dll.
struct BCrypt {
  decltype(&::BCryptOpenAlgorithmProvider) openAlgorithmProvider;
  decltype(&::BCryptCloseAlgorithmProvider) closeAlgorithmProvider;
  decltype(&::BCryptCreateHash) createHash;
  decltype(&::BCryptDestroyHash) destroyHash;
  decltype(&::BCryptHashData) hashData;
  decltype(&::BCryptFinishHash) finishHash;
};

[[noreturn]] void ThrowLoadError(const std::string& what) {
  throw Exception("Cannot compute SHA-1: " + what + ": error " +
                  std::to_string(static_cast<unsigned long>(::GetLastError())));
}

template <typename Function>
void Find(HMODULE library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(library, name)));
  if (!function) ThrowLoadError(std::string("no ") + name + " in bcrypt.dll");
}

BCrypt LoadBCrypt() {
  wchar_t folder[MAX_PATH];
  const UINT length = ::GetSystemDirectoryW(folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) ThrowLoadError("no system folder");
  const std::wstring path = std::wstring(folder, length) + L"\\bcrypt.dll";
  // Its own imports are then looked for from its folder, the system's.
  HMODULE library = ::LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!library) ThrowLoadError("cannot load the system's bcrypt.dll");
  BCrypt functions{};
  Find(library, "BCryptOpenAlgorithmProvider", functions.openAlgorithmProvider);
  Find(library, "BCryptCloseAlgorithmProvider", functions.closeAlgorithmProvider);
  Find(library, "BCryptCreateHash", functions.createHash);
  Find(library, "BCryptDestroyHash", functions.destroyHash);
  Find(library, "BCryptHashData", functions.hashData);
  Find(library, "BCryptFinishHash", functions.finishHash);
  return functions;
}

/// Loaded once, on the first digest, and kept for the process's life.
const BCrypt& System() {
  static const BCrypt functions = LoadBCrypt();
  return functions;
}

}  // namespace

/// An algorithm provider and a hash object, closed whichever were opened.
struct DigestStream::State {
  State() = default;
  ~State() {
    if (hash) System().destroyHash(hash);
    if (algorithm) System().closeAlgorithmProvider(algorithm, 0);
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
  const BCrypt& bcrypt = System();
  Check(bcrypt.openAlgorithmProvider(&state_->algorithm, BCRYPT_SHA1_ALGORITHM, nullptr, 0));
  Check(bcrypt.createHash(state_->algorithm, &state_->hash, nullptr, 0, nullptr, 0, 0));
}

DigestStream::~DigestStream() = default;

// Fed to BCrypt in pieces that its ULONG length can hold.
void DigestStream::Update(std::span<const std::uint8_t> data) {
  if (state_->withCrc) state_->crc = Crc32Update(state_->crc, data);
  while (state_->hash && !data.empty()) {
    const std::size_t piece = std::min<std::size_t>(data.size(), 1u << 30);
    Check(System().hashData(state_->hash, const_cast<PUCHAR>(data.data()),
                            static_cast<ULONG>(piece), 0));
    data = data.subspan(piece);
  }
}

Digests DigestStream::Finish() {
  Digests digests{state_->crc, {}};
  if (!state_->hash) return digests;
  Check(System().finishHash(state_->hash, digests.sha1.data(),
                            static_cast<ULONG>(digests.sha1.size()), 0));
  return digests;
}

}  // namespace quillane
