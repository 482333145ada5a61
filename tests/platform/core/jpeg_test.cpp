#include "platform/core/Jpeg.h"

#include <gtest/gtest.h>

namespace {

Jpeg::RgbImage Gradient(int w, int h)
{
    Jpeg::RgbImage img;
    img.width = w;
    img.height = h;
    img.pixels.resize(size_t(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            unsigned char* p = &img.pixels[(size_t(y) * w + x) * 3];
            p[0] = static_cast<unsigned char>(x * 255 / (w - 1));
            p[1] = static_cast<unsigned char>(y * 255 / (h - 1));
            p[2] = 128;
        }
    return img;
}

TEST(Jpeg, EncodeDecodeRoundTrip)
{
    const Jpeg::RgbImage src = Gradient(64, 48);
    const QByteArray bytes = Jpeg::Encode(src, 95);
    ASSERT_FALSE(bytes.isEmpty());
    EXPECT_TRUE(bytes.startsWith("\xFF\xD8"));
    EXPECT_TRUE(Jpeg::IsJpegHeaderReadable(bytes));

    Jpeg::RgbImage back;
    ASSERT_TRUE(Jpeg::Decode(bytes, back));
    EXPECT_EQ(back.width, 64);
    EXPECT_EQ(back.height, 48);
    ASSERT_EQ(back.pixels.size(), src.pixels.size());
    int worst = 0;
    for (size_t i = 0; i < src.pixels.size(); ++i)
        worst = std::max(worst, std::abs(int(src.pixels[i]) - int(back.pixels[i])));
    EXPECT_LT(worst, 24);
}

TEST(Jpeg, ReencodeKeepsThePicture)
{
    const QByteArray first = Jpeg::Encode(Gradient(33, 17));
    const QByteArray again = Jpeg::ReencodeJpeg(first);
    ASSERT_FALSE(again.isEmpty());
    Jpeg::RgbImage img;
    ASSERT_TRUE(Jpeg::Decode(again, img));
    EXPECT_EQ(img.width, 33);
    EXPECT_EQ(img.height, 17);
}

TEST(Jpeg, GrayscaleDecodesToRgb)
{
    // Re-encode a picture whose three channels are equal: still three bytes a pixel.
    Jpeg::RgbImage g = Gradient(16, 16);
    for (size_t i = 0; i < g.pixels.size(); i += 3)
        g.pixels[i + 1] = g.pixels[i + 2] = g.pixels[i];
    Jpeg::RgbImage out;
    ASSERT_TRUE(Jpeg::Decode(Jpeg::Encode(g), out));
    EXPECT_EQ(out.pixels.size(), size_t(16 * 16 * 3));
}

TEST(Jpeg, BadInputIsRefusedWithoutACrash)
{
    const QByteArray good = Jpeg::Encode(Gradient(40, 30));
    // Huge dimensions in the frame header: the header reads, the decode is refused.
    QByteArray huge = good;
    const qsizetype sof = huge.indexOf("\xFF\xC0");
    ASSERT_GT(sof, 0);
    huge[sof + 5] = char(0xC3);  // height 50000
    huge[sof + 6] = char(0x50);
    huge[sof + 7] = char(0xC3);  // width 50000
    huge[sof + 8] = char(0x50);

    struct Case { const char* name; QByteArray bytes; bool header; };
    // A picture large enough that its second half is picture data, not tables.
    const QByteArray big = Jpeg::Encode(Gradient(320, 240));
    QByteArray flipped = big;
    for (qsizetype i = big.size() / 2; i < big.size() - 2; i += 7)
        flipped[i] = char(flipped[i] ^ 0x5A);
    const Case cases[] = {
        {"empty", QByteArray(), false},
        {"text", "<html>not a picture</html>", false},
        {"png", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), false},
        {"soi only", QByteArray("\xFF\xD8", 2), false},
        {"soi+eoi", QByteArray("\xFF\xD8\xFF\xD9", 4), false},
        {"first 20 bytes", good.left(20), false},
        {"huge", huge, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Jpeg::IsJpegHeaderReadable(c.bytes), c.header) << c.name;
        Jpeg::RgbImage img;
        EXPECT_FALSE(Jpeg::Decode(c.bytes, img)) << c.name;
        EXPECT_TRUE(img.IsNull()) << c.name;
        EXPECT_TRUE(Jpeg::ReencodeJpeg(c.bytes).isEmpty()) << c.name;
    }
    // Damaged or cut-off picture data: whatever libjpeg makes of it, no crash, and a
    // readable header stays readable.
    for (const QByteArray& b : {big.left(big.size() / 2), flipped}) {
        EXPECT_TRUE(Jpeg::IsJpegHeaderReadable(b));
        Jpeg::RgbImage img;
        (void)Jpeg::Decode(b, img);
        (void)Jpeg::ReencodeJpeg(b);
    }
    // Every prefix of a good file.
    for (qsizetype n = 0; n < good.size(); n += 13) {
        Jpeg::RgbImage img;
        (void)Jpeg::IsJpegHeaderReadable(good.left(n));
        (void)Jpeg::Decode(good.left(n), img);
    }
}

TEST(Jpeg, EncodeRefusesInconsistentImages)
{
    Jpeg::RgbImage bad;
    EXPECT_TRUE(Jpeg::Encode(bad).isEmpty());
    bad.width = 10;
    bad.height = 10;
    bad.pixels.resize(10);
    EXPECT_TRUE(Jpeg::Encode(bad).isEmpty());
}

}
