/*
 * Decodes JPEG bytes into 8-bit RGB and encodes RGB back into JPEG through libjpeg, turning every
 * fatal libjpeg error into a false or empty result. Each public call builds a state struct,
 * attaches the jump-back error manager, runs a guarded worker that calls setjmp before any libjpeg
 * work, then destroys the libjpeg object whether the worker finished or jumped out. ReencodeJpeg
 * simply chains Decode and Encode.
 */
#include "platform/core/Jpeg.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

namespace {

// libjpeg calls error_exit on a fatal error and expects it not to return: jump back to
// the call that set up the guard instead of ending the process.
struct ErrorManager {
    jpeg_error_mgr pub;
    jmp_buf jump;
};

void OnError(j_common_ptr cinfo)
{
    // This cast works only because cinfo->err points at err.pub and pub is ErrorManager's first
    // member, so the same address reaches the jump buffer.
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    longjmp(err->jump, 1);
}

void OnMessage(j_common_ptr, int)
{
    // Warnings (corrupt data that was recovered, premature end) are not shown anywhere.
}

void InitErrors(ErrorManager& err)
{
    jpeg_std_error(&err.pub);
    err.pub.error_exit = OnError;
    err.pub.emit_message = OnMessage;
}

// Everything the longjmp path must not skip lives outside the guarded function's locals.
struct DecodeState {
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    std::vector<unsigned char> row;
};

bool DecodeGuarded(DecodeState& st, const QByteArray& bytes, Jpeg::RgbImage& out, bool headerOnly)
{
    // setjmp gives 0 on the first pass and 1 only when OnError jumps back from a later libjpeg
    // call; the caller still destroys the object then.
    if (setjmp(st.err.jump))
        return false;
    jpeg_create_decompress(&st.cinfo);
    jpeg_mem_src(&st.cinfo, reinterpret_cast<const unsigned char*>(bytes.constData()),
                 static_cast<unsigned long>(bytes.size()));
    if (jpeg_read_header(&st.cinfo, TRUE) != JPEG_HEADER_OK)
        return false;
    // The header test stops here and checks only for nonzero sides, so a picture beyond kMaxSide
    // or kMaxPixels passes it though Decode refuses it.
    if (headerOnly)
        return st.cinfo.image_width > 0 && st.cinfo.image_height > 0;

    const qint64 w = st.cinfo.image_width;
    const qint64 h = st.cinfo.image_height;
    // Both sides can be within kMaxSide while the area is not: 10000 by 10000 is 100,000,000
    // pixels, above the 67,108,864 of kMaxPixels, and is refused before any allocation.
    if (w <= 0 || h <= 0 || w > Jpeg::kMaxSide || h > Jpeg::kMaxSide || w * h > Jpeg::kMaxPixels)
        return false;

    const bool cmyk = st.cinfo.jpeg_color_space == JCS_CMYK || st.cinfo.jpeg_color_space == JCS_YCCK;
    st.cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_start_decompress(&st.cinfo);
    // output_components is known only after jpeg_start_decompress, hence the check here.
    const int comps = st.cinfo.output_components;
    if ((cmyk && comps != 4) || (!cmyk && comps != 3))
        return false;
    const unsigned ow = st.cinfo.output_width;
    const unsigned oh = st.cinfo.output_height;
    // The output always holds 3 bytes per pixel while the row buffer holds comps, 3 or 4, so CMYK
    // rows are converted rather than copied.
    out.pixels.assign(size_t(ow) * oh * 3, 0);
    std::vector<unsigned char>& row = st.row;
    row.assign(size_t(ow) * comps, 0);
    // Adobe writes CMYK inverted.
    const bool inverted = st.cinfo.saw_Adobe_marker;
    while (st.cinfo.output_scanline < oh) {
        const unsigned y = st.cinfo.output_scanline;
        JSAMPROW rows[1] = {row.data()};
        if (jpeg_read_scanlines(&st.cinfo, rows, 1) != 1)
            return false;
        unsigned char* dst = out.pixels.data() + size_t(y) * ow * 3;
        if (!cmyk) {
            std::memcpy(dst, row.data(), size_t(ow) * 3);
            continue;
        }
        // After the optional flip each channel is scaled by k: c = 200 with k = 128 gives 200 *
        // 128 / 255 = 100, and k = 0 gives 0 in all three.
        for (unsigned x = 0; x < ow; ++x) {
            int c = row[x * 4], m = row[x * 4 + 1], yy = row[x * 4 + 2], k = row[x * 4 + 3];
            if (!inverted) {
                c = 255 - c; m = 255 - m; yy = 255 - yy; k = 255 - k;
            }
            dst[x * 3] = static_cast<unsigned char>(c * k / 255);
            dst[x * 3 + 1] = static_cast<unsigned char>(m * k / 255);
            dst[x * 3 + 2] = static_cast<unsigned char>(yy * k / 255);
        }
    }
    jpeg_finish_decompress(&st.cinfo);
    out.width = int(ow);
    out.height = int(oh);
    return true;
}

struct EncodeState {
    jpeg_compress_struct cinfo;
    ErrorManager err;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
};

bool EncodeGuarded(EncodeState& st, const Jpeg::RgbImage& image, int quality)
{
    if (setjmp(st.err.jump))
        return false;
    jpeg_create_compress(&st.cinfo);
    // libjpeg allocates and grows buffer and size as it writes; Encode copies the bytes out and
    // frees the buffer, also after a jump.
    jpeg_mem_dest(&st.cinfo, &st.buffer, &st.size);
    st.cinfo.image_width = JDIMENSION(image.width);
    st.cinfo.image_height = JDIMENSION(image.height);
    st.cinfo.input_components = 3;
    st.cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&st.cinfo);
    jpeg_set_quality(&st.cinfo, quality, TRUE);
    jpeg_start_compress(&st.cinfo, TRUE);
    const size_t stride = size_t(image.width) * 3;
    while (st.cinfo.next_scanline < st.cinfo.image_height) {
        // Row r starts at r times stride; JSAMPROW is a non-const pointer type, hence the
        // const_cast.
        JSAMPROW rows[1] = {const_cast<unsigned char*>(image.pixels.data()) + st.cinfo.next_scanline * stride};
        jpeg_write_scanlines(&st.cinfo, rows, 1);
    }
    jpeg_finish_compress(&st.cinfo);
    return true;
}

}

namespace Jpeg {

bool IsJpegHeaderReadable(const QByteArray& bytes)
{
    if (bytes.size() < 4)
        return false;
    DecodeState st{};
    InitErrors(st.err);
    st.cinfo.err = &st.err.pub;
    RgbImage unused;
    const bool ok = DecodeGuarded(st, bytes, unused, true);
    jpeg_destroy_decompress(&st.cinfo);
    return ok;
}

bool Decode(const QByteArray& bytes, RgbImage& out)
{
    // out is cleared first and filled from img only on success, so a failure leaves it null.
    out = RgbImage();
    if (bytes.size() < 4)
        return false;
    DecodeState st{};
    InitErrors(st.err);
    st.cinfo.err = &st.err.pub;
    RgbImage img;
    const bool ok = DecodeGuarded(st, bytes, img, false);
    jpeg_destroy_decompress(&st.cinfo);
    if (ok)
        out = std::move(img);
    return ok;
}

QByteArray Encode(const RgbImage& image, int quality)
{
    // The byte count must match exactly: a 2 by 2 image needs 12 bytes, and 11 or 13 give an empty
    // result.
    if (image.IsNull() || image.width > kMaxSide || image.height > kMaxSide
        || image.pixels.size() != size_t(image.width) * size_t(image.height) * 3)
        return QByteArray();
    EncodeState st{};
    InitErrors(st.err);
    st.cinfo.err = &st.err.pub;
    // Quality is clamped to 1..100: 0 becomes 1, 150 becomes 100.
    const bool ok = EncodeGuarded(st, image, quality < 1 ? 1 : (quality > 100 ? 100 : quality));
    jpeg_destroy_compress(&st.cinfo);
    QByteArray result;
    if (ok && st.buffer)
        result = QByteArray(reinterpret_cast<const char*>(st.buffer), qsizetype(st.size));
    free(st.buffer);
    return result;
}

QByteArray ReencodeJpeg(const QByteArray& bytes, int quality)
{
    RgbImage img;
    if (!Decode(bytes, img))
        return QByteArray();
    return Encode(img, quality);
}

}
