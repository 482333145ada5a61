#pragma once
#include <exception>
// The record card editor: one book (or, in the reader card, one reader) edited on a vertical
// grid whose row i edits the field of column i of the main window's view. Saving writes the
// record and its history row together.
#include "lookup/LookupHost.h"
#include "ops/MBookField.h"
#include "platform/core/MContainers.h"

#include <QDialog>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <functional>

class CatalogueHost;
class CatalogueOperations;
class TfrmInfo;
class ClientDataSet;
class EditRepositoryItem;
class GridStyle;
class GridTableView;
class LayoutStore;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class VerticalGrid;
class VerticalGridRow;

// What the card needs of a lookup result window: its result grid (same columns, same order as
// the book view) with the focused found book, and its mode (1 = the result makes a new book,
// 2 = it refills the current book of the catalogue).
struct SearchResultSource
{
    GridTableView* m_cxGrid_ResultTableView1 = nullptr;
    int m_iFormMode = rfmNewBook;
};

// What a card opening does: add a new record or edit the current one.
enum ECardMode : std::uint8_t { cmAdd = 0, cmEdit = 1 };

// Who opens the card; each sets its own caption and navigator.
enum class ECardCaller {
    EditBook,       // the main window's edit action
    ManualNewBook,  // the main window's manual new card (started by the add-book wizard)
    AddBookResult,  // the add-book lookup result window
    EditBookResult, // the batch lookup result window: the navigator without its buttons
    WishToBooks,    // the wish list's move to the books
    EditReader,     // the main window's edit-reader action (the reader card)
    NewReader,      // the main window's new-reader action (the reader card)
};

// What an opening fills the card with; each caller sets the part that is its own.
struct SCardOpening
{
    bool single = false;            // EditBook: no navigation and no move after saving
    SearchResultSource result;      // AddBookResult, EditBookResult: the found book
    QString wizardName, wizardIsbn; // ManualNewBook: the title and ISBN typed in the add-book wizard
    qint64 wishId = -1;             // WishToBooks: the wish the saved card takes from the list
};

class TfrmAddNewBook : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmAddNewBook(QWidget* owner = nullptr);
    // Given at creation: the catalogue's writes.
    void SetCatalogueOperations(CatalogueOperations* ops) { m_ops = ops; }
    // Given at creation, before FormCreate: the window whose view and fields the card edits.
    void SetHost(CatalogueHost* host) { m_host = host; }
    // Given at creation: the information pages window (made when first asked).
    void SetInfoWindow(std::function<TfrmInfo*()> info) { m_infoWindow = std::move(info); }
    ~TfrmAddNewBook() override;

    // The one call that readies the card for an opening: the caption, the mode, the navigator
    // panel, the rows and their values (the current record, a found book, a new record, a wish).
    void PrepareCard(ECardCaller caller, const SCardOpening& with = {});
    ECardMode EditMode() const { return ECardMode(m_EditMode); }
    // The row the user is in (the list editor offers that field's values).
    VerticalGridRow* FocusedRow() const;

    // --- Filling the rows ---
    void BuildRows();
    void LoadCurrentRecord();
    void FillFromSearchResult(const SearchResultSource& w);
    // A new empty card with the title and ISBN typed in the add-book wizard (an empty title
    // gives "Название книги #<id>").
    void PrepareManualCard(const QString& wizardName = QString(), const QString& wizardIsbn = QString());
    void FillFromWish();
    void RestoreSavedValues();

    // --- Saving ---
    // Writes the changed rows and the history row; false when nothing changed.
    bool SaveCard();

    GridStyle* GetRowHeaderStyle(const QString& fieldName) const;
    void SetContentFontSize(int size);

    // The row that edits a field (the row rule), nullptr when the field has no row.
    VerticalGridRow* RowOfField(const QString& fieldName) const;
    // The field of a row (by its Tag), nullptr when none.
    const MBookField* FieldOfRow(const VerticalGridRow* row) const;

    // --- Event handlers ---
    virtual void FormCreate();
    void FormShow();
    void FormActivate();
    void FormClose();
    void FormDestroy() {}
    virtual void m_cxButton_OkClick();
    void m_cxButton_GoFirstClick();
    void m_cxButton_GoPriorClick();
    void m_cxButton_GoNextClick();
    void m_cxButton_GoLastClick();
    void m_cxVerticalGrid_RowEditorMouseUp(VerticalGridRow* row, Qt::MouseButton button);
    void m_cxButton_SelectAllAttributsForSaveClick();
    void cxButton_InfoAboutSaveClick();
    GridStyle* m_cxVerticalGrid_RowEditorStylesGetContentStyle(VerticalGridRow* row);
    void m_cxVerticalGrid_RowEditorDblClick(VerticalGridRow* row);
    // The wheel rule (the wheel never changes a value by accident) is the vertical grid's own;
    // nothing else is needed when an in-place editor starts.
    void m_cxVerticalGrid_RowEditorInitEdit(VerticalGridRow* row, QWidget* editor);

    // --- Members ---
    const MVector<MBookField*>* m_Fields = nullptr;
    ClientDataSet* m_cdsData = nullptr;
    ClientDataSet* m_cdsHistory = nullptr; // none: no history row is written
    // Remembered values of marked rows for the next new card, by field name (a removed or added
    // attribute moves the rows' Tags, not the names).
    MMap<QString, QVariant*> m_SavedValues;

    LayoutStore* cxPropertiesStore1 = nullptr;

public:
    void done(int r) override;

protected:
    // Overridden by the reader card: books require a title and a place, readers nothing; the
    // first record enables the caller's actions.
    virtual bool CheckRequiredFields();
    // Every date row takes the date its box shows; false (named, its row focused) for one that
    // holds no whole date.
    bool TakeShownDates();
    // The window's place and size and the row header width, kept in a file of the data folder.
    void RestoreCardLayout(const QString& fileName);
    // The next free id of the card's table.
    int NewBookId() const;
    // The values of a new record; the reader card has its own.
    virtual void FillNewRecord(const SCardOpening& with);

    // While a wish is moved to the books: its id; the saved card and the wish's removal are one write.
    qint64 m_iMoveWishId = -1;

    std::uint8_t m_EditMode = cmAdd; // set by PrepareCard

    // Widgets: found by their object names from outside.
    VerticalGrid* m_cxVerticalGrid_RowEditor = nullptr;
    QWidget* m_Panel_InfoAboutSaveAttribut = nullptr;
    QLabel* m_Label_InfoAboutSave = nullptr;
    QPushButton* cxButton_InfoAboutSave = nullptr;
    QPushButton* m_cxButton_SelectAllAttributsForSave = nullptr;
    QWidget* m_Panel_Navigator = nullptr;
    QLineEdit* m_cxTextEdit_EditComment = nullptr;
    QWidget* m_Panel_NavigatorButtons = nullptr;
    QPushButton* m_cxButton_GoFirst = nullptr;
    QPushButton* m_cxButton_GoPrior = nullptr;
    QPushButton* m_cxButton_GoNext = nullptr;
    QPushButton* m_cxButton_GoLast = nullptr;
    QCheckBox* m_cxCheckBox_GoToNextAfterSave = nullptr;
    QPushButton* m_cxButton_Ok = nullptr;
    QPushButton* cxButton_Cancel = nullptr;

    void showEvent(QShowEvent* e) override;
    bool event(QEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    // Row i := value; an invalid index is skipped.
    void SetRowValue(int index, const QVariant& v);
    QVariant RowValue(int index) const;
    // The id chosen for the card being added (-2: the file gives it).
    int m_iNewId = -2;
    // Moves the focused row of the view; the card follows.
    void Navigate(int kind);
    EditRepositoryItem* EditorItemFor(const MBookField* f) const;
    // Minimum sizes of the comment box and the grid, so that no part of the card is squeezed away.
    void KeepRowsUsable();

protected:
    // The grid the card shows and navigates (the reader card's is the readers view).
    GridTableView* m_GridView = nullptr;
    CatalogueHost* m_host = nullptr;

private:
    // Widgets: other windows ask through the methods above, tests find them by object name.
    GridStyle* cxStyle_RequiredField = nullptr;
    GridStyle* cxStyle_ReadOnly = nullptr;
    GridStyle* cxStyle_Headers = nullptr;
    GridStyle* cxStyle_SaveHeader = nullptr;
    GridStyle* cxStyle_ComboBox = nullptr;
    GridStyle* cxStyle_Content = nullptr;
    CatalogueOperations* m_ops = nullptr;
    std::function<TfrmInfo*()> m_infoWindow;
};
