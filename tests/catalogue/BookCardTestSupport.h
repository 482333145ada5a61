#pragma once
// The real windows of the catalogue over a catalogue copied into the test's program folder,
// and small helpers that drive the card editor's widgets as a user would.
#include "platform/core/ClientDataSet.h"
#include "platform/ui/Dialogs.h"
#include "platform/core/SqlConnection.h"
#include "TestEnv.h"
#include "shell/Unit_dmData.h"
#include "catalogue/Unit_frmAddNewBook.h"
#include "shell/Unit_frmInfo.h"
#include "catalogue/Unit_frmMain.h"
#include "shell/Unit_frmMsgDlg.h"
#include "platform/ui/VerticalGrid.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <gtest/gtest.h>

namespace BookCardTest {

inline QString CataloguePath()
{
    return TestEnv::Home() + "main.sflr";
}

// Runs statements on the working catalogue before the program opens it.
inline void ExecOnFile(const QString& sql)
{
    SqlConnection con;
    con.Open(CataloguePath(), true);
    con.ExecSQL(sql);
}

// One value read straight from the file (null gives an invalid variant).
inline QVariant FileValue(const QString& sql)
{
    SqlConnection con;
    con.Open(CataloguePath(), true);
    SqlQuery q(&con);
    q.SetSQL(sql);
    q.Open();
    q.First();
    return q.Eof() ? QVariant() : q.Fields(0).AsVariant();
}

inline int FileCount(const QString& table)
{
    return FileValue("SELECT count(*) FROM " + table).toInt();
}

// A program with its main window and card editor, as the start-up makes them.
struct CardApp
{
    // Answers every box of the start-up so that nothing waits for a user.
    Dialogs::ScriptedAnswers quiet;

    explicit CardApp(bool demo, const QString& sqlBeforeOpen = QString())
    {
        // A fresh program folder: no layout left by an earlier test of the same process.
        for (const char* f : {"data/f_main.ini", "data/f_main.ini2", "data/f_addnewbook.ini"})
            QFile::remove(TestEnv::Home() + f);
        TestEnv::CopyDistToHome();
        if (demo) {
            QFile::remove(CataloguePath());
            QFile::copy(TestEnv::Home() + "backup/demo.sflr", CataloguePath());
            QFile(CataloguePath()).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        }
        if (!sqlBeforeOpen.isEmpty())
            ExecOnFile(sqlBeforeOpen);
        dmData = new TdmData;
        dmData->DataModuleCreate();
        frmMain = new TfrmMain;
        frmMain->SetCatalogueOperations(&dmData->Operations());
        frmMain->FormCreate();
        frmMain->QuestionBox();
        frmMain->InfoWindow();
        frmMain->BookCard();
    }
    ~CardApp()
    {
        delete frmMain;
        frmMain = nullptr;
        delete dmData;
        dmData = nullptr;
    }
    TfrmAddNewBook* card() const { return frmMain->BookCard(); }
};

inline VerticalGridRow* Row(const QString& field)
{
    auto* g = frmMain->BookCard()->findChild<VerticalGrid*>("m_cxVerticalGrid_RowEditor");
    return g ? g->RowByName("m_cxVerticalGrid_RowEditor" + field) : nullptr;
}

inline QString RowText(const QString& field)
{
    VerticalGridRow* r = Row(field);
    return r ? r->Value().toString() : QStringLiteral("<no row>");
}

inline void Click(QWidget* root, const char* name)
{
    auto* b = root->findChild<QPushButton*>(name);
    ASSERT_NE(b, nullptr) << name;
    b->click();
}

inline void TypeKeys(QWidget* w, const QString& text)
{
    for (const QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(w, &release);
    }
}

// Replaces the text of a row's editor the way typing does.
inline void TypeIntoRow(const QString& field, const QString& text)
{
    VerticalGridRow* r = Row(field);
    ASSERT_NE(r, nullptr) << field.toStdString();
    QWidget* e = r->Editor();
    if (auto* te = qobject_cast<QTextEdit*>(e)) {
        te->setPlainText(text);
        return;
    }
    QLineEdit* le = qobject_cast<QLineEdit*>(e);
    if (!le)
        le = e->findChild<QLineEdit*>();
    ASSERT_NE(le, nullptr) << field.toStdString();
    le->selectAll();
    if (text.isEmpty()) {
        QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
        QApplication::sendEvent(le, &del);
    } else {
        TypeKeys(le, text);
    }
}

inline int LastModalResult()
{
    for (auto it = Dialogs::Recorded().rbegin(); it != Dialogs::Recorded().rend(); ++it)
        if (it->kind == Dialogs::Kind::Modal)
            return it->result;
    return -1;
}

inline QStringList Messages()
{
    QStringList out;
    for (const auto& r : Dialogs::Recorded())
        if (r.kind == Dialogs::Kind::Message)
            out << r.text;
    return out;
}

} // namespace BookCardTest
