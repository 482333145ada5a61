#pragma once
// The plain kinds a grid or card knows of a column, and what follows from each editor kind.
// They know nothing of books: the book field kinds (ops/BookFieldKinds.h) name them.

namespace FieldKinds {

// A column's values for sorting, filtering and caching.
enum class Value { Text, Integer, Float, Boolean, DateTime, Bytes };

// The editor a grid cell or a card row uses for a column.
enum class Editor { Memo, SpinInteger, SpinFloat, Picture, CheckBox, ComboList, ComboReadOnly, DateTime, HyperLink };

// How an exported cell is written: Text as shown, Plain the whole text with its line breaks.
enum class Export { Text, Plain, Integer, Float, Boolean, Picture };

// What an editor kind brings to the columns that use it.
struct SEditorRow
{
    Editor editor;
    Value value;
    Export exportRule;
    bool groupsByText; // a text value groups by its raw text, not by what the cell shows
};

// A new editor kind is its enumerator above, its row here and its code in EditRepositoryItem.
inline constexpr SEditorRow kEditorRows[] = {
    {Editor::Memo, Value::Text, Export::Plain, true},
    {Editor::SpinInteger, Value::Integer, Export::Integer, true},
    {Editor::SpinFloat, Value::Float, Export::Float, false},
    {Editor::Picture, Value::Bytes, Export::Picture, false},
    {Editor::CheckBox, Value::Boolean, Export::Boolean, false},
    {Editor::ComboList, Value::Text, Export::Plain, true},
    {Editor::ComboReadOnly, Value::Text, Export::Plain, true},
    {Editor::DateTime, Value::DateTime, Export::Text, true},
    {Editor::HyperLink, Value::Text, Export::Plain, true},
};

constexpr bool RowsInEditorOrder()
{
    int i = 0;
    for (const SEditorRow& r : kEditorRows)
        if (int(r.editor) != i++)
            return false;
    return true;
}
static_assert(RowsInEditorOrder(), "one row per editor kind, in the order of the enumerators");

constexpr const SEditorRow& EditorRow(Editor e)
{
    return kEditorRows[int(e)];
}

// Export of a column without an editor, by its values.
constexpr Export ExportOfValue(Value v)
{
    switch (v) {
    case Value::Integer: return Export::Integer;
    case Value::Float: return Export::Float;
    case Value::Boolean: return Export::Boolean;
    case Value::Bytes: return Export::Picture;
    default: return Export::Text;
    }
}

} // namespace FieldKinds
