#pragma once
// The one reading of a stored value as text, number, yes/no or bytes, for the data sets' fields
// and the queries' fields alike. Null gives "", 0, 0.0, false, empty bytes.
#include <QByteArray>
#include <QString>
#include <QVariant>

// Invalid or null; any number type, a Boolean included; a number type other than double and float.
bool VariantIsNull(const QVariant& v);
bool VariantIsNumber(const QVariant& v);
bool VariantIsIntegral(const QVariant& v);
// The text form of a value as fields give it: "" for null, "True"/"False", dates in the
// program's date format, numbers with '.'.
QString VariantText(const QVariant& v);
// Texts are read as numbers (',' taken for '.'); a text that is no number gives 0.
qint64 VariantInteger(const QVariant& v);
double VariantFloat(const QVariant& v);
// A number other than 0, or the text "true" in any case.
bool VariantBoolean(const QVariant& v);
// Bytes as they are; any other value as the UTF-8 of its text.
QByteArray VariantBytes(const QVariant& v);
