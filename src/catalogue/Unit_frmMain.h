#pragma once
// The main window.
#include <QMainWindow>

class TfrmMain : public QMainWindow
{
    Q_OBJECT
public:
    explicit TfrmMain(QWidget* owner = nullptr);
    ~TfrmMain() override;

    void FormCreate();

    // Steps the data module runs when it reopens the catalogue.
    void SaveGridLayout();
    void RestoreGridLayout();
    void RebuildBookColumns();
    void RebuildHistoryColumns();
    void RebuildReaderColumns();
    void CollapseAllGroups();
    void PopupMenu_GridBookPopup(QObject* sender);
    void PopupMenu_GridHistoryPopup(QObject* sender);
    void PopupMenu_GridReadersPopup(QObject* sender);
};

extern TfrmMain* frmMain;
