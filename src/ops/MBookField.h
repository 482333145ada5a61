#pragma once
// One visible field of a data table as listed in tables_fields; its position in the owner's
// list is the Tag of the grid column that shows it.
#include <QString>

// Type codes of tables_fields.field_type. 0, 1 and 8 occur only among the shipped fields.
enum EBookFieldType {
    bftAutoKey = 0,
    bftString = 1,
    bftText = 2,
    bftInteger = 3,
    bftDecimal = 4,
    bftPicture = 5,
    bftYesNo = 6,
    bftList = 7,
    bftDate = 8,
    bftDateTime = 9,
    bftLink = 10,
};

struct MBookField
{
    QString field_name;
    QString field_caption;
    int field_type = bftText;
    int visible = 1;
    int order_num = 0;
};
