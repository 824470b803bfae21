// Golden pictures for tests: a rendered picture is compared pixel for pixel
// with the PNG committed for it. PARVANE_UPDATE_GOLDEN=1 rewrites the
// committed PNGs instead of comparing.
#pragma once
#include <functional>
#include <string>
#include "platform/gui/gdi.h"

namespace parvane::gui::testkit {

// What `draw` paints on a new w x h bitmap selected into a memory DC;
// `bounds` is the whole bitmap.
Raster Render(int w, int h, const std::function<void(HDC dc, const RECT& bounds)>& draw);

// Expects `picture` to equal dir/name.png. A picture that differs is written
// to the test's temporary folder as name.actual.png, and the failure says
// where.
void ExpectGolden(const Raster& picture, const std::string& dir, const std::string& name);

}  // namespace parvane::gui::testkit
