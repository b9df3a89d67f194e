// Raster images: image definitions (the picture file), the image dictionary that holds them,
// and raster image entities that place a definition in the drawing.
//
// New definitions, dictionaries and images can be made only while the host's image module is
// loaded (acdbRasterModuleLoaded); drawings that already hold images load and save either way.
#pragma once

#include <string>

#include "host/db/entity.h"

class AcDbRasterImageDef : public AcDbObject {
 public:
  AcDbRasterImageDef();
  // The drawing's image dictionary ("ACAD_IMAGE_DICT" in the named-object dictionary);
  // null when there is none.
  static AcDbObjectId imageDictionary(AcDbDatabase* db);
  // Makes the image dictionary (and the raster variables) when missing; returns its id.
  static Acad::ErrorStatus createImageDictionary(AcDbDatabase* db, AcDbObjectId& dictId);

  Acad::ErrorStatus setSourceFileName(std::u16string_view path);
  std::u16string sourceFileName() const;
  // Reads the picture's size from the file (PNG or BMP); eImageFileUnreadable otherwise.
  Acad::ErrorStatus load();
  bool isLoaded() const;
  // Size in pixels, (0, 0) before load.
  AcGeVector2d size() const;
};

class AcDbImage : public AcDbEntity {};

class AcDbRasterImage : public AcDbImage {
 public:
  enum ImageDisplayOpt { kShow = 1, kShowUnAligned = 2, kClip = 4, kTransparent = 8 };
  AcDbRasterImage();
  Acad::ErrorStatus setImageDefId(AcDbObjectId defId);
  AcDbObjectId imageDefId() const;
  AcDbObjectId reactorId() const;
  // Origin, and the vectors along the bottom and left edge of the whole picture.
  Acad::ErrorStatus setOrientation(const AcGePoint3d& origin, const AcGeVector3d& u, const AcGeVector3d& v);
  void getOrientation(AcGePoint3d& origin, AcGeVector3d& u, AcGeVector3d& v) const;
  void setDisplayOpt(ImageDisplayOpt option, bool value);
  bool isSetDisplayOpt(ImageDisplayOpt option) const;
  Acad::ErrorStatus setImageTransparency(bool value);
  bool isImageTransparent() const;
  // The four corners: origin, origin + u, origin + u + v, origin + v.
  Acad::ErrorStatus getStretchPoints(AcGePoint3dArray& points) const override;
};

class AcDbWipeout : public AcDbRasterImage {};
class AcDbRasterImageDefReactor : public AcDbObject {};
class AcDbRasterVariables : public AcDbObject {};

namespace cadhost {
// Gives a newly appended image its definition reactor (an IMAGEDEF_REACTOR owned by the
// image, listed among the definition's reactors). Called by AcDbBlockTableRecord.
Acad::ErrorStatus linkRasterImage(AcDbDatabase* db, AcDbRasterImage* image);
}  // namespace cadhost
