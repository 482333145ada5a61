#pragma once
// A host for the lookup windows without the main window: a book and a history view whose
// columns show a given field list, the editor items by field type, a settings action, and a
// card editor that is only an outcome (accepted or not, with values). It counts the commands.
#include "platform/ui/EditRepositoryItem.h"
#include "platform/ui/GridTableView.h"
#include "lookup/LookupHost.h"
#include "platform/core/MContainers.h"

#include <QAction>
#include <QMap>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class FakeLookupHost : public LookupHost
{
public:
    struct Field
    {
        const char* name;
        const char* caption;
        int type;
    };

    FakeLookupHost() : m_window(std::make_unique<QWidget>())
    {
        m_books = new GridTableView(QStringLiteral("m_cxGrid_BookDBTableView1"), m_window.get());
        m_history = new GridTableView(QStringLiteral("m_cxGrid_BookHistoryDBTableView1"), m_window.get());
        m_items = new EditRepository(QStringLiteral("cxEditRepository1"), m_window.get());
        using K = EditRepositoryItem::Kind;
        for (K k : {K::Memo, K::SpinInteger, K::SpinFloat, K::Picture, K::CheckBox, K::DateTime})
            m_itemOfKind[int(k)] = m_items->CreateItem(k, QStringLiteral("item%1").arg(int(k)));
        m_setup = new QAction(QStringLiteral("Настройка поиска"), m_window.get());
        m_setup->setObjectName(QStringLiteral("a_Action_ShowDlg_SetupBookWebSearch"));
    }

    // The book view's columns, one per field in this order (Tag = position in the list).
    void SetFields(const std::vector<Field>& fields)
    {
        m_books->ClearColumns();
        m_fields.Clear();
        for (const Field& d : fields) {
            auto* f = new MBookField;
            f->field_name = QString::fromLatin1(d.name);
            f->field_caption = QString::fromUtf8(d.caption);
            f->field_type = d.type;
            f->order_num = int(m_fields.size());
            m_fields.push_back(f);
            GridColumn* c = m_books->CreateColumn(QStringLiteral("m_cxGrid_BookDBTableView1") + f->field_name);
            c->SetTag(f->order_num);
            c->SetCaption(f->field_caption);
            c->SetDataField(f->field_name);
            c->SetWidth(90);
        }
    }

    SCatalogueData Data() const override { return data; }
    GridTableView* BookView() const override { return m_books; }
    GridTableView* HistoryView() const override { return m_history; }
    const MBookField* BookFieldOfTag(int tag) const override
    {
        return tag >= 0 && tag < int(m_fields.size()) ? m_fields[size_t(tag)] : nullptr;
    }
    int GetBookColumnIndex(const QString& fieldName) const override
    {
        // The main window's rule: the field's Tag, then the column with that Tag.
        for (int tag = 0; tag < int(m_fields.size()); ++tag) {
            if (m_fields[size_t(tag)]->field_name != fieldName)
                continue;
            for (GridColumn* c : m_books->ColumnsInPositionOrder())
                if (c->Tag() == tag)
                    return c->Index();
            return -1;
        }
        return -1;
    }
    bool GetBookColumnCaption(const QString& fieldName, QString& caption) const override
    {
        const int c = GetBookColumnIndex(fieldName);
        if (c < 0)
            return false;
        caption = m_books->ColumnAtPosition(c)->Caption();
        return true;
    }
    EditRepositoryItem* GridItemForType(int fieldType) const override
    {
        using K = EditRepositoryItem::Kind;
        switch (fieldType) {
        case bftInteger: return m_itemOfKind.value(int(K::SpinInteger));
        case bftDecimal: return m_itemOfKind.value(int(K::SpinFloat));
        case bftPicture: return m_itemOfKind.value(int(K::Picture));
        case bftYesNo: return m_itemOfKind.value(int(K::CheckBox));
        case bftDate:
        case bftDateTime: return m_itemOfKind.value(int(K::DateTime));
        default: return m_itemOfKind.value(int(K::Memo));
        }
    }
    void ApplyBookGridStyles(GridTableView*) const override { ++styled; }

    QAction* SetupBookWebSearchAction() const override { return m_setup; }
    void RunSetupBookWebSearch() override { m_setup->trigger(); }
    void RunAddBook(EAddBookWay way) override
    {
        ranAddBook.push_back(way);
        if (onRunAddBook)
            onRunAddBook(way);
    }
    void StartPriceComparison(const QString& query, int searchType) override
    {
        comparisons.push_back({query, searchType});
    }
    void SetFindForBuyText(const QString& text) override { findForBuyText = text; }

    bool OpenFoundBookCard(GridTableView* results, EResultFormMode mode) override
    {
        openedCards.push_back({results, mode});
        return cardAccepted;
    }
    bool ShowEditBookCard(int bookId, bool single) override
    {
        editedCards.push_back({bookId, single});
        return cardAccepted;
    }
    void ForgetCardResult() override { cardAccepted = false; }
    bool CardAccepted() const override { return cardAccepted; }
    QVariant CardValue(const QString& fieldName) const override { return cardValues.value(fieldName); }

    TfrmAddBookMaster* AddBookWizard() override { return wizard ? wizard() : nullptr; }
    TfrmEditBookSearchResult* EditBookResultWindow() override { return editResult ? editResult() : nullptr; }
    TfrmAutoSearchBooksInWeb_ByName2* BatchStepWindow() override { return batchStep ? batchStep() : nullptr; }

    // What the windows read of the data module (the test's own, or none).
    SCatalogueData data;
    // The card's outcome as the next opening leaves it, and what the commands were asked.
    bool cardAccepted = false;
    QMap<QString, QVariant> cardValues;
    std::function<void(EAddBookWay)> onRunAddBook;
    // The other lookup windows the test has made (none by default).
    std::function<TfrmAddBookMaster*()> wizard;
    std::function<TfrmEditBookSearchResult*()> editResult;
    std::function<TfrmAutoSearchBooksInWeb_ByName2*()> batchStep;
    std::vector<EAddBookWay> ranAddBook;
    std::vector<std::pair<QString, int>> comparisons;
    QString findForBuyText;
    std::vector<std::pair<GridTableView*, EResultFormMode>> openedCards;
    std::vector<std::pair<int, bool>> editedCards;
    mutable int styled = 0;

private:
    std::unique_ptr<QWidget> m_window;
    GridTableView* m_books = nullptr;
    GridTableView* m_history = nullptr;
    EditRepository* m_items = nullptr;
    QMap<int, EditRepositoryItem*> m_itemOfKind;
    QAction* m_setup = nullptr;
    MVector<MBookField*> m_fields;
};
