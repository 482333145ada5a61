// Arbitrary bytes through the RTF reader of the help pages and the licence: parse, plain text,
// HTML and the code-page decoder must never crash, hang or trip a sanitizer.
#include "platform/ui/RtfReader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 256 * 1024)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    (void)RtfReader::IsRtf(bytes);
    const RtfReader::Document doc = RtfReader::Parse(bytes);
    (void)doc.PlainText();
    (void)doc.ToHtml();
    const int codePage = size > 1 ? (data[0] | (data[1] << 8)) : 1251;
    (void)RtfReader::DecodeCodePage(bytes, codePage);
    return 0;
}
