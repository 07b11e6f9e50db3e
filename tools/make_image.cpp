// Writes the stand-in ROM image: 3,146,240 reproducible bytes, a 512-byte
// copier header followed by 3 MiB of cartridge data, so that Quillane can be
// tried, and tested, without a real ROM. The cartridge data are
// pseudo-random bytes from a fixed seed, with an internal title;
// data/patches/IMAGES lists their SHA-1 for both layouts. The stand-in patch set (make_patchset) holds none
// of its patches in this image, so every patch reads "not applied" on it.
//
// Usage: make_image [--headerless] <file>
//   --headerless   leave out the copier header (3,145,728 bytes)
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kHeaderSize = 512;
constexpr std::size_t kCartridgeSize = 3 * 1024 * 1024;
constexpr std::size_t kTitleOffset = 0xFFC0;  // Where a cartridge keeps its 21-byte title.
constexpr char kTitle[] = "QUILLANE STAND-IN    ";

/// The same xorshift64* as make_patchset, with a seed of its own.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint8_t NextByte() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return static_cast<std::uint8_t>((state_ * 0x2545F4914F6CDD1DULL) >> 56);
  }

 private:
  std::uint64_t state_;
};

std::vector<std::uint8_t> CartridgeData() {
  std::vector<std::uint8_t> data(kCartridgeSize);
  Random random(0x1A2B3C4D5E6F7081ULL);
  for (auto& byte : data) byte = random.NextByte();
  std::memcpy(data.data() + kTitleOffset, kTitle, sizeof kTitle - 1);
  return data;
}

/// A copier's header: the image's length in 8 KiB units, little-endian, then zeros.
std::vector<std::uint8_t> CopierHeader() {
  std::vector<std::uint8_t> header(kHeaderSize, 0);
  const std::size_t units = kCartridgeSize / 8192;
  header[0] = static_cast<std::uint8_t>(units & 0xFF);
  header[1] = static_cast<std::uint8_t>(units >> 8);
  return header;
}

}  // namespace

int main(int argc, char** argv) {
  const bool headerless = argc == 3 && std::string(argv[1]) == "--headerless";
  if (argc != 2 && !headerless) {
    std::cerr << "usage: make_image [--headerless] <file>\n";
    return 2;
  }
  std::vector<std::uint8_t> image = headerless ? std::vector<std::uint8_t>{} : CopierHeader();
  const std::vector<std::uint8_t> data = CartridgeData();
  image.insert(image.end(), data.begin(), data.end());

  const char* path = argv[argc - 1];
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  out.close();
  if (!out) {
    std::cerr << "make_image: Cannot write file " << path << '\n';
    return 1;
  }
  return 0;
}
