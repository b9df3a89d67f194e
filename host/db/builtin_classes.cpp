/*
 * Holds one static table of run-time classes, each row giving a class name, its parent's name, its
 * DXF record name and a constructor, and picks the class for a DXF record. Rows with a null
 * constructor are bases that no record builds; rows with an empty DXF name are reached only
 * through classForRecord's flag tests or by class name. Several rows reuse another type's
 * constructor: every dimension kind builds AcDbDimension, and SPLINE, LEADER, TOLERANCE,
 * MULTILEADER, LIGHT, MESH and HELIX build AcDbProxyEntity. classForRecord answers through
 * acrxFindClass and acrxFindClassByDxfName rather than reading the table itself.
 */
#include "host/db/builtin_classes.h"

#include "host/db/dictionary.h"
#include "host/db/entity.h"
#include "host/db/hatch.h"
#include "host/db/polyline.h"
#include "host/db/raster_image.h"
#include "host/db/symbol_tables.h"
#include "host/db/xrecord.h"

namespace cadhost {

namespace {
// Gives every row a constructor of the same signature; each call allocates a fresh T with new and
// hands back the bare pointer typed as AcDbObject.
template <class T>
AcDbObject* make() {
  return new T();
}
}  // namespace

// One row per class; the order is irrelevant, parents are linked by name.
const std::vector<BuiltinClass>& builtinClasses() {
  // Built on the first call and returned by reference afterwards; the language runs this
  // initialization once, even when first calls overlap. Parents are named by string, so a row may
  // name a parent listed later, as AcDbHelix names AcDbSpline.
  static const std::vector<BuiltinClass> table = {
      {"AcRxObject", "", "", nullptr},
      {"AcDbObject", "AcRxObject", "", nullptr},
      {"AcDbEntity", "AcDbObject", "", nullptr},
      {"AcDbCurve", "AcDbEntity", "", nullptr},
      {"AcDbLine", "AcDbCurve", "LINE", &make<AcDbLine>},
      {"AcDbCircle", "AcDbCurve", "CIRCLE", &make<AcDbCircle>},
      {"AcDbArc", "AcDbCurve", "ARC", &make<AcDbArc>},
      {"AcDbEllipse", "AcDbCurve", "ELLIPSE", &make<AcDbEllipse>},
      {"AcDbPolyline", "AcDbCurve", "LWPOLYLINE", &make<AcDbPolyline>},
      {"AcDb2dPolyline", "AcDbCurve", "", &make<AcDb2dPolyline>},
      {"AcDb3dPolyline", "AcDbCurve", "", &make<AcDb3dPolyline>},
      {"AcDbPolyFaceMesh", "AcDbEntity", "", &make<AcDbPolyFaceMesh>},
      {"AcDbPolygonMesh", "AcDbEntity", "", &make<AcDbPolygonMesh>},
      {"AcDbVertex", "AcDbEntity", "", &make<AcDbVertex>},
      {"AcDb2dVertex", "AcDbVertex", "", &make<AcDb2dVertex>},
      {"AcDb3dPolylineVertex", "AcDbVertex", "", &make<AcDb3dPolylineVertex>},
      {"AcDbPolyFaceMeshVertex", "AcDbVertex", "", &make<AcDbPolyFaceMeshVertex>},
      {"AcDbFaceRecord", "AcDbVertex", "", &make<AcDbFaceRecord>},
      {"AcDbPolygonMeshVertex", "AcDbVertex", "", &make<AcDbPolygonMeshVertex>},
      {"AcDbSequenceEnd", "AcDbEntity", "SEQEND", &make<AcDbSequenceEnd>},
      {"AcDbText", "AcDbEntity", "TEXT", &make<AcDbText>},
      {"AcDbAttributeDefinition", "AcDbText", "ATTDEF", &make<AcDbAttributeDefinition>},
      {"AcDbAttribute", "AcDbText", "ATTRIB", &make<AcDbAttribute>},
      {"AcDbMText", "AcDbEntity", "MTEXT", &make<AcDbMText>},
      {"AcDbPoint", "AcDbEntity", "POINT", &make<AcDbPoint>},
      {"AcDbHatch", "AcDbEntity", "HATCH", &make<AcDbHatch>},
      {"AcDbBlockReference", "AcDbEntity", "INSERT", &make<AcDbBlockReference>},
      {"AcDbMInsertBlock", "AcDbBlockReference", "", &make<AcDbMInsertBlock>},
      {"AcDbDimension", "AcDbEntity", "", nullptr},
      {"AcDbRotatedDimension", "AcDbDimension", "", &make<AcDbDimension>},
      {"AcDbAlignedDimension", "AcDbDimension", "", &make<AcDbDimension>},
      {"AcDb2LineAngularDimension", "AcDbDimension", "", &make<AcDbDimension>},
      {"AcDbDiametricDimension", "AcDbDimension", "", &make<AcDbDimension>},
      {"AcDbRadialDimension", "AcDbDimension", "", &make<AcDbDimension>},
      {"AcDb3PointAngularDimension", "AcDbDimension", "", &make<AcDbDimension>},
      {"AcDbOrdinateDimension", "AcDbDimension", "", &make<AcDbDimension>},
      {"AcDbArcDimension", "AcDbDimension", "ARC_DIMENSION", &make<AcDbDimension>},
      {"AcDbRadialDimensionLarge", "AcDbDimension", "LARGE_RADIAL_DIMENSION", &make<AcDbDimension>},
      {"AcDbSolid", "AcDbEntity", "SOLID", &make<AcDbSolid>},
      {"AcDbTrace", "AcDbEntity", "TRACE", &make<AcDbTrace>},
      {"AcDbFace", "AcDbEntity", "3DFACE", &make<AcDbFace>},
      {"AcDbRay", "AcDbCurve", "RAY", &make<AcDbRay>},
      {"AcDbXline", "AcDbCurve", "XLINE", &make<AcDbXline>},
      {"AcDbShape", "AcDbEntity", "SHAPE", &make<AcDbShape>},
      {"AcDbViewport", "AcDbEntity", "VIEWPORT", &make<AcDbViewport>},
      {"AcDbMline", "AcDbEntity", "MLINE", &make<AcDbMline>},
      {"AcDbModelerGeometry", "AcDbEntity", "", nullptr},
      {"AcDb3dSolid", "AcDbEntity", "3DSOLID", &make<AcDb3dSolid>},
      {"AcDbBody", "AcDbEntity", "BODY", &make<AcDbBody>},
      {"AcDbRegion", "AcDbEntity", "REGION", &make<AcDbRegion>},
      {"AcDbSpline", "AcDbCurve", "SPLINE", &make<AcDbProxyEntity>},
      {"AcDbLeader", "AcDbCurve", "LEADER", &make<AcDbProxyEntity>},
      {"AcDbFcf", "AcDbEntity", "TOLERANCE", &make<AcDbProxyEntity>},
      {"AcDbMLeader", "AcDbEntity", "MULTILEADER", &make<AcDbProxyEntity>},
      {"AcDbLight", "AcDbEntity", "LIGHT", &make<AcDbProxyEntity>},
      {"AcDbSubDMesh", "AcDbEntity", "MESH", &make<AcDbProxyEntity>},
      {"AcDbHelix", "AcDbSpline", "HELIX", &make<AcDbProxyEntity>},
      {"AcDbImage", "AcDbEntity", "", nullptr},
      {"AcDbRasterImage", "AcDbImage", "IMAGE", &make<AcDbRasterImage>},
      {"AcDbWipeout", "AcDbRasterImage", "WIPEOUT", &make<AcDbWipeout>},
      {"AcDbProxyEntity", "AcDbEntity", "ACAD_PROXY_ENTITY", &make<AcDbProxyEntity>},
      {"AcDbBlockBegin", "AcDbEntity", "BLOCK", &make<AcDbBlockBegin>},
      {"AcDbBlockEnd", "AcDbEntity", "ENDBLK", &make<AcDbBlockEnd>},
      {"AcDbDictionary", "AcDbObject", "DICTIONARY", &make<AcDbDictionary>},
      {"AcDbDictionaryWithDefault", "AcDbDictionary", "ACDBDICTIONARYWDFLT", &make<AcDbDictionary>},
      {"AcDbXrecord", "AcDbObject", "XRECORD", &make<AcDbXrecord>},
      {"AcDbRasterImageDef", "AcDbObject", "IMAGEDEF", &make<AcDbRasterImageDef>},
      {"AcDbRasterImageDefReactor", "AcDbObject", "IMAGEDEF_REACTOR", &make<AcDbRasterImageDefReactor>},
      {"AcDbRasterVariables", "AcDbObject", "RASTERVARIABLES", &make<AcDbRasterVariables>},
      {"AcDbProxyObject", "AcDbObject", "ACAD_PROXY_OBJECT", &make<AcDbObject>},
      {"AcDbSymbolTable", "AcDbObject", "TABLE", &make<AcDbSymbolTable>},
      {"AcDbLayerTable", "AcDbSymbolTable", "", &make<AcDbLayerTable>},
      {"AcDbBlockTable", "AcDbSymbolTable", "", &make<AcDbBlockTable>},
      {"AcDbSymbolTableRecord", "AcDbObject", "", &make<AcDbSymbolTableRecord>},
      {"AcDbLayerTableRecord", "AcDbSymbolTableRecord", "LAYER", &make<AcDbLayerTableRecord>},
      {"AcDbBlockTableRecord", "AcDbSymbolTableRecord", "BLOCK_RECORD", &make<AcDbBlockTableRecord>},
  };
  return table;
}

// Records whose DXF name several classes share are told apart by their flags before any lookup by
// DXF name.
const AcRxClass* classForRecord(std::string_view dxfName, long long flags, bool isEntity) {
  // Bits are tested in order, so the first match wins: flags 24 (8 and 16) give AcDb3dPolyline,
  // and flags 0 give AcDb2dPolyline.
  if (dxfName == "POLYLINE") {
    if (flags & 8) return acrxFindClass("AcDb3dPolyline");
    if (flags & 16) return acrxFindClass("AcDbPolygonMesh");
    if (flags & 64) return acrxFindClass("AcDbPolyFaceMesh");
    return acrxFindClass("AcDb2dPolyline");
  }
  // Bit 128 without 64 is a face record; 64 with 128, for example flags 192, is a polyface vertex;
  // 64 alone a mesh vertex; 32 a 3D vertex; anything else a 2D vertex.
  if (dxfName == "VERTEX") {
    if ((flags & 128) && !(flags & 64)) return acrxFindClass("AcDbFaceRecord");
    if (flags & 64) return acrxFindClass(flags & 128 ? "AcDbPolyFaceMeshVertex" : "AcDbPolygonMeshVertex");
    if (flags & 32) return acrxFindClass("AcDb3dPolylineVertex");
    return acrxFindClass("AcDb2dVertex");
  }
  // Only flags exactly equal to kMultipleInsert pick the multiple insert; any other INSERT falls
  // through to the lookup by DXF name.
  if (dxfName == "INSERT" && flags == kMultipleInsert) return acrxFindClass("AcDbMInsertBlock");
  if (dxfName == "DIMENSION") {
    static const char* kinds[] = {"AcDbRotatedDimension",   "AcDbAlignedDimension",        "AcDb2LineAngularDimension",
                                  "AcDbDiametricDimension", "AcDbRadialDimension",         "AcDb3PointAngularDimension",
                                  "AcDbOrdinateDimension"};
    // Only the low three bits choose the kind, so flags 34 give 2, the two-line angular dimension;
    // 7 has no entry in the seven-name list and gives the rotated dimension.
    long long k = flags & 7;
    return acrxFindClass(k <= 6 ? kinds[k] : "AcDbRotatedDimension");
  }
  // Names without flag rules go by DXF name; a name that no class claims falls back to a proxy
  // class chosen by isEntity.
  if (const AcRxClass* c = acrxFindClassByDxfName(dxfName)) return c;
  return acrxFindClass(isEntity ? "AcDbProxyEntity" : "AcDbProxyObject");
}

}  // namespace cadhost
