/*
 * Writes small pictures to a fresh directory and reads them back, then checks that bad files,
 * sizes, buffers and paths are refused. A read that fails returns an empty result, a write false.
 */
#include "shell/desktop/png_io.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/platform/scene/core_fixture.h"

using namespace shell::desk;

namespace {

TEST(PngIo, WritesAndReadsBackEveryPixel) {
    auto dir = test::freshDir("png");
    Pixels p;
    p.width = 3;
    p.height = 2;
    // Two rows of three pixels, four bytes each. The alphas 40, 80 and 120 show that colours are
    // not multiplied by alpha on the way.
    p.rgba = {255, 0,  0,  255, 0,  255, 0,  255, 0,  0,   255, 255,
              10,  20, 30, 40,  50, 60,  70, 80,  90, 100, 110, 120};
    std::string error;
    ASSERT_TRUE(writePng(dir / "a.png", p, error)) << error;
    auto back = readPng(dir / "a.png", error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->width, 3);
    EXPECT_EQ(back->height, 2);
    EXPECT_EQ(back->rgba, p.rgba);  // rows stay top first
    std::filesystem::remove_all(dir);
}

TEST(PngIo, RefusesWhatIsNotAUsablePicture) {
    auto dir = test::freshDir("png");
    std::string error;
    std::ofstream(dir / "text.png") << "not a picture";
    EXPECT_FALSE(readPng(dir / "text.png", error));
    EXPECT_NE(error.find("text.png"), std::string::npos) << error;

    Pixels big;
    big.width = 40;
    big.height = 10;
    big.rgba.assign(40 * 10 * 4, 7);
    ASSERT_TRUE(writePng(dir / "big.png", big, error)) << error;
    // The last argument limits the sides: 40 is over 32, so the picture is refused although its
    // height of 10 would fit.
    EXPECT_FALSE(readPng(dir / "big.png", error, 32));
    EXPECT_NE(error.find("40x10"), std::string::npos) << error;

    Pixels torn = big;
    // 10 bytes where 40 x 10 x 4 = 1600 are needed; writing must stop before it reads past the
    // end.
    torn.rgba.resize(10);  // fewer bytes than the size says
    EXPECT_FALSE(writePng(dir / "torn.png", torn, error));
    // The writer does not create a directory that is absent.
    EXPECT_FALSE(writePng(dir / "missing" / "x.png", big, error));
    std::filesystem::remove_all(dir);
}

}  // namespace
