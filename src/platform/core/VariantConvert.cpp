/*
 * Converts stored QVariant values to text, integers, doubles, Booleans and bytes. Each converter
 * answers null first, then reads native number types directly, and otherwise parses VariantText
 * with ',' taken as '.'.
 */
#include "platform/core/VariantConvert.h"

#include "platform/core/DateText.h"

bool VariantIsNull(const QVariant& v)
{
    return !v.isValid() || v.isNull();
}

bool VariantIsNumber(const QVariant& v)
{
    switch (v.metaType().id()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

bool VariantIsIntegral(const QVariant& v)
{
    // Bool counts as integral here, so true gives 1 in VariantInteger.
    return VariantIsNumber(v) && v.metaType().id() != QMetaType::Double && v.metaType().id() != QMetaType::Float;
}

QString VariantText(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return QString();
    switch (v.metaType().id()) {
    case QMetaType::QString:
        return v.toString();
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QDateTime:
        return DateText::FormatDateTime(v.toDateTime());
    case QMetaType::QDate:
        return DateText::FormatDate(v.toDate());
    case QMetaType::Double:
    case QMetaType::Float:
        // 15 significant digits: 0.1 gives "0.1", not "0.1000000000000000055"; 'g' switches large
        // values to exponent form, 1e20 giving "1e+20".
        return QString::number(v.toDouble(), 'g', 15);
    case QMetaType::QByteArray:
        return QString::fromUtf8(v.toByteArray());
    default:
        return v.toString();
    }
}

qint64 VariantInteger(const QVariant& v)
{
    if (VariantIsNull(v))
        return 0;
    if (VariantIsIntegral(v))
        return v.toLongLong();
    // Doubles are cut toward zero: 2.9 gives 2, -2.9 gives -2.
    if (VariantIsNumber(v))
        return qint64(v.toDouble());
    const QString t = VariantText(v).trimmed();
    bool ok = false;
    const qint64 n = t.toLongLong(&ok);
    if (ok)
        return n;
    // A text such as "3,7" fails the integer parse, reads as 3.7 here and gives 3.
    const double d = QString(t).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    return ok ? qint64(d) : 0;
}

double VariantFloat(const QVariant& v)
{
    if (VariantIsNull(v))
        return 0;
    if (VariantIsNumber(v))
        return v.toDouble();
    return VariantText(v).trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
}

bool VariantBoolean(const QVariant& v)
{
    if (VariantIsNull(v))
        return false;
    if (VariantIsNumber(v))
        return v.toDouble() != 0;
    const QString t = VariantText(v).trimmed();
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    // Any other text counts only as a nonzero number: "2" is true, while "yes" fails to parse,
    // gives 0 and is false.
    return t.toDouble() != 0;
}

QByteArray VariantBytes(const QVariant& v)
{
    if (VariantIsNull(v))
        return QByteArray();
    if (v.metaType().id() == QMetaType::QByteArray)
        return v.toByteArray();
    return VariantText(v).toUtf8();
}
