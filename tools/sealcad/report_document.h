// The visual verification report of sealcad report: the drawing as Cairo draws it, each
// seal's protected layers and changed entities marked, and one panel per seal with its
// verdicts as `sealcad verify` prints them. HTML (one self-contained file, the drawing as
// inline SVG) or PDF (the drawing on the first page, the panels after it).
#pragma once

#include <string>

#include "render/painter.h"
#include "render/scene.h"
#include "tools/sealcad/verify_report.h"

// The marks the verdicts call for: per seal its protected layers and a frame colour (green
// valid, orange intact but not trusted, red broken); the entities that seals name as added or
// modified.
render::Marks ReportMarks(const DrawingVerification& result);

// The lines `sealcad verify` prints for one seal (seal number `index` of result.seals).
std::string SealText(const DrawingVerification& result, unsigned index);

std::string ReportHtml(const DrawingVerification& result, const render::Scene& scene);
// The PDF's bytes; empty when Cairo failed (*error says why).
std::string ReportPdf(const DrawingVerification& result, const render::Scene& scene, std::string* error);
