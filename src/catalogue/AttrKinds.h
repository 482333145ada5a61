#pragma once
// The kinds of a user's own book attribute, shared by the dialogs that add, list and remove them.
#include <QString>
#include <vector>

// One kind of attribute: its caption in the kind list, its field_type code and its column type.
struct SAttrKind
{
    QString caption;
    int code;
    QString sqlType;
};
// The eight kinds in list order (codes 2, 3, 4, 5, 6, 7, 9, 10).
const std::vector<SAttrKind>& AttrKinds();
// The caption of a kind code; empty for codes that are no kind.
QString AttrKindCaption(int code);
