// Draws Quillane's icon, a quill over a teal tile, and writes it as
// quillane.png (the Linux window icon) and quillane.ico (MAINICON on
// Windows): 32 x 32 pixels, 24-bit colour, the same picture in both.
//
//   make_icon DIR            writes DIR/quillane.png and DIR/quillane.ico
//   make_icon --check DIR    exits 1 unless both files in DIR are what it draws
//
// Only + - * / and sqrt are used, which IEEE arithmetic rounds the same way
// everywhere, so the output is the same byte for byte on every machine.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kSize = 32;
constexpr int kSamples = 5;  // Per axis: 25 samples a pixel smooth the edges.

using Bytes = std::vector<std::uint8_t>;

struct Colour {
  double r, g, b;
};

Colour Mix(Colour a, Colour b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// ------------------------------------------------------------ the picture

constexpr Colour kTileTop = {38, 128, 150};
constexpr Colour kTileBottom = {20, 46, 92};
constexpr Colour kTileEdge = {12, 30, 62};
constexpr Colour kVane = {246, 240, 222};
constexpr Colour kVaneEdge = {196, 186, 160};
constexpr Colour kShaft = {150, 100, 46};
constexpr Colour kNib = {30, 30, 40};
constexpr Colour kInk = {232, 184, 64};

/// The colour at one sample point, in pixel units from the top left.
Colour SampleAt(double x, double y) {
  if (x < 1 || y < 1 || x > kSize - 1 || y > kSize - 1) return kTileEdge;
  Colour colour = Mix(kTileTop, kTileBottom, (x + y) / (2.0 * kSize));

  // The ink line the quill has just written.
  if (y > 26.6 && y < 28.0 && x > 4.5 && x < 17.5) colour = kInk;

  // Along the quill (u, towards the top right) and across it (v, towards
  // the bottom right), from the tile's centre.
  const double half = 1 / std::sqrt(2.0);
  const double dx = x - 16.5;
  const double dy = y - 15.5;
  const double u = (dx - dy) * half;
  const double v = (dx + dy) * half;

  // The vane: a leaf along the shaft, narrower on its lower side.
  const double along = (u - 4.5) / 9.5;
  if (along > -1 && along < 1) {
    const double width = 5.6 * (1 - along * along) * (v > 0 ? 0.75 : 1.0);
    const double across = (v < 0 ? -v : v) / width;
    if (across < 1) colour = Mix(kVane, kVaneEdge, across * across);
  }
  // The shaft, and the nib it ends in at the bottom left.
  if (u > -11.5 && u < 14.5 && v > -0.6 && v < 0.6) colour = kShaft;
  if (u > -15.5 && u <= -11.5) {
    const double width = 1.4 * (u + 15.5) / 4;
    if (v > -width && v < width) colour = kNib;
  }
  return colour;
}

/// The picture as rows of red, green and blue bytes, top row first.
Bytes Draw() {
  Bytes pixels;
  pixels.reserve(kSize * kSize * 3);
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      Colour sum = {0, 0, 0};
      for (int i = 0; i < kSamples; ++i) {
        for (int j = 0; j < kSamples; ++j) {
          Colour c = SampleAt(x + (j + 0.5) / kSamples, y + (i + 0.5) / kSamples);
          sum = {sum.r + c.r, sum.g + c.g, sum.b + c.b};
        }
      }
      constexpr double kCount = kSamples * kSamples;
      for (double channel : {sum.r, sum.g, sum.b}) {
        pixels.push_back(static_cast<std::uint8_t>(channel / kCount + 0.5));
      }
    }
  }
  return pixels;
}

// ------------------------------------------------------------ byte output

void PutBigEndian(Bytes& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(value >> shift & 0xFF);
}

void PutLittleEndian(Bytes& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(value >> (8 * i) & 0xFF);
}

std::uint32_t Crc32(const Bytes& data, std::size_t from) {
  std::uint32_t crc = 0xFFFFFFFF;
  for (std::size_t i = from; i < data.size(); ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
  }
  return ~crc;
}

std::uint32_t Adler32(const Bytes& data) {
  std::uint32_t a = 1, b = 0;
  for (std::uint8_t byte : data) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  return b << 16 | a;
}

/// Appends one PNG chunk: length, type, data and the CRC of type and data.
void PutChunk(Bytes& png, std::string_view type, const Bytes& data) {
  PutBigEndian(png, static_cast<std::uint32_t>(data.size()));
  const std::size_t start = png.size();
  png.insert(png.end(), type.begin(), type.end());
  png.insert(png.end(), data.begin(), data.end());
  PutBigEndian(png, Crc32(png, start));
}

/// A zlib stream of `data` in stored (uncompressed) deflate blocks.
Bytes StoredZlib(const Bytes& data) {
  constexpr std::size_t kBlock = 65535;
  Bytes out = {0x78, 0x01};
  std::size_t at = 0;
  do {
    const std::size_t length = std::min(kBlock, data.size() - at);
    out.push_back(at + length == data.size() ? 1 : 0);  // BFINAL on the last, BTYPE 00.
    PutLittleEndian(out, static_cast<std::uint32_t>(length), 2);
    PutLittleEndian(out, static_cast<std::uint32_t>(~length & 0xFFFF), 2);
    out.insert(out.end(), data.begin() + at, data.begin() + at + length);
    at += length;
  } while (at < data.size());
  PutBigEndian(out, Adler32(data));
  return out;
}

Bytes Png(const Bytes& pixels) {
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes header;
  PutBigEndian(header, kSize);
  PutBigEndian(header, kSize);
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no filter, no interlace.
  PutChunk(png, "IHDR", header);

  Bytes rows;
  for (int y = 0; y < kSize; ++y) {
    rows.push_back(0);  // Filter type None.
    auto row = pixels.begin() + y * kSize * 3;
    rows.insert(rows.end(), row, row + kSize * 3);
  }
  PutChunk(png, "IDAT", StoredZlib(rows));
  PutChunk(png, "IEND", {});
  return png;
}

/// One 32 x 32 24-bit image: a BMP without its file header, bottom row
/// first in blue-green-red order, then an all-clear AND mask (opaque).
Bytes Ico(const Bytes& pixels) {
  constexpr std::uint32_t kHeaderSize = 40;
  constexpr std::uint32_t kRowBytes = kSize * 3;  // Already a multiple of 4.
  constexpr std::uint32_t kMaskRowBytes = (kSize + 31) / 32 * 4;
  constexpr std::uint32_t kImageSize = kHeaderSize + kSize * (kRowBytes + kMaskRowBytes);
  constexpr std::uint32_t kImageOffset = 6 + 16;

  Bytes ico;
  PutLittleEndian(ico, 0, 2);                   // Reserved.
  PutLittleEndian(ico, 1, 2);                   // An icon.
  PutLittleEndian(ico, 1, 2);                   // One image.
  ico.insert(ico.end(), {kSize, kSize, 0, 0});  // Width, height, no palette, reserved.
  PutLittleEndian(ico, 1, 2);                   // Planes.
  PutLittleEndian(ico, 24, 2);                  // Bits per pixel.
  PutLittleEndian(ico, kImageSize, 4);
  PutLittleEndian(ico, kImageOffset, 4);

  PutLittleEndian(ico, kHeaderSize, 4);
  PutLittleEndian(ico, kSize, 4);
  PutLittleEndian(ico, 2 * kSize, 4);  // The colour image and the mask, stacked.
  PutLittleEndian(ico, 1, 2);
  PutLittleEndian(ico, 24, 2);
  PutLittleEndian(ico, 0, 4);  // BI_RGB.
  PutLittleEndian(ico, kSize * (kRowBytes + kMaskRowBytes), 4);
  for (int i = 0; i < 4; ++i) PutLittleEndian(ico, 0, 4);  // Resolution and palette: unused.

  for (int y = kSize - 1; y >= 0; --y) {
    for (int x = 0; x < kSize; ++x) {
      const auto pixel = pixels.begin() + (y * kSize + x) * 3;
      ico.insert(ico.end(), {pixel[2], pixel[1], pixel[0]});
    }
  }
  ico.insert(ico.end(), kSize * kMaskRowBytes, 0);
  return ico;
}

// ------------------------------------------------------------ files

Bytes ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("Cannot open file " + path.string());
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out.flush()) throw std::runtime_error("Cannot write file " + path.string());
}

int Run(int argc, char** argv) {
  const bool check = argc == 3 && std::string_view(argv[1]) == "--check";
  if (argc != 2 && !check) {
    std::cerr << "usage: make_icon [--check] DIR\n";
    return 2;
  }
  const std::filesystem::path dir = argv[argc - 1];
  const Bytes pixels = Draw();
  const std::array<std::pair<std::string, Bytes>, 2> outputs = {{
      {"quillane.png", Png(pixels)},
      {"quillane.ico", Ico(pixels)},
  }};
  int status = 0;
  for (const auto& [name, bytes] : outputs) {
    if (!check) {
      WriteFile(dir / name, bytes);
    } else if (ReadFile(dir / name) != bytes) {
      std::cerr << (dir / name).string() << " differs from what make_icon draws\n";
      status = 1;
    }
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& error) {
    std::cerr << error.what() << '\n';
    return 1;
  }
}
