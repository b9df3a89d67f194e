// CVEMO_Image: the key vendor's image codec, as the seal service and the seal placement use it.
// It holds one picture at a time (24 bits, or 32 bits when a loaded file has them), loads it
// from BMP or PNG bytes or from a packed bitmap, gives and changes single pixels, and writes
// it as a BMP file. Built on the platform bitmaps of platform/gdi.
//
// The caller owns the object (CreateInstance hands it over) and uses it from one thread.
// Operations return 0 on success and one of the VemoImageStatus values otherwise, leaving the
// held picture as it was; LastError() then says why.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/gdi/bitmap.h"

enum VemoImageStatus {
  kVemoImageOk = 0,
  kVemoImageBadArgument = 1,  // size, bit depth, format number or pixel position not accepted
  kVemoImageBadData = 2,      // bytes that are not a picture the codec reads
  kVemoImageFileError = 3,    // the file could not be written
  kVemoImageEmpty = 4,        // no picture is held
};

class CVEMO_Image {
 public:
  // The one file format number the codec knows: BMP or PNG bytes on loading (told apart by
  // their first bytes), a BMP file on saving.
  static constexpr int kFormatBmpPng = 4;
  // GetPixel's answer for a position outside the picture or when no picture is held.
  static constexpr std::uint32_t kInvalidColor = 0xFFFFFFFF;

  static std::unique_ptr<CVEMO_Image> CreateInstance();
  virtual ~CVEMO_Image() = default;

  // A packed bitmap: a 40-byte (or longer) bitmap information header followed by the rows.
  virtual int LoadBitmap(const std::uint8_t* dib, std::size_t length) = 0;
  // The bytes of a picture file; format must be kFormatBmpPng.
  virtual int Load(const std::uint8_t* data, std::size_t length, int format) = 0;
  // A new picture, every pixel black; bitDepth 24 or 32.
  virtual int Create(int width, int height, int bitDepth) = 0;

  virtual bool IsLoaded() const = 0;
  virtual int Height() const = 0;  // 0 without a picture
  virtual int Width() const = 0;
  virtual int BitDepth() const = 0;

  // Dots per inch, written into saved files; taken from a loaded BMP, else 96.
  virtual int ResolutionX() const = 0;
  virtual int ResolutionY() const = 0;
  virtual void SetResolutionX(int dpi) = 0;
  virtual void SetResolutionY(int dpi) = 0;

  // Pixels are written straight into the picture, so there is nothing to bring up to date;
  // kept because callers finish a series of SetPixel calls with it. kVemoImageEmpty without a
  // picture.
  virtual int Refresh() = 0;
  // Drops the alpha byte of a 32-bit picture, laying it over white first.
  virtual int ConvertTo24Bits() = 0;

  // Colours are 0x00BBGGRR values (red in the lowest byte); (0, 0) is the top-left pixel.
  virtual std::uint32_t GetPixel(int x, int y) const = 0;
  virtual bool SetPixel(int x, int y, std::uint32_t color) = 0;

  // Writes the picture as a BMP file, replacing the file atomically. The path is narrow text
  // in the ANSI code page, as the key libraries take it; format must be kFormatBmpPng.
  virtual int Save(const char* ansiPath, int format) = 0;

  virtual const platform::gdi::Bitmap& bitmap() const = 0;
  virtual std::string LastError() const = 0;
};
