// AcDbEntity and the simple entity classes: their class-specific queries read the entity's
// DXF tags; setters change those tags (the entity must be open for write).
//
// Angles are in radians (DXF stores degrees for most of them; the conversion is done here).
// Points come in the coordinates the host's own queries give them: where DXF stores a point
// in the entity's object coordinates (the plane of its normal) and the query answers world
// coordinates - a circle's or arc's centre, a text's position and alignment point, a block
// reference's or shape's position - it is converted (host/db/ocs.h); points DXF keeps in
// world coordinates are answered as stored. Angles stay in the entity's plane.
// A single-valued property given twice in one entity reads as its last value, and an entity
// without subclass markers reads as one with them (host/db/tag.h, TagView::find).
// Values missing from a drawing read as DXF's defaults: colour 256 (by layer), thickness 0,
// normal (0, 0, 1), width factor 1.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "host/db/geometry.h"
#include "host/db/object.h"

// An entity text as the drawing stores it: bytes in the drawing's text encoding, "\U+XXXX"
// escapes not yet resolved. It points into the entity's tags (or holds the joined pieces of a
// text stored in several tags), so it is used while the entity stays open and unchanged.
class AcDbStoredText {
 public:
  AcDbStoredText() = default;
  AcDbStoredText(const AcDbObject* owner, std::string_view bytes) : owner_(owner), view_(bytes) {}
  AcDbStoredText(const AcDbObject* owner, std::string joined)
      : owner_(owner), joined_(std::move(joined)), isJoined_(true) {}
  std::string_view bytes() const { return isJoined_ ? std::string_view(joined_) : view_; }
  // True when the decoded text is the stored bytes themselves, one unit per byte: ASCII
  // without zero bytes and without an escape. Such a text needs no decoding.
  bool isPlainAscii() const;
  // True when decoded() reads the bytes as UTF-8 (the entity's drawing is of a release that
  // stores texts in UTF-8) before it resolves the escapes; false for texts in a code page
  // and for texts of objects outside a database, which are widened byte by byte.
  bool isUtf8() const;
  // The text in UTF-16, decoded as the entity's text queries decode it.
  std::u16string decoded() const;

 private:
  const AcDbObject* owner_ = nullptr;
  std::string_view view_;
  std::string joined_;
  bool isJoined_ = false;
};

class AcDbEntity : public AcDbObject {
 public:
  static const AcRxClass* desc();
  // The layer's name as stored (UTF-16).
  std::u16string layer() const;
  // The layer's name as the drawing stores it, before decoding; nothing when the entity names
  // no layer (layer() is then "0"). Entities of one database with equal texts have equal
  // layer() names, so code that checks the layer of many entities can decode each text once.
  std::optional<std::string_view> layerText() const;
  AcDbObjectId layerId() const;
  Acad::ErrorStatus setLayer(std::u16string_view name);
  Acad::ErrorStatus setLayer(AcDbObjectId layerId);
  // Colour index: 0 by block, 1..255 colours, 256 by layer.
  unsigned short colorIndex() const;
  Acad::ErrorStatus setColorIndex(unsigned short color);
  // The points this entity can be stretched by, in the entity's own order.
  virtual Acad::ErrorStatus getStretchPoints(AcGePoint3dArray& points) const;

 protected:
  double realOr(std::string_view marker, int code, double fallback) const;
  AcGePoint3d pointOr(std::string_view marker, int code, AcGePoint3d fallback = {}) const;
  AcGeVector3d normalIn(std::string_view marker) const;
  // colorIndex() read through a view the caller already has.
  static unsigned short colorIndexIn(const cadhost::TagView& view);
};

class AcDbCurve : public AcDbEntity {};

class AcDbLine : public AcDbCurve {
 public:
  // Everything a line holds, read in one pass over its tags (the same answers as the single
  // queries below). Valid while the line stays open and unchanged.
  struct Values {
    cadhost::TagPoint start, end;
    cadhost::TagReal thickness;
    cadhost::TagPoint normal;
    unsigned short colorIndex = 256;
  };
  Values values() const;
  AcDbLine();
  AcDbLine(const AcGePoint3d& start, const AcGePoint3d& end);
  AcGePoint3d startPoint() const;
  AcGePoint3d endPoint() const;
  double thickness() const;
  AcGeVector3d normal() const;
  Acad::ErrorStatus setStartPoint(const AcGePoint3d& p);
  Acad::ErrorStatus setEndPoint(const AcGePoint3d& p);
};

class AcDbCircle : public AcDbCurve {
 public:
  struct Values {
    cadhost::TagPoint center;
    cadhost::TagReal radius;
    cadhost::TagReal thickness;
    cadhost::TagPoint normal;
    unsigned short colorIndex = 256;
    double circumference = 0, diameter = 0;
  };
  // Everything a circle holds, in one pass (see AcDbLine::values).
  Values values() const;
  AcDbCircle();
  AcDbCircle(const AcGePoint3d& center, double radius);
  AcGePoint3d center() const;
  double radius() const;
  double thickness() const;
  AcGeVector3d normal() const;
  double circumference() const;
  double diameter() const;
  Acad::ErrorStatus setRadius(double r);
  Acad::ErrorStatus setCenter(const AcGePoint3d& c);
};

class AcDbArc : public AcDbCurve {
 public:
  struct Values {
    cadhost::TagPoint center;
    cadhost::TagReal radius;
    cadhost::TagReal thickness;
    cadhost::TagPoint normal;
    unsigned short colorIndex = 256;
    double startAngle = 0, endAngle = 0, totalAngle = 0, length = 0;  // radians
  };
  // Everything an arc holds, in one pass (see AcDbLine::values).
  Values values() const;
  AcGePoint3d center() const;
  double radius() const;
  double startAngle() const;
  double endAngle() const;
  // The swept angle from start to end, counter-clockwise, in (0, 2*pi].
  double totalAngle() const;
  double length() const;  // radius * totalAngle
  double thickness() const;
  AcGeVector3d normal() const;
};

class AcDbEllipse : public AcDbCurve {
 public:
  struct Values {
    cadhost::TagPoint center, majorAxis, normal;
    cadhost::TagReal radiusRatio;
    unsigned short colorIndex = 256;
    AcGeVector3d minorAxis;
    double startAngle = 0;
  };
  // Everything an ellipse holds, in one pass (see AcDbLine::values).
  Values values() const;
  AcGePoint3d center() const;
  AcGeVector3d majorAxis() const;
  // normal x majorAxis scaled by the radius ratio.
  AcGeVector3d minorAxis() const;
  AcGeVector3d normal() const;
  double radiusRatio() const;
  // The angle of the start point measured from the major axis (from the start parameter).
  double startAngle() const;
  double endAngle() const;
};

class AcDbPoint : public AcDbEntity {
 public:
  struct Values {
    cadhost::TagPoint position;
    cadhost::TagReal thickness;
    cadhost::TagPoint normal;
    unsigned short colorIndex = 256;
    double ecsRotation = 0;
  };
  // Everything a point holds, in one pass (see AcDbLine::values).
  Values values() const;
  AcGePoint3d position() const;
  double thickness() const;
  AcGeVector3d normal() const;
  double ecsRotation() const;
};

class AcDbRay : public AcDbCurve {
 public:
  AcGePoint3d basePoint() const;
  AcGeVector3d unitDir() const;
  AcGePoint3d secondPoint() const;  // base point + unit direction
};

class AcDbXline : public AcDbCurve {
 public:
  AcGePoint3d basePoint() const;
  AcGeVector3d unitDir() const;
  AcGePoint3d secondPoint() const;
};

class AcDbText : public AcDbEntity {
 public:
  struct Values {
    AcDbStoredText text;
    cadhost::TagPoint position, alignmentPoint, normal;
    cadhost::TagReal height, widthFactor;
    unsigned short colorIndex = 256;
  };
  // Everything a text holds, in one pass (see AcDbLine::values).
  Values values() const;
  std::u16string textString() const;
  AcGePoint3d position() const;
  // The alignment point (group 11) in world coordinates; (0, 0, 0) when the drawing has none.
  AcGePoint3d alignmentPoint() const;
  AcGeVector3d normal() const;
  double height() const;
  double widthFactor() const;
  double rotation() const;
};
class AcDbAttributeDefinition : public AcDbText {};
class AcDbAttribute : public AcDbText {};

class AcDbMText : public AcDbEntity {
 public:
  struct Values {
    cadhost::TagPoint location;
    // Group 11 as stored, else the direction worked out from the rotation (as direction()).
    cadhost::TagPoint direction;
    cadhost::TagReal width, textHeight;
    AcDbStoredText contents;
    unsigned short colorIndex = 256;
  };
  // Everything a multiline text holds, in one pass (see AcDbLine::values).
  Values values() const;
  AcGePoint3d location() const;
  // The text's x direction: group 11, else from the rotation (group 50, degrees) in the
  // plane of the text's normal, else (1, 0, 0).
  AcGeVector3d direction() const;
  double width() const;
  double textHeight() const;
  // The contents: the group 3 chunks followed by group 1, joined.
  std::u16string contents() const;
};

class AcDbShape : public AcDbEntity {
 public:
  AcGePoint3d position() const;
  double size() const;
  std::u16string name() const;
  double rotation() const;
  double widthFactor() const;
  double oblique() const;
  double thickness() const;
  AcGeVector3d normal() const;
  bool isPlanar() const { return true; }
  // Shape files are not loaded by this host, so the number inside the shape file is not
  // known; every shape reports 0, at signing and at verification alike.
  short shapeNumber() const { return 0; }
};

class AcDbSolid : public AcDbEntity {
 public:
  AcGeVector3d normal() const;
  double thickness() const;
};
class AcDbTrace : public AcDbEntity {
 public:
  AcGeVector3d normal() const;
  double thickness() const;
};
class AcDbFace : public AcDbEntity {};

class AcDbViewport : public AcDbEntity {
 public:
  double height() const;
  double width() const;
  AcGePoint3d centerPoint() const;
  AcGePoint3d viewTarget() const;
  AcGeVector3d viewDirection() const;
  double viewHeight() const;
  AcGePoint2d viewCenter() const;
  double twistAngle() const;
  double lensLength() const;
  double frontClipDistance() const;
  double backClipDistance() const;
  double snapAngle() const;
  AcGePoint2d snapBasePoint() const;
  AcGeVector2d snapIncrement() const;
  // Paper units per model unit: height / view height (1 when the view height is 0).
  double customScale() const;
};

class AcDbMline : public AcDbEntity {
 public:
  double scale() const;
  AcGeVector3d normal() const;
};

class AcDbBlockReference : public AcDbEntity {
 public:
  AcGePoint3d position() const;
  double rotation() const;
  AcGeVector3d normal() const;
  // The insertion point.
  Acad::ErrorStatus getStretchPoints(AcGePoint3dArray& points) const override;
  // The attributes and end marker that follow the reference in the file.
  AcDbObjectIdArray subEntities;

 private:
  // The subclass that holds the reference's own values.
  std::string_view ownMarker() const;
};
class AcDbMInsertBlock : public AcDbBlockReference {};

// All dimension kinds; the run-time class (AcDbAlignedDimension, AcDbRotatedDimension, ...)
// follows the dimension type stored in the drawing.
class AcDbDimension : public AcDbEntity {
 public:
  AcGeVector3d normal() const;
  // The definition points the drawing holds, in the order 10, 11, 13, 14, 15, 16.
  Acad::ErrorStatus getStretchPoints(AcGePoint3dArray& points) const override;
};

// Solids, bodies and regions keep their modeller data untouched. This host has no solid
// modeller: surface area and mass properties are a fixed answer, all zeros, the same at
// signing and verification.
class AcDbModelerGeometry : public AcDbEntity {};
struct AcDb3dSolidMassProps {
  double volume = 0;
  AcGePoint3d centroid;
  double momInertia[3] = {0, 0, 0};
  double prodInertia[3] = {0, 0, 0};
  double prinMoments[3] = {0, 0, 0};
  AcGeVector3d prinAxes[3];
  double radiiGyration[3] = {0, 0, 0};
};
class AcDb3dSolid : public AcDbModelerGeometry {
 public:
  Acad::ErrorStatus getArea(double& area) const;
  Acad::ErrorStatus getMassProp(AcDb3dSolidMassProps& props) const;
};
class AcDbBody : public AcDbModelerGeometry {
 public:
  // A body has no points to stretch by on this host: the list is empty.
  Acad::ErrorStatus getStretchPoints(AcGePoint3dArray& points) const override;
};
class AcDbRegion : public AcDbModelerGeometry {};

// An entity of a class this host does not interpret; its tags are kept as read.
class AcDbProxyEntity : public AcDbEntity {};
class AcDbSequenceEnd : public AcDbEntity {};
class AcDbBlockBegin : public AcDbEntity {};
class AcDbBlockEnd : public AcDbEntity {};
