#pragma once
// The kinds of a user's own book attribute, shared by the dialogs that add, list and remove them;
// read from the rows of ops/BookFieldKinds.h that have a caption.
#include <QString>
#include <vector>

// One kind of attribute: its caption in the kind list, its field_type code and its column type.
struct SAttrKind
{
    QString caption;
    int code;
    QString sqlType;
};
// In list order: by code.
const std::vector<SAttrKind>& AttrKinds();
// The caption of a kind code; empty for codes that are no kind.
QString AttrKindCaption(int code);
