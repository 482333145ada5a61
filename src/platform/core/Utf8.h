#pragma once
// UTF-8 into UTF-16 for the characters catalogue texts are made of (ASCII, Cyrillic and the other
// two- and three-byte forms) at a few instructions a character, where Qt's decoder takes several
// times that outside ASCII; everything else is left to Qt, which gives the same result for these
// forms too.
#include <QtGlobal>

namespace Utf8 {

// len bytes into p (room for len units) when every character is one of the common forms: ASCII,
// two bytes, or three bytes outside the leads that need a range check (E0, ED) or may hold
// U+FEFF..U+FFFF (EF). The number of units, or -1 (p partly written) for anything else, which
// Qt's decoder then reads whole.
inline qsizetype DecodeCommon(const char* text, qsizetype len, char16_t* p)
{
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    qsizetype i = 0, n = 0;
    while (i < len) {
        const unsigned c = s[i];
        if (c < 0x80) {
            p[n++] = char16_t(c);
            ++i;
        } else if (c >= 0xC2 && c <= 0xDF && i + 1 < len && (s[i + 1] & 0xC0) == 0x80) {
            p[n++] = char16_t(((c & 0x1F) << 6) | (s[i + 1] & 0x3F));
            i += 2;
        } else if (((c >= 0xE1 && c <= 0xEC) || c == 0xEE) && i + 2 < len && (s[i + 1] & 0xC0) == 0x80
                   && (s[i + 2] & 0xC0) == 0x80) {
            p[n++] = char16_t(((c & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F));
            i += 3;
        } else {
            return -1;
        }
    }
    return n;
}

}
