#pragma once
// The program folder of a test with the shipped files, the data module and the main window.
#include "platform/ui/Dialogs.h"
#include "platform/ui/GridTableView.h"
#include "platform/core/Shell.h"
#include "TestEnv.h"
#include "shell/Unit_dmData.h"
#include "catalogue/Unit_frmMain.h"

#include <QFile>
#include <ostream>
#include <gtest/gtest.h>
#include <memory>

inline void PrintTo(const QString& s, std::ostream* os) { *os << s.toStdString(); }

class MainWindowFixture : public ::testing::Test
{
protected:
    // demo: the demonstration catalogue becomes main.sflr.
    void Start(bool demo)
    {
        TestEnv::CopyDistToHome();
        // Tests of one process share the folder: start without a stored layout.
        QFile::remove(TestEnv::Home() + "data/f_main.ini");
        QFile::remove(TestEnv::Home() + "data/f_main.ini2");
        if (demo) {
            QFile::remove(TestEnv::Home() + "main.sflr");
            ASSERT_TRUE(QFile::copy(TestEnv::Home() + "backup/demo.sflr", TestEnv::Home() + "main.sflr"));
        }
        dmData = new TdmData;
        dmData->DataModuleCreate();
        CreateWindow();
    }
    void CreateWindow()
    {
        frmMain = new TfrmMain;
        frmMain->SetCatalogueOperations(&dmData->Operations());
        frmMain->FormCreate();
    }
    void DestroyWindow()
    {
        delete frmMain;
        frmMain = nullptr;
    }
    // Closes the window and the data module, then opens both again on the same folder.
    void Restart()
    {
        DestroyWindow();
        delete dmData;
        dmData = new TdmData;
        dmData->DataModuleCreate();
        CreateWindow();
    }
    void TearDown() override
    {
        DestroyWindow();
        delete dmData;
        dmData = nullptr;
    }
    static QStringList ColumnOrder(GridTableView* v)
    {
        QStringList out;
        for (GridColumn* c : v->ColumnsInPositionOrder())
            out << c->DataField();
        return out;
    }
    static void Exec(const QString& sql) { dmData->m_conShelfora.ExecSQL(sql); }

    Dialogs::ScriptedAnswers answers;
    Shell::Recorder shell;
};
