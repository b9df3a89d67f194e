// The renderer tests' drawing (testing/scene_fixture.dxf, made by make_scene_fixture.py), read
// into a database and built into a scene.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>

#include "host/db/database.h"
#include "render/scene_builder.h"

namespace render::testing {

inline std::string FixturePath() {
  const char* source = std::getenv("SEALCAD_SOURCE_DIR");
  return std::string(source ? source : ".") + "/render/testing/scene_fixture.dxf";
}

struct SceneFixture {
  std::unique_ptr<AcDbDatabase> db = std::make_unique<AcDbDatabase>();
  Scene scene;
  Acad::ErrorStatus read = db->readDxfFile(FixturePath());
  SceneFixture() {
    if (read == Acad::eOk) BuildScene(*db, &scene);
  }
  // The first entity of this type on this layer.
  const SceneEntity* find(const std::string& type, const std::string& layer) const {
    for (const SceneEntity& e : scene.entities)
      if (e.type == type && e.layer == layer) return &e;
    return nullptr;
  }
};

}  // namespace render::testing
