#pragma once
// Shared set-up of the lookup window tests: a data module, a host (no main window) whose book
// view has the columns of a small field list, the result windows and the wizard, the fixture store.
#include "../engine/FixtureStore.h"
#include "Named.h"

#include "platform/ui/Dialogs.h"
#include "FakeLookupHost.h"
#include "TestEnv.h"
#include "platform/ui/GridTableView.h"
#include "platform/ui/LookAndFeel.h"
#include "platform/core/Thread.h"
#include "shell/Unit_dmData.h"
#include "lookup/Unit_frmAddBookMaster.h"
#include "lookup/Unit_frmAddBookSearchResult.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFont>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QProgressBar>
#include <QPushButton>
#include <gtest/gtest.h>

namespace wf {

inline QString U(const char* s) { return QString::fromUtf8(s); }

using FieldDef = FakeLookupHost::Field;

// The book view's fields in column order (Tag = position in the field list).
inline const std::vector<FieldDef>& Fields()
{
    static const std::vector<FieldDef> f = {
        {"id", "ID (№ Карточки)", bftAutoKey},   {"cover", "Обложка", bftPicture},
        {"name", "Название", bftText},            {"author", "Автор", bftText},
        {"isbn", "ISBN", bftText},                {"publisher", "Издательство", bftText},
        {"pages", "Страниц", bftInteger},         {"price", "Цена", bftDecimal},
        {"year", "Год издания", bftInteger},      {"place_storage", "Место хранения", bftList},
        {"url_description", "Ссылка", bftLink},
    };
    return f;
}

// The host of the windows of the running test, and the windows it hands out.
inline FakeLookupHost* host = nullptr;
inline TfrmAddBookMaster* frmAddBookMaster = nullptr;
inline TfrmAddBookSearchResult* frmAddBookSearchResult = nullptr;
inline TfrmEditBookSearchResult* frmEditBookSearchResult = nullptr;

// Waits (pumping events) until the result window's polling loop has run and ended.
inline bool WaitSearchDone(TfrmAddBookSearchResult* w, int maxMs = 30000)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < maxMs) {
        QApplication::processEvents();
        if (!w->Searching() && Named<QPushButton>(w, "m_cxButton_Prev")->isEnabled() && !w->m_Timer_ShowForm->isActive())
            return true;
        Thread::Sleep(5);
    }
    return false;
}

inline QString ValueText(TfrmAddBookSearchResult* w, int row, const char* field)
{
    GridTableView* v = Named<GridTableView>(w, "m_cxGrid_ResultTableView1");
    GridColumn* c = v->ColumnByName(QStringLiteral("m_cxGrid_ResultTableView1") + QString::fromLatin1(field));
    return c ? v->Value(row, c).toString() : QString();
}

inline QByteArray ValueBytes(TfrmAddBookSearchResult* w, int row, const char* field)
{
    GridTableView* v = Named<GridTableView>(w, "m_cxGrid_ResultTableView1");
    GridColumn* c = v->ColumnByName(QStringLiteral("m_cxGrid_ResultTableView1") + QString::fromLatin1(field));
    return c ? v->Value(row, c).toByteArray() : QByteArray();
}

// The program's two looks as its skin actions set them (the light one is the desktop's style with
// the standard palette, the dark one the "Black" skin) and an application font size, for one
// scope; both are put back when it ends.
class LookAndFont
{
public:
    LookAndFont(bool dark, int pointSize) : m_font(QApplication::font()), m_look(QStringLiteral("testLook"))
    {
        if (dark) {
            m_look.SetNativeStyle(false);
            m_look.SetSkinName(QStringLiteral("Black"));
        } else {
            m_look.SetKind(LookAndFeel::Kind::Standard);
            m_look.SetNativeStyle(true);
        }
        m_look.Apply();
        QFont f = m_font;
        f.setPointSize(pointSize);
        QApplication::setFont(f);
    }
    ~LookAndFont()
    {
        QApplication::setFont(m_font);
        LookAndFeel light;
        light.SetKind(LookAndFeel::Kind::Standard);
        light.SetNativeStyle(true);
        light.Apply();
    }
    LookAndFont(const LookAndFont&) = delete;
    LookAndFont& operator=(const LookAndFont&) = delete;

private:
    QFont m_font;
    LookAndFeel m_look;
};

// Keeps a grab for a person to look at when SHELFORA_SCREENSHOT_DIR names a folder.
inline void KeepScreenshot(const QImage& shot, const QString& name)
{
    const QByteArray dir = qgetenv("SHELFORA_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        EXPECT_TRUE(shot.save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + name + QStringLiteral(".png")))
            << name.toStdString();
    }
}

inline bool Recorded(const QString& text)
{
    for (const auto& r : Dialogs::Recorded())
        if (r.text == text)
            return true;
    return false;
}

class WindowsTest : public ::testing::Test
{
protected:
    std::unique_ptr<fixture::Store> store;

    void SetUp() override
    {
        dmData = new TdmData;
        dmData->m_strAppDir = TestEnv::Home();
        host = new FakeLookupHost;
        host->data = dmData->WindowData();
        host->SetFields(Fields());
        host->wizard = [] { return frmAddBookMaster; };
        host->editResult = [] { return frmEditBookSearchResult; };
        frmAddBookMaster = new TfrmAddBookMaster;
        frmAddBookMaster->SetHost(host);
        frmAddBookSearchResult = NewAddResultWindow();
        frmEditBookSearchResult = NewEditResultWindow();
        Dialogs::ClearRecorded();
    }
    void TearDown() override
    {
        delete frmEditBookSearchResult;
        delete frmAddBookSearchResult;
        delete frmAddBookMaster;
        frmEditBookSearchResult = nullptr;
        frmAddBookSearchResult = nullptr;
        frmAddBookMaster = nullptr;
        delete host;
        host = nullptr;
        delete dmData;
        dmData = nullptr;
    }

    template <class W>
    static W* NewResultWindow()
    {
        auto* w = new W;
        w->SetHost(host);
        w->SetCatalogueOperations(&dmData->Operations());
        return w;
    }
    static TfrmAddBookSearchResult* NewAddResultWindow() { return NewResultWindow<TfrmAddBookSearchResult>(); }
    static TfrmEditBookSearchResult* NewEditResultWindow() { return NewResultWindow<TfrmEditBookSearchResult>(); }

    // A store with `hits` books reported, `ids` on its first page, for one query.
    void MakeStore(const QString& query, int hits, const std::vector<int>& ids, int latencyMs = 0, int maxResults = 3)
    {
        store = std::make_unique<fixture::Store>(latencyMs);
        for (int id : ids)
            store->AddBook(id, id % 2 == 0);
        store->AddSearch(query, hits, 36, {ids});
        fixture::SetSources(dmData->m_WebSearchSetup, {{store->Key(), 1}}, maxResults);
    }
};

} // namespace wf
