// Arbitrary bytes through the import's decoding, line splitting, separator guess and field
// splitting, with the rules that must hold for any input.
#include "platform/core/DelimitedText.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString text = DelimitedText::Decode(bytes);
    // Read in small pieces, the bytes decode as a whole.
    {
        QByteArray copy = bytes;
        QBuffer buf(&copy);
        buf.open(QIODevice::ReadOnly);
        QString pieces;
        if (!DelimitedText::ReadDecoded(buf, pieces, nullptr, 5) || pieces != text)
            std::abort();
    }
    const QStringList lines = DelimitedText::SplitLines(text);
    for (const QString& l : lines)
        if (l.contains('\r') || l.contains('\n'))
            std::abort();
    if (lines.isEmpty())
        return 0;
    const QChar guessed = DelimitedText::DetectSeparator(lines.first());
    if (guessed != '\t' && DelimitedText::IsPlainChar(guessed))
        std::abort();
    for (const QChar sep : {guessed, QChar(';'), QChar('\t'), QChar('"')}) {
        for (const QString& l : lines) {
            const QStringList f = DelimitedText::SplitFields(l, sep);
            if (l.isEmpty() != f.isEmpty())
                std::abort();
            // Without quotes the fields are exactly the pieces between the separators.
            if (!l.contains('"') && f.join(sep) != l)
                std::abort();
            if (f.size() > l.size() + 1)
                std::abort();
        }
    }
    return 0;
}
