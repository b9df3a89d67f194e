/*
 * Reads and writes BMP files and packed DIBs. DecodeBmp checks the 14-byte file header and hands
 * the rest to ParseHeader, while DecodePackedDib calls ParseHeader directly; both then give
 * CopyRows an offset to the rows, and CopyRows checks the byte count before building a Bitmap and
 * moving it into the caller's. The encoders write a file header where needed, an information
 * header from PutInfoHeader and the rows from PutRows, bottom row first. Every multi-byte field
 * goes through the little-endian helpers.
 */
#include "platform/gdi/bmp_codec.h"

#include <cmath>

namespace platform::gdi {
namespace {

constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiBitfields = 3;
constexpr std::uint32_t kRedMask = 0x00FF0000;
constexpr std::uint32_t kGreenMask = 0x0000FF00;
constexpr std::uint32_t kBlueMask = 0x000000FF;
constexpr std::uint32_t kAlphaMask = 0xFF000000;
constexpr std::size_t kV4HeaderSize = 108;

// The caller must make sure 2 or 4 bytes are present at p.
std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t U32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
void Put16(std::vector<std::uint8_t>& v, std::uint16_t x) {
  v.push_back(x & 0xFF);
  v.push_back(x >> 8);
}
void Put32(std::vector<std::uint8_t>& v, std::uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back((x >> (8 * i)) & 0xFF);
}

// Returns false so callers can write return Fail(...); error may be null.
bool Fail(std::string* error, const std::string& why) {
  if (error) *error = "BMP: " + why;
  return false;
}

// Pixels per metre to dots per inch, 96 for a missing or absurd value: 3780 * 0.0254 = 96.01,
// rounded to 96.
int DpiFromPelsPerMeter(std::int32_t ppm) {
  if (ppm <= 0 || ppm > 1000000) return 96;
  return static_cast<int>(std::lround(ppm * 0.0254));
}
// 400 dpi / 0.0254 = 15748.03, stored as 15748, which reads back as 400; a non-positive dpi writes
// 3780.
std::uint32_t PelsPerMeterFromDpi(int dpi) {
  return dpi > 0 ? static_cast<std::uint32_t>(std::lround(dpi / 0.0254)) : 3780;
}

// The facts of an information header that decoding needs.
struct DibHeader {
  std::uint32_t size = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;  // always positive here; topDown tells the row order
  bool topDown = false;
  int bitCount = 0;
  bool alpha = false;
  std::uint32_t compression = 0;
  std::uint32_t colorsUsed = 0;
  int dpiX = 96;
  int dpiY = 96;
  std::size_t masksAfterHeader = 0;  // bytes of channel masks that follow a 40-byte header
};

// Reads and checks the information header at the start of `bytes`.
bool ParseHeader(std::span<const std::uint8_t> bytes, DibHeader& h, std::string* error) {
  // Only four bytes are checked here; the size field then must reach 40 and fit in the data before
  // any later field is read.
  if (bytes.size() < 4) return Fail(error, "information header missing");
  h.size = U32(bytes.data());
  if (h.size < kBmpInfoHeaderSize) {
    return Fail(error, "information header of " + std::to_string(h.size) + " bytes is not read (40 or more needed)");
  }
  if (h.size > bytes.size()) return Fail(error, "information header runs past the end of the data");
  const std::uint8_t* p = bytes.data();
  // Width and height are signed 32-bit fields widened to 64 bits, so negating INT32_MIN gives
  // 2147483648 without overflow and IsAcceptableSize then refuses it.
  h.width = static_cast<std::int32_t>(U32(p + 4));
  const std::int64_t height = static_cast<std::int32_t>(U32(p + 8));
  h.topDown = height < 0;
  h.height = height < 0 ? -height : height;
  const int planes = U16(p + 12);
  h.bitCount = U16(p + 14);
  h.compression = U32(p + 16);
  h.dpiX = DpiFromPelsPerMeter(static_cast<std::int32_t>(U32(p + 24)));
  h.dpiY = DpiFromPelsPerMeter(static_cast<std::int32_t>(U32(p + 28)));
  h.colorsUsed = U32(p + 32);
  if (planes != 1) return Fail(error, "plane count " + std::to_string(planes) + " is not 1");
  if (h.bitCount != 24 && h.bitCount != 32) {
    return Fail(error, "bit depth " + std::to_string(h.bitCount) + " is not read (only 24 and 32)");
  }
  // The size is checked before any row count is used, so a lying header fails here rather than at
  // allocation.
  if (!IsAcceptableSize(h.width, h.height)) {
    return Fail(error, "picture size " + std::to_string(h.width) + " x " + std::to_string(h.height) +
                           " is outside what is read");
  }
  // Masks count only at 32 bits; a header of 56 bytes or more holds red, green, blue and alpha
  // masks at offsets 40 to 55, while a shorter one is followed by three masks, which moves the
  // rows 12 bytes further.
  if (h.compression == kBiBitfields && h.bitCount == 32) {
    std::uint32_t masks[4] = {0, 0, 0, 0};
    if (h.size >= 56) {
      for (int i = 0; i < 4; ++i) masks[i] = U32(p + 40 + 4 * i);
    } else {
      if (bytes.size() < h.size + 12) return Fail(error, "channel masks run past the end of the data");
      for (int i = 0; i < 3; ++i) masks[i] = U32(p + h.size + 4 * i);
      h.masksAfterHeader = 12;
    }
    // Only the layout Bitmap stores directly is accepted, so rows can be copied byte for byte; a
    // zero alpha mask means the fourth byte is unused.
    if (masks[0] != kRedMask || masks[1] != kGreenMask || masks[2] != kBlueMask ||
        (masks[3] != 0 && masks[3] != kAlphaMask)) {
      return Fail(error, "channel masks other than blue, green, red, alpha are not read");
    }
    h.alpha = masks[3] == kAlphaMask;
  } else if (h.compression != kBiRgb) {
    return Fail(error, "compression " + std::to_string(h.compression) + " is not read");
  }
  return true;
}

// Copies rows starting at `pixelOffset` of `bytes` into a new bitmap.
bool CopyRows(std::span<const std::uint8_t> bytes, std::uint64_t pixelOffset, const DibHeader& h, Bitmap& out,
              std::string* error) {
  // Computed in 64 bits; the check below subtracts only after pixelOffset is known to be within
  // the data, so pixelOffset + needed is never formed and cannot wrap.
  const std::uint64_t bpp = static_cast<std::uint64_t>(h.bitCount / 8);
  const std::uint64_t stride = (static_cast<std::uint64_t>(h.width) * bpp + 3) & ~std::uint64_t{3};
  const std::uint64_t needed = stride * static_cast<std::uint64_t>(h.height);
  if (pixelOffset > bytes.size() || bytes.size() - pixelOffset < needed) {
    return Fail(error, "pixel data truncated (" + std::to_string(needed) + " bytes needed at offset " +
                           std::to_string(pixelOffset) + ", " + std::to_string(bytes.size()) + " bytes present)");
  }
  const PixelFormat format =
      h.bitCount == 24 ? PixelFormat::kRgb24 : (h.alpha ? PixelFormat::kArgb32 : PixelFormat::kRgb32);
  Bitmap bitmap;
  if (!bitmap.Create(static_cast<int>(h.width), static_cast<int>(h.height), format)) {
    return Fail(error, "picture too large");
  }
  const std::size_t rowBytes = static_cast<std::size_t>(h.width * bpp);
  for (std::int64_t i = 0; i < h.height; ++i) {
    // Bottom-up files store the last picture row first: with height 3, file row 0 goes to y = 2.
    const int y = static_cast<int>(h.topDown ? i : h.height - 1 - i);
    const std::uint8_t* src = bytes.data() + pixelOffset + static_cast<std::uint64_t>(i) * stride;
    std::uint8_t* dst = bitmap.row(y);
    std::copy(src, src + rowBytes, dst);
    if (format == PixelFormat::kRgb32) {
      // kRgb32 ignores whatever the file had in the fourth byte and stores 255.
      for (std::size_t x = 3; x < rowBytes; x += 4) dst[x] = 255;
    }
  }
  bitmap.SetDpi(h.dpiX, h.dpiY);
  // out changes only here, after every check has passed.
  out = std::move(bitmap);
  return true;
}

void PutInfoHeader(std::vector<std::uint8_t>& v, const Bitmap& b, std::uint32_t headerSize) {
  // The 108-byte header adds four channel masks, a colour space tag and 48 zero bytes: 40 + 16 + 4
  // + 48 = 108.
  const bool v4 = headerSize == kV4HeaderSize;
  Put32(v, headerSize);
  Put32(v, static_cast<std::uint32_t>(b.width()));
  Put32(v, static_cast<std::uint32_t>(b.height()));  // positive: bottom-up rows
  Put16(v, 1);
  Put16(v, static_cast<std::uint16_t>(b.bitsPerPixel()));
  Put32(v, v4 ? kBiBitfields : kBiRgb);
  Put32(v, static_cast<std::uint32_t>(b.pitch() * static_cast<std::size_t>(b.height())));
  Put32(v, PelsPerMeterFromDpi(b.dpiX()));
  Put32(v, PelsPerMeterFromDpi(b.dpiY()));
  Put32(v, 0);  // colours used
  Put32(v, 0);  // important colours
  if (v4) {
    Put32(v, kRedMask);
    Put32(v, kGreenMask);
    Put32(v, kBlueMask);
    Put32(v, kAlphaMask);
    Put32(v, 0x73524742);  // colour space "sRGB"
    v.resize(v.size() + 36 + 12, 0);  // end points and gamma, unused with sRGB
  }
}

void PutRows(std::vector<std::uint8_t>& v, const Bitmap& b) {
  // Whole padded rows, bottom row first, to match the positive height written in the header.
  for (int y = b.height() - 1; y >= 0; --y) v.insert(v.end(), b.row(y), b.row(y) + b.pitch());
}

}  // namespace

bool DecodeBmp(std::span<const std::uint8_t> file, Bitmap& out, std::string* error) {
  if (file.size() < kBmpFileHeaderSize + kBmpInfoHeaderSize) {
    return Fail(error, "file of " + std::to_string(file.size()) + " bytes is too short for its headers");
  }
  if (file[0] != 'B' || file[1] != 'M') return Fail(error, "file does not start with \"BM\"");
  const std::uint32_t pixelOffset = U32(file.data() + 10);
  DibHeader h;
  if (!ParseHeader(file.subspan(kBmpFileHeaderSize), h, error)) return false;
  // Rows may not start inside the file header, the information header or masks that follow it; a
  // gap after them is allowed.
  if (pixelOffset < kBmpFileHeaderSize + h.size + h.masksAfterHeader) {
    return Fail(error, "pixel data offset " + std::to_string(pixelOffset) + " lies inside the headers");
  }
  return CopyRows(file, pixelOffset, h, out, error);
}

bool DecodePackedDib(std::span<const std::uint8_t> dib, Bitmap& out, std::string* error) {
  DibHeader h;
  if (!ParseHeader(dib, h, error)) return false;
  // A colour table may follow the header even for 24- and 32-bit pictures; the rows follow it.
  const std::uint64_t offset = std::uint64_t{h.size} + h.masksAfterHeader + std::uint64_t{h.colorsUsed} * 4;
  return CopyRows(dib, offset, h, out, error);
}

std::vector<std::uint8_t> EncodeBmp(const Bitmap& bitmap) {
  std::vector<std::uint8_t> v;
  if (bitmap.empty()) return v;
  // Only pictures with alpha get the 108-byte header, since only it carries the alpha mask.
  const std::uint32_t headerSize = bitmap.hasAlpha() ? kV4HeaderSize : kBmpInfoHeaderSize;
  const std::size_t pixelBytes = bitmap.pitch() * static_cast<std::size_t>(bitmap.height());
  const std::uint32_t offset = static_cast<std::uint32_t>(kBmpFileHeaderSize + headerSize);
  v.reserve(offset + pixelBytes);
  v.push_back('B');
  v.push_back('M');
  // File size field: headers plus rows; the zero that follows fills the two reserved fields.
  Put32(v, static_cast<std::uint32_t>(offset + pixelBytes));
  Put32(v, 0);
  Put32(v, offset);
  PutInfoHeader(v, bitmap, headerSize);
  PutRows(v, bitmap);
  return v;
}

std::vector<std::uint8_t> EncodePackedDib(const Bitmap& bitmap) {
  std::vector<std::uint8_t> v;
  if (bitmap.empty()) return v;
  v.reserve(kBmpInfoHeaderSize + bitmap.pitch() * static_cast<std::size_t>(bitmap.height()));
  // Decoding this back gives kRgb32 for any 32-bit picture, because the 40-byte header uses plain
  // compression and the decoder then sets the fourth byte to 255.
  PutInfoHeader(v, bitmap, kBmpInfoHeaderSize);
  PutRows(v, bitmap);
  return v;
}

}  // namespace platform::gdi
