#pragma once
// What the catalogue dialogs (card editors, attributes, lending, import, export) ask of the main
// window: its views and field lists, its font size, styles and editor items, the refresh of its
// actions and a few commands. Handed to each dialog at creation; no dialog includes the main window.
#include "catalogue/PageTag.h"
#include "ops/MBookField.h"
#include "platform/core/MContainers.h"
#include "platform/ui/GridExport.h"
#include "shell/CatalogueData.h"

#include <QString>
#include <functional>

class EditRepositoryItem;
class GridStyle;
class GridTableView;
class QWidget;

class CatalogueHost
{
public:
    virtual ~CatalogueHost() = default;

    // The connection, data sets and folder the dialogs read.
    virtual SCatalogueData Data() const = 0;

    // --- Views and their field lists (Tag of a column = position in the list) ---
    virtual GridTableView* BookView() const = 0;
    virtual GridTableView* ReaderView() const = 0;
    virtual const MVector<MBookField*>& BookFields() const = 0;
    virtual const MVector<MBookField*>& ReaderFields() const = 0;

    // --- Looks ---
    virtual int AppFontSize() const = 0;
    // The book grid's content style; the storage place of a lent book, struck out.
    virtual GridStyle* BooksContentStyle() const = 0;
    virtual GridStyle* LentStorageStyle() const = 0;
    // The card editor's item for a field, and the cover editor's picture menu.
    virtual EditRepositoryItem* CardItemForField(const MBookField* f) const = 0;
    virtual void CoverEditorButtonClick(QWidget* editor) = 0;

    // --- Commands ---
    // Runs a change that makes the book and history columns anew; the user's filters stay.
    virtual void ChangeBookColumns(const std::function<void()>& change) = 0;
    // Writes the grid of a page (the export dialog writes the books and the history) in a format;
    // returns the file's name. A page or format that names none is refused before a file is made.
    virtual QString ExportGrid(EPageTag page, const QString& fileName, GridExport::Format format, bool saveAll,
                               int* cutCells = nullptr) = 0;
    // The new reader card.
    virtual void RunAddNewReader() = 0;

protected:
    CatalogueHost() = default;
    CatalogueHost(const CatalogueHost&) = default;
    CatalogueHost& operator=(const CatalogueHost&) = default;
};
