// The table of field kinds walked row by row: a user kind missing its caption, its help, its
// column type, the main window's editor items or its value kind fails here, not in a user's hands.
#include "CatalogueFixture.h"
#include "catalogue/AttrKinds.h"
#include "ops/BookFieldKinds.h"
#include "platform/ui/EditRepositoryItem.h"

#include <QFile>
#include <QMap>
#include <QSet>

namespace {

// The help lines of the shipped attr_types.ini by their key.
QMap<QString, QString> HelpLines()
{
    QMap<QString, QString> help;
    QFile f(QStringLiteral(SHELFORA_SOURCE_DIR "/dist/attr_types.ini"));
    if (!f.open(QIODevice::ReadOnly))
        return help;
    for (QString line : QString::fromUtf8(f.readAll()).split('\n')) {
        line.remove('\r');
        const qsizetype eq = line.indexOf('=');
        if (eq > 0 && !line.startsWith('['))
            help.insert(line.left(eq), line.mid(eq + 1));
    }
    return help;
}

class FieldKindTable : public MainWindowFixture
{
protected:
    void SetUp() override { Start(true); }
    const LookupHost& Lookup() const { return *frmMain; }
    const CatalogueHost& Card() const { return *frmMain; }
};

TEST_F(FieldKindTable, EveryUserKindHasEveryPiece)
{
    const QMap<QString, QString> help = HelpLines();
    ASSERT_FALSE(help.isEmpty());
    int userKinds = 0;
    for (const SBookFieldKind& k : BookFieldKinds()) {
        if (k.caption.isEmpty())
            continue;
        SCOPED_TRACE(k.caption.toStdString());
        ++userKinds;
        EXPECT_FALSE(k.sqlType.isEmpty());
        EXPECT_FALSE(help.value(k.caption).trimmed().isEmpty()) << "no help line in attr_types.ini";
        EXPECT_EQ(AttrKindCaption(k.code), k.caption);

        EditRepositoryItem* grid = Lookup().GridItemForType(k.code);
        ASSERT_NE(grid, nullptr);
        EXPECT_EQ(grid->EditKind(), k.gridEditor);
        MBookField field;
        field.field_name = QStringLiteral("user_field_x");
        field.field_type = k.code;
        EditRepositoryItem* card = Card().CardItemForField(&field);
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(card->EditKind(), k.cardEditor);
        EXPECT_EQ(grid->ReadOnly, k.readOnly);
        // Sorting and filtering read the same values where a column has its editor and where not.
        EXPECT_EQ(FieldKinds::EditorRow(k.cardEditor).value, k.value);
    }
    EXPECT_EQ(userKinds, int(AttrKinds().size()));
    EXPECT_GT(userKinds, 0);
}

TEST_F(FieldKindTable, OneRowPerCodeAndUnknownCodesAreTexts)
{
    QSet<int> codes;
    for (const SBookFieldKind& k : BookFieldKinds()) {
        EXPECT_FALSE(codes.contains(k.code)) << k.code;
        codes.insert(k.code);
        EXPECT_EQ(BookFieldKind(k.code).code, k.code);
    }
    for (int code = bftAutoKey; code <= bftLink; ++code)
        EXPECT_TRUE(codes.contains(code)) << code;

    const SBookFieldKind& unknown = BookFieldKind(99);
    EXPECT_TRUE(unknown.caption.isEmpty());
    EXPECT_FALSE(unknown.searchable);
    EXPECT_EQ(Lookup().GridItemForType(99), Lookup().GridItemForType(bftText));
}

} // namespace
