/*
 * Checks the picture decoder against hand-written text and against pictures encoded in memory by
 * the testpics helpers. The Base64 cases fix which text is accepted and how the size limit counts.
 * The decoding cases compare sizes and pixels with the values the encoders wrote, then feed
 * damaged, oversized or foreign input that must yield no image. The last test joins the steps,
 * going from Base64 text to a picture and from a missing file to a reason.
 */
#include "platform/pictures/image_decode.h"

#include <gtest/gtest.h>

#include "platform/pictures/test_pictures.h"

using eng::ImageLimits;

namespace {
std::vector<uint8_t> bytesOf(std::string_view s) {
    return {s.begin(), s.end()};
}
}  // namespace

TEST(Base64, DecodesStrictStandardText) {
    // An empty optional means the text must be refused, which differs from an empty string: "" is
    // valid and decodes to zero bytes.
    struct Case {
        const char* text;
        std::optional<std::string> decoded;
    };
    // "QUI=" carries the symbol values 16, 20 and 8, or 010000 010100 001000: two full bytes, 0x41
    // and 0x42, and two spare zero bits. In "QR==" the second symbol is 17, 010001, so its four
    // spare bits are not zero and the text is refused.
    const Case cases[] = {
        {"", std::string()},
        {"QQ==", std::string("A")},
        {"QUI=", std::string("AB")},
        {"QUJD", std::string("ABC")},
        {"QUJD\r\nRA==", std::string("ABCD")},  // wrapped lines
        {"QU JD", std::string("ABC")},
        {"QQ=", std::nullopt},       // short padding
        {"Q===", std::nullopt},      // one symbol cannot make a byte
        {"QR==", std::nullopt},      // unused bits set
        {"QQ==QQ==", std::nullopt},  // data after padding
        {"QUJ-", std::nullopt},      // URL alphabet
        {"QUJ", std::nullopt},       // no padding
        {"QUJD=", std::nullopt},
        {"\xff\xfe", std::nullopt},
    };
    for (const Case& c : cases) {
        // The longest result here is 4 bytes, so the limit of 64 plays no part in the refusals.
        auto got = eng::base64Decode(c.text, 64);
        if (!c.decoded) {
            EXPECT_FALSE(got) << c.text;
        } else {
            ASSERT_TRUE(got) << c.text;
            EXPECT_EQ(std::string(got->begin(), got->end()), *c.decoded) << c.text;
        }
    }
}

TEST(Base64, RefusesMoreThanTheLimit) {
    // The limit counts decoded bytes and is inclusive: four symbols make exactly 3 bytes.
    EXPECT_TRUE(eng::base64Decode("QUJD", 3));
    EXPECT_FALSE(eng::base64Decode("QUJD", 2));
    EXPECT_FALSE(eng::base64Decode("QUJDRA==", 3));
    // 40 MiB of symbols would decode to 30 MiB, far above the 8 MiB allowed.
    EXPECT_FALSE(eng::base64Decode(std::string(40u << 20, 'A'), 8u << 20));
}

TEST(ImageDecode, PngOfEveryColourTypeBecomesRgba) {
    using testpics::PngKind;
    for (PngKind kind : {PngKind::Rgba, PngKind::Rgb, PngKind::Gray, PngKind::GrayAlpha, PngKind::Rgba16}) {
        SCOPED_TRACE(static_cast<int>(kind));
        std::string why;
        auto img = eng::decodeImage(testpics::png(5, 3, kind), {}, &why);
        ASSERT_TRUE(img) << why;
        EXPECT_EQ(img->width, 5);
        EXPECT_EQ(img->height, 3);
        // Must stop the test on a mismatch, since the pixel read below relies on all 60 bytes
        // being there.
        ASSERT_EQ(img->rgba.size(), 5u * 3 * 4);
        // Pixel 14 of 15 starts at byte 56, so this is the last pixel and a wrong row stride would
        // show up in it.
        const uint8_t* px = &img->rgba[(2 * 5 + 4) * 4];  // (4, 2)
        // The encoder wrote (160, 80, 200, 251) here. Rgb has no alpha to store, so the decoder
        // has to fill in 255.
        if (kind == PngKind::Rgba || kind == PngKind::Rgb) {
            EXPECT_EQ(px[0], 160);
            EXPECT_EQ(px[1], 80);
            EXPECT_EQ(px[2], 200);
            EXPECT_EQ(px[3], kind == PngKind::Rgba ? 251 : 255);
        }
        // A gray source holds only the encoder's red value, which must be repeated in the colour
        // channels. GrayAlpha and Rgba16 are checked for dimensions and buffer size only.
        if (kind == PngKind::Gray) {
            EXPECT_EQ(px[0], 160);
            EXPECT_EQ(px[1], 160);
            EXPECT_EQ(px[3], 255);
        }
    }
}

TEST(ImageDecode, JpegBecomesRgba) {
    for (bool gray : {false, true})
        for (bool progressive : {false, true}) {
            std::string why;
            auto img = eng::decodeImage(testpics::jpeg(16, 8, gray, progressive), {}, &why);
            ASSERT_TRUE(img) << why;
            EXPECT_EQ(img->width, 16);
            EXPECT_EQ(img->height, 8);
            ASSERT_EQ(img->rgba.size(), 16u * 8 * 4);
            // JPEG is lossy, so the 200 written by the encoder may come back slightly changed;
            // alpha is not stored and must be exactly 255.
            EXPECT_NEAR(img->rgba[0], 200, 6);
            EXPECT_EQ(img->rgba[3], 255);
        }
}

TEST(ImageDecode, AnythingElseIsNull) {
    auto png = testpics::png(8, 8);
    auto jpg = testpics::jpeg(16, 16);
    // The end chunk of a PNG is 12 bytes: length, type and checksum with no data. Dropping it
    // leaves the picture data whole but the file incomplete.
    std::vector<std::vector<uint8_t>> bad = {
        {},
        bytesOf("GIF89a\x01\x00\x01\x00"),
        bytesOf("hello, not a picture"),
        {png.begin(), png.begin() + 8},               // signature only
        {png.begin(), png.begin() + png.size() / 2},  // cut in the data
        {png.begin(), png.end() - 12},                // no end chunk
        {jpg.begin(), jpg.begin() + 3},
        {jpg.begin(), jpg.begin() + jpg.size() / 2},
    };
    auto flipped = png;
    flipped[40] ^= 0xFF;  // inside the data chunk: its checksum no longer holds
    bad.push_back(flipped);
    for (size_t i = 0; i < bad.size(); ++i) {
        std::string why;
        EXPECT_FALSE(eng::decodeImage(bad[i], {}, &why)) << "case " << i;
        EXPECT_FALSE(why.empty()) << "case " << i;
    }
}

TEST(ImageDecode, SizeLimitsHoldBeforeAllocating) {
    // Headers that claim huge pictures in a few hundred bytes: refused from the header alone.
    struct Case {
        std::vector<uint8_t> bytes;
        const char* what;
    };
    // 8000 x 8000 keeps both sides under 8192 but makes 64,000,000 pixels against 16,777,216
    // allowed, so it tests the pixel limit alone. The PNG helper renews the header checksum, which
    // keeps a bad checksum from being the cause of refusal.
    const Case cases[] = {
        {testpics::withPngSize(testpics::png(4, 4), 100000, 100000), "PNG side beyond 8192"},
        {testpics::withPngSize(testpics::png(4, 4), 8000, 8000), "PNG pixels beyond 4096 x 4096"},
        {testpics::withPngSize(testpics::png(4, 4), 0x7FFFFFFF, 1), "PNG width at the format's maximum"},
        {testpics::withJpegSize(testpics::jpeg(16, 16), 60000, 60000), "JPEG side beyond 8192"},
        {testpics::withJpegSize(testpics::jpeg(16, 16), 8000, 8000), "JPEG pixels beyond 4096 x 4096"},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_FALSE(eng::decodeImage(c.bytes, {}, &why)) << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
    }

    ImageLimits small;
    // One less than the 16 pixels of a 4 x 4 picture.
    small.maxPixels = 15;
    EXPECT_FALSE(eng::decodeImage(testpics::png(4, 4), small));
    EXPECT_FALSE(eng::decodeImage(testpics::jpeg(4, 4), small));
    // Resetting to the defaults leaves just one limit tightened at a time.
    small = {};
    // The signature and header chunk of a PNG already take 33 bytes.
    small.maxBytes = 10;
    EXPECT_FALSE(eng::decodeImage(testpics::png(4, 4), small));
    small = {};
    small.maxMemory = 4 * 64 * 64 - 1;  // less than the output alone
    EXPECT_FALSE(eng::decodeImage(testpics::png(64, 64), small));
    EXPECT_FALSE(eng::decodeImage(testpics::jpeg(64, 64), small));
    // 18432 bytes leave 2048 beyond the 16384 of pixels, so a refusal shows that the decoder's
    // working memory counts too.
    small.maxMemory = 4 * 64 * 64 + 2048;  // the output, but not the decoder's own state
    EXPECT_FALSE(eng::decodeImage(testpics::png(64, 64), small));
}

TEST(ImageDecode, Base64PictureAndFile) {
    auto img = eng::decodeBase64Image(testpics::base64(testpics::png(3, 2)));
    ASSERT_TRUE(img);
    EXPECT_EQ(img->width, 3);
    EXPECT_FALSE(eng::decodeBase64Image("not base64!"));
    // This is valid Base64, so the refusal has to come from the picture decoding after it.
    EXPECT_FALSE(eng::decodeBase64Image(testpics::base64(bytesOf("plain text"))));
    std::string why;
    EXPECT_FALSE(eng::loadImageFile("no/such/file.png", {}, &why));
    EXPECT_FALSE(why.empty());
}
