#pragma once
// One row per field type code: everything the program does differently by a field's kind.
// A new kind of user attribute is its code in MBookField.h, its row here, its help line in
// dist/attr_types.ini (keyed by the caption) and, if its editor is new, that editor.
#include "ops/MBookField.h"
#include "platform/core/FieldKinds.h"

#include <QString>
#include <vector>

struct SBookFieldKind
{
    EBookFieldType code;
    // In the kind list of a user's attribute and the key of its help in attr_types.ini; empty
    // for the kinds only the shipped fields have.
    QString caption;
    QString sqlType;
    FieldKinds::Editor gridEditor;
    FieldKinds::Editor cardEditor;
    // The grid editor read-only (the card number).
    bool readOnly;
    // The values for sorting and filtering where a column has no editor to say it.
    FieldKinds::Value value;
    // Among the fields the book search looks in.
    bool searchable;
};

// Every kind, by code.
const std::vector<SBookFieldKind>& BookFieldKinds();
// The row of a code; unknown codes are shown and edited as texts.
const SBookFieldKind& BookFieldKind(int code);
