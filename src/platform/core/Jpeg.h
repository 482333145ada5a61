#pragma once
// JPEG over libjpeg. Never crashes on bad input: errors end the call with a failure.
#include <QByteArray>

#include <vector>

namespace Jpeg {

// Decoded picture: 8-bit RGB, rows top to bottom, 3 bytes per pixel, no padding.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels;
    bool IsNull() const { return width <= 0 || height <= 0; }
};

// Pictures larger than this (either side, or in pixels) are refused by Decode.
constexpr int kMaxSide = 20000;
constexpr qint64 kMaxPixels = 64LL * 1024 * 1024;

// The JPEG header of the bytes can be read (the test a cover must pass).
bool IsJpegHeaderReadable(const QByteArray& bytes);
// False on any failure (out is then null).
bool Decode(const QByteArray& bytes, RgbImage& out);
// Empty on failure (null or inconsistent image). quality 1..100.
QByteArray Encode(const RgbImage& image, int quality = 90);
// Reads the bytes as JPEG and writes them again as JPEG; empty on failure.
QByteArray ReencodeJpeg(const QByteArray& bytes, int quality = 90);

}
