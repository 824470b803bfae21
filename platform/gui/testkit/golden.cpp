/*
 * Draws pictures off screen and holds them against PNG files. Render lends the caller's function a
 * memory DC and returns the bitmap's pixels as a Raster; ExpectGolden takes such a Raster and
 * either stores it as the new golden file or counts the pixels that differ.
 */
#include "platform/gui/testkit/golden.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace parvane::gui::testkit {

Raster Render(int w, int h, const std::function<void(HDC dc, const RECT& bounds)>& draw) {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, w, h);
  HGDIOBJ old = SelectObject(dc, bitmap);
  draw(dc, RECT{0, 0, w, h});
  SelectObject(dc, old);
  Raster out;
  EXPECT_TRUE(BitmapRaster(bitmap, &out));
  DeleteObject(bitmap);
  DeleteDC(dc);
  return out;
}

void ExpectGolden(const Raster& picture, const std::string& dir, const std::string& name) {
  std::string path = dir + "/" + name + ".png";
  if (std::getenv("PARVANE_UPDATE_GOLDEN")) {
    ASSERT_TRUE(WritePng(picture, path)) << path;
    return;
  }
  Raster want;
  std::string err;
  ASSERT_TRUE(ReadPng(path, &want, &err)) << path << ": " << err;
  // A failed ASSERT leaves the function, so the pixel loop runs on pictures of equal shape.
  ASSERT_EQ(want.width, picture.width) << name;
  ASSERT_EQ(want.height, picture.height) << name;
  int diff = 0;
  for (size_t i = 0; i < want.pixels.size() && i < picture.pixels.size(); ++i)
    diff += want.pixels[i] != picture.pixels[i];
  std::string actual = ::testing::TempDir() + name + ".actual.png";
  if (diff) WritePng(picture, actual);
  EXPECT_EQ(diff, 0) << name << ": " << diff << " pixels differ; see " << actual;
}

}  // namespace parvane::gui::testkit
