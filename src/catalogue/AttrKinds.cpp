#include "catalogue/AttrKinds.h"

#include "ops/MBookField.h"

const std::vector<SAttrKind>& AttrKinds()
{
    // Text and link columns are TEXT so that SQLite keeps what is typed ("007" stays "007").
    static const std::vector<SAttrKind> kinds = {
        {QStringLiteral("Текст"), bftText, QStringLiteral("TEXT")},
        {QStringLiteral("Целое число"), bftInteger, QStringLiteral("INTEGER")},
        {QStringLiteral("Дробное число"), bftDecimal, QStringLiteral("FLOAT")},
        {QStringLiteral("Картинка"), bftPicture, QStringLiteral("IMAGE")},
        {QStringLiteral("Логический (Да/Нет)"), bftYesNo, QStringLiteral("BOOL")},
        {QStringLiteral("Список"), bftList, QStringLiteral("CHAR")},
        {QStringLiteral("Дата/Время"), bftDateTime, QStringLiteral("DATETIME")},
        {QStringLiteral("Ссылка"), bftLink, QStringLiteral("TEXT")},
    };
    return kinds;
}

QString AttrKindCaption(int code)
{
    for (const SAttrKind& k : AttrKinds())
        if (k.code == code)
            return k.caption;
    return QString();
}
