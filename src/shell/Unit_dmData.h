#pragma once
// The data module: the catalogue connection and its client data sets, the two settings files
// held in memory, the search sources and the proxy. One instance, dmData, for the whole run.
#include "shell/AppVersion.h"
#include "ops/CatalogueOperations.h"
#include "platform/core/ClientDataSet.h"
#include "platform/core/MemIniFile.h"
#include "shell/ProgramParams.h"
#include "engine/SearchSetup.h"
#include "platform/core/SqlConnection.h"
#include "shell/CatalogueData.h"
#include "shell/SettingsHost.h"
#include "shell/UpdateHost.h"

#include <QObject>
#include <array>
#include <functional>
#include <memory>

class TdmData : public QObject, public UpdateHost, public SettingsHost
{
    Q_OBJECT
public:
    explicit TdmData(QObject* owner = nullptr);
    ~TdmData() override;

    // With rowsLater the catalogue's rows are read while the caller goes on (the main window is
    // built meanwhile): FinishOpen takes them and says what a failed open says.
    void DataModuleCreate(bool rowsLater = false);
    void FinishOpen();
    void DataModuleDestroy() {}

    bool OpenDatabase(const QString& path);
    // Says so when the open catalogue could be opened for reading only.
    void ReportReadOnly();
    void ReopenDataSets();
    int GetLastInsertId(const QString& table);
    // Start-up step and manual check: finishes what an earlier run left (uninstall entry and
    // update history after an installation, a downloaded data update) and starts the check.
    void CheckForUpdates(bool manual);
    // Unpacks upd/update1.zip into the program folder once it verifies.
    void InstallDataUpdate();

    // The engine's view of the proxy settings.
    SEngineProxy EngineProxy() const override;
    void SetProxy(bool use, const QString& host, int port) override;
    ProgramParams* ParamsFile() override { return m_iniParams.get(); }
    // What the windows read of the data module, handed to them by the composition.
    SCatalogueData WindowData();
    // The catalogue's writes over the connection and data sets below; lives as long as they do.
    CatalogueOperations& Operations() { return *m_ops; }
    // Writes data/params.ini; a failure is shown and gives false.
    bool SaveParams() override;
    // The update units' view of the data module.
    ProgramParams& Params() override { return *m_iniParams; }
    QString ProgramDir() const override { return m_strAppDir; }
    QString ProgramVersion() const override { return m_strAppVersion; }

private:
    // The four in the order they are opened.
    std::array<ClientDataSet*, 4> DataSets() const { return {m_cdsBooks, m_cdsHBooks, m_cdsReaders, m_cdsWishList}; }
    bool OpenDataSets();
    // Waits for the reads DataModuleCreate began and drops them.
    void CancelOpens();
    // Says a failed open with its cause (m_openError).
    void ReportOpen(bool opened);
    bool m_openPending = false;
    QString m_openError; // why the last open failed

signals:
    // The stages of ReopenDataSets, in the order they come; the window showing the data sets
    // follows them (the data module knows no window).
    void reopenStarting();  // the grids' layout is saved
    void booksReopened();   // the book grid's columns are built again
    void historyReopened(); // the history grid's columns
    void readersReopened(); // the reader grid's columns
    void allReopened();     // layout restored, groups collapsed, actions enabled

public:

    SqlConnection m_conShelfora;
    // Each table's provider and table data set are folded into its client data set.
    ClientDataSet* m_cdsBooks = nullptr;
    ClientDataSet* m_cdsHBooks = nullptr;
    ClientDataSet* m_cdsReaders = nullptr;
    ClientDataSet* m_cdsWishList = nullptr;
    SqlQuery m_qTablesFields;

    std::unique_ptr<ProgramParams> m_iniParams;
    std::unique_ptr<MemIniFile> m_iniSetupBookWebSearch;
    SWebSourceSearchSetup m_WebSearchSetup;
    QString m_strAppDir;
    QString m_strDbFile;
    QString m_strAppName;
    int m_iBuild = 0;
    int m_iDataUpdateNum = 0;
    QString m_strAppVersion;
    bool m_bUseProxy = false;
    QString m_strProxyHost;
    int m_iProxyPort = 0;

private:
    void LoadSearchSources();
    // An import's answer: the data sets show the imported books (made before any view follows).
    void BooksImported(const SRowsChange& change);
    CatalogueOperations* m_ops = nullptr;
};

extern TdmData* dmData;


// The schema version the program works with; a catalogue file below it is upgraded first.
constexpr int kCurrentDatabaseVersion = 3;
// Schema version of a catalogue file: 0 when it has none. Opening errors reach the caller.
int GetDatabaseVersion(const QString& path);
// Brings a catalogue file to kCurrentDatabaseVersion in one transaction: 0 done, 1 failed
// (message shown).
int UpgradeDatabase(const QString& path);
// Installs the program files waiting in new_distr: false = nothing to do or done, true = failed.
bool InstallNewDistribution();
