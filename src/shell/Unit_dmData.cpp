/*
 * Owns the catalogue connection, its four data sets and the field-list query, and at
 * DataModuleCreate reads params.ini, the search-source INI and the proxy setting, which fills what
 * WindowData hands out. Opening either reads the rows at once or starts them in the background, to
 * be finished and reported by FinishOpen. Any failure is kept as a readable cause in m_openError.
 * Catalogue operations call back into ReopenDataSets on column changes and into BooksImported on
 * imports. The free functions serve start-up: reading and parsing the desktop proxy, and
 * installing a new_distr folder, which migrates INI files and upgrades the catalogue to database
 * version 3.
 */
#include "shell/Unit_dmData.h"

#include "platform/core/AppPaths.h"
#include "platform/core/Clock.h"
#include "platform/ui/Dialogs.h"
#include "platform/core/Errors.h"
#include "platform/core/SqlBackup.h"
#include "engine/MParserDll.h"
#include "platform/core/SystemProxy.h"
#include "platform/core/SystemSettings.h"
#include "shell/Unit_helper.h"
#include "shell/Unit_thAppUpdate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <climits>
#include <exception>
#include <new>

// Handed out by UpdateHost::Current, so it is null before WinMain creates the module and after the
// shut-down deletes it.
TdmData* dmData = nullptr;

UpdateHost* UpdateHost::Current()
{
    return dmData;
}

namespace {

// The data set is owned by owner and deleted with it. It is bound to the table over con but not
// opened here.
ClientDataSet* MakeDataSet(QObject* owner, const char* name, SqlConnection* con, const char* table)
{
    auto* ds = new ClientDataSet(owner);
    ds->setObjectName(QString::fromLatin1(name));
    ds->SetConnection(con);
    ds->SetTableName(QString::fromLatin1(table));
    return ds;
}

// The cause of a failed open as the user reads it.
QString ErrorText(const std::exception& e)
{
    // Checked from the most specific: a platform error gives its own message, running out of
    // memory a fixed text, anything else what() read as UTF-8.
    if (const auto* pe = dynamic_cast<const EPlatformError*>(&e))
        return pe->Message();
    if (dynamic_cast<const std::bad_alloc*>(&e))
        return QStringLiteral("Недостаточно памяти");
    return QString::fromUtf8(e.what());
}

// Reads a small number file such as data/upd1.ver; false when it is missing or holds no integer.
bool ReadNumberFile(const QString& path, int& value)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    bool ok = false;
    // DecodeText drops a byte-order mark, which an editor may have put there.
    const int v = MemIniFile::DecodeText(f.readAll()).trimmed().toInt(&ok);
    // value is left untouched on failure, so the caller's preset stays; DataModuleCreate presets
    // 0.
    if (ok)
        value = v;
    return ok;
}

}

TdmData::TdmData(QObject* owner) : QObject(owner)
{
    setObjectName("dmData");
    // Only the shopping-result limit is fixed here; m_iMaxResults comes from the INI in
    // LoadSearchSources.
    m_WebSearchSetup.m_iMaxResultsForBuy = 15;
    m_cdsBooks = MakeDataSet(this, "m_cdsBooks", &m_conShelfora, "books");
    m_cdsHBooks = MakeDataSet(this, "m_cdsHBooks", &m_conShelfora, "h_books");
    // The two tables that grow with the collection: read side by side at start and after an import.
    m_cdsBooks->SetReadInParts(true);
    m_cdsHBooks->SetReadInParts(true);
    m_cdsReaders = MakeDataSet(this, "m_cdsReaders", &m_conShelfora, "readers");
    m_cdsWishList = MakeDataSet(this, "m_cdsWishList", &m_conShelfora, "wish_list");
    m_qTablesFields.SetConnection(&m_conShelfora);
    // All four sets read over m_conShelfora, which must outlive their reads; the operations object
    // gets the same sets, so that its signals below act on them.
    SCatalogueDataSets sets{m_cdsBooks, m_cdsHBooks, m_cdsReaders, m_cdsWishList, true};
    m_ops = new CatalogueOperations(m_conShelfora, sets, this);
    // A column added or removed changes every set's field list, so all four are opened again.
    connect(m_ops, &CatalogueOperations::columnsChanged, this, &TdmData::ReopenDataSets);
    connect(m_ops, &CatalogueOperations::booksChanged, this, &TdmData::BooksImported);
}

void TdmData::BooksImported(const SRowsChange& change)
{
    if (change.kind != SRowsChange::EKind::Imported || change.ids.empty())
        return;
    // The data sets hold the imported books already. A catalogue that was empty had no columns
    // to show: its grids are built anew; else both go to the last books.
    try {
        // Example: an empty catalogue importing 12 books ends with RecordCount 12, equal to the 12
        // ids, so the grids are rebuilt. A catalogue of 40 importing 12 has 52 and only moves to
        // the last rows.
        if (m_cdsBooks->RecordCount() == int(change.ids.size())) {
            ReopenDataSets();
        } else {
            m_cdsBooks->Last();
            m_cdsHBooks->Last();
        }
    } catch (const EPlatformError& e) {
        // The failure is shown here and goes no further up the signal.
        Dialogs::ShowException(e);
    }
}

TdmData::~TdmData()
{
    // A read still going uses the connection, which goes before the data sets.
    CancelOpens();
    // Update workers report to this host through UpdateHost::Current, so they are stopped while it
    // still exists.
    TThreadAppUpdate::StopAll();
    m_WebSearchSetup.m_vSources.Clear();
    m_iniSetupBookWebSearch.reset();
    m_iniParams.reset();
}

void TdmData::DataModuleCreate(bool rowsLater)
{
    m_strAppDir = AppPaths::ProgramDir();
    m_strAppName = QStringLiteral("Shelfora");

    // A missing or unreadable update number counts as "no data update installed yet" (0):
    // the settings, the sources and the catalogue must still load.
    m_iDataUpdateNum = 0;
    // m_strAppDir ends with a separator, hence relative names are appended directly.
    ReadNumberFile(m_strAppDir + "data/upd1.ver", m_iDataUpdateNum);

    m_iBuild = 3;
    // The build number 3 follows APP_VERSION after a dot.
    m_strAppVersion = QString::asprintf("%s %s.%d", qPrintable(m_strAppName), APP_VERSION, m_iBuild);

    // Both INI files are read into memory now; the later reads come from these objects.
    m_iniParams = std::make_unique<ProgramParams>(m_strAppDir + "params.ini");
    m_iniSetupBookWebSearch = std::make_unique<MemIniFile>(m_strAppDir + "SetupBookWebSearch.ini");

    // The desktop proxy is read even in manual mode; a failed read leaves it off, with no host and
    // port 80.
    bool sysUse = false;
    QString sysHost;
    int sysPort = 80;
    GetSystemProxy(sysUse, sysHost, sysPort);
    // Only the exact text "system" (also the default when the key is missing) takes the desktop
    // proxy; any other value, an empty one too, uses the three manual keys.
    if (m_iniParams->ReadText(ProgramParam::ProxyMode) == QLatin1String("system")) {
        m_bUseProxy = sysUse;
        m_strProxyHost = sysHost;
        m_iProxyPort = sysPort;
    } else {
        m_bUseProxy = m_iniParams->ReadBool(ProgramParam::ManualUseProxy);
        m_strProxyHost = m_iniParams->ReadText(ProgramParam::ManualProxyName);
        m_iProxyPort = m_iniParams->ReadInt(ProgramParam::ManualProxyPort);
    }

    // Every lookup engine made from now on uses this proxy.
    MParserDll::SetDefaultProxy(EngineProxy());

    LoadSearchSources();

    // Copies of the catalogue that a backup killed in the middle left in the backup folder.
    RemoveAbandonedCopies(m_strAppDir + "backup");

    m_strDbFile = m_strAppDir + "main.sflr";
    m_openPending = false;
    m_openError.clear();
    // A file that cannot be opened keeps its cause and is reported at once; the data sets are then
    // never started.
    try {
        m_conShelfora.Open(m_strDbFile, true);
    } catch (const std::exception& e) {
        m_openError = ErrorText(e);
        ReportOpen(false);
        return;
    }
    // Without rowsLater the rows are read here and the result reported. With it each set only
    // begins its read, and FinishOpen must later complete and report it.
    if (!rowsLater) {
        ReportOpen(OpenDataSets());
        return;
    }
    for (ClientDataSet* ds : DataSets())
        ds->BeginOpen();
    // FinishOpen acts only while this is set, so the start's open is reported once.
    m_openPending = true;
}

void TdmData::FinishOpen()
{
    if (!m_openPending)
        return;
    m_openPending = false;
    ReportOpen(OpenDataSets());
}

// A failed open names its cause on a second line when one is known; a successful one warns only
// when the connection is read-only.
void TdmData::ReportOpen(bool opened)
{
    if (!opened)
        Dialogs::MessageBox(nullptr, Dialogs::AppCaption(),
                            QStringLiteral("Не удалось подключиться к файлу Базы Данных!") +
                                (m_openError.isEmpty() ? QString() : QStringLiteral("\r\n") + m_openError),
                            Dialogs::Icon::Error);
    else
        ReportReadOnly();
}

void TdmData::ReportReadOnly()
{
    if (!m_conShelfora.ReadOnly())
        return;
    Dialogs::MessageBox(nullptr, Dialogs::AppCaption(),
                        QStringLiteral("Файл Базы Данных '") + m_strDbFile +
                            QStringLiteral("' доступен только для чтения: каталог можно только просматривать, изменения "
                                           "сохранить нельзя."),
                        Dialogs::Icon::Warning);
}

void TdmData::LoadSearchSources()
{
    // The list is rebuilt from nothing, so a second call replaces the sources instead of adding to
    // them.
    m_WebSearchSetup.m_vSources.Clear();
    const QString s = QStringLiteral("SetupBookWebSearch");
    // A garbage count (2147483647) must not stall the start or exhaust memory: a count above
    // the stored entries still gives empty sources, but never more than a sane number of them.
    // Entries the file holds are all read, however many there are.
    constexpr int kMaxUnbackedSources = 1000;
    const QString urlKey = QStringLiteral("book_search_source_url");
    int backed = 0;
    for (const QString& key : m_iniSetupBookWebSearch->ReadSection(s)) {
        // Only the URL prefix followed by a suffix counts, matched without regard to case; the
        // enabled keys begin with another word and are skipped.
        if (key.size() <= urlKey.size() || !key.startsWith(urlKey, Qt::CaseInsensitive))
            continue;
        bool ok = false;
        const int i = key.mid(urlKey.size()).toInt(&ok);
        // i < INT_MAX keeps i + 1 from overflowing. Example: stored url0 to url4 give backed 5.
        if (ok && i >= 0 && i < INT_MAX)
            backed = std::max(backed, i + 1);
    }
    // Example: a stored count of 2147483647 with five entries is cut to max(5, 1000) = 1000
    // sources, the last 995 empty; a count of 3 reads only the first 3; a negative count gives
    // none.
    const int n = qBound(0, m_iniSetupBookWebSearch->ReadInteger(s, "k_book_search_source_urls", 0),
                         std::max(backed, kMaxUnbackedSources));
    for (int i = 0; i < n; ++i) {
        auto* src = new SBookSourceUrl;
        // A missing entry gives an empty URL and enabled 0.
        src->m_sUrl = m_iniSetupBookWebSearch->ReadString(s, "book_search_source_url" + QString::number(i), QString());
        src->m_iEnabled = m_iniSetupBookWebSearch->ReadInteger(s, "book_enabled_search_source_url" + QString::number(i), 0);
        m_WebSearchSetup.m_vSources.push_back(src);
    }
    m_WebSearchSetup.m_iMaxResults =
        BoundedResultLimit(m_iniSetupBookWebSearch->ReadInteger(s, "max_book_search_result_items", 3));
}

// Switches the shared connection to another file and reads every set at once. Unlike
// DataModuleCreate it shows nothing: the cause stays in m_openError.
bool TdmData::OpenDatabase(const QString& path)
{
    // The connection is about to be another file's: a read begun on it goes first.
    CancelOpens();
    // A pending start-up read must not be finished and reported by FinishOpen against the new
    // file.
    m_openPending = false;
    m_openError.clear();
    try {
        m_conShelfora.Open(path, true);
    } catch (const std::exception& e) {
        m_openError = ErrorText(e);
        return false;
    }
    return OpenDataSets();
}

void TdmData::CancelOpens()
{
    for (ClientDataSet* ds : DataSets())
        ds->CancelOpen();
}

// In this order; the ones after a failure stay closed. Whatever the failure (memory too), it
// is the open's answer, with its cause: the start goes on without the catalogue.
bool TdmData::OpenDataSets()
{
    try {
        for (ClientDataSet* ds : DataSets())
            ds->Open();
        // A success clears the cause left by an earlier failed open.
        m_openError.clear();
        return true;
    } catch (const std::exception& e) {
        m_openError = ErrorText(e);
        // Sets after the failing one may still have a read begun; they are stopped, so nothing
        // keeps reading the connection.
        CancelOpens();
        return false;
    }
}

void TdmData::ReopenDataSets()
{
    // Each set is closed and opened in turn with a signal after it, so the grid of that set can
    // follow before the next one. An exception leaves the later sets closed and their signals
    // unsent.
    emit reopenStarting();
    m_cdsBooks->Close();
    m_cdsBooks->Open();
    emit booksReopened();
    m_cdsHBooks->Close();
    m_cdsHBooks->Open();
    emit historyReopened();
    m_cdsReaders->Close();
    m_cdsReaders->Open();
    emit readersReopened();
    m_cdsWishList->Close();
    m_cdsWishList->Open();
    emit allReopened();
}

// The shared field-list query is closed and reused, so a caller still reading fields through
// tablesFields loses that result. sqlite_sequence has a row only for an AUTOINCREMENT table that
// has had an insert; any other table gives -1.
int TdmData::GetLastInsertId(const QString& table)
{
    m_qTablesFields.Close();
    m_qTablesFields.SetSQL(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name=:name;"));
    m_qTablesFields.Bind("name", table);
    m_qTablesFields.Open();
    m_qTablesFields.First();
    if (m_qTablesFields.Eof())
        return -1;
    return int(m_qTablesFields.FieldByName("seq").AsInteger());
}

// False before DataModuleCreate has made the params object, or after showing a failed write.
bool TdmData::SaveParams()
{
    if (!m_iniParams)
        return false;
    try {
        m_iniParams->UpdateFile();
        return true;
    } catch (const EPlatformError& e) {
        Dialogs::ShowError(QStringLiteral("Не удалось сохранить настройки программы в файл params.ini!\n") + e.Message());
        return false;
    }
}

// Only stores the values EngineProxy reads; the engine default set in DataModuleCreate is not
// changed by this call.
void TdmData::SetProxy(bool use, const QString& host, int port)
{
    m_bUseProxy = use;
    m_strProxyHost = host;
    m_iProxyPort = port;
}

// The pointers and both lambdas refer to this module and hold only while it lives. Before
// DataModuleCreate params and searchSetupFile are null and programDir is empty.
SCatalogueData TdmData::WindowData()
{
    SCatalogueData d;
    d.connection = &m_conShelfora;
    d.books = m_cdsBooks;
    d.history = m_cdsHBooks;
    d.readers = m_cdsReaders;
    d.wishList = m_cdsWishList;
    d.tablesFields = &m_qTablesFields;
    d.searchSetup = &m_WebSearchSetup;
    d.searchSetupFile = m_iniSetupBookWebSearch.get();
    d.params = m_iniParams.get();
    d.programDir = m_strAppDir;
    d.reopenDataSets = [this] { ReopenDataSets(); };
    d.lastInsertId = [this](const QString& table) { return GetLastInsertId(table); };
    return d;
}

SEngineProxy TdmData::EngineProxy() const
{
    SEngineProxy p;
    p.m_bUseProxy = m_bUseProxy;
    p.m_strProxyHost = m_strProxyHost;
    p.m_iProxyPort = m_iProxyPort;
    return p;
}

// Trimmed and lower-cased first. Example: "HTTP=h:8080;https=h2:443" picks "h:8080", giving host h
// and port 8080; "[::1]:3128" gives ::1 and 3128; "proxy:abc" gives proxy and 80, the port not
// being a number.
void ParseProxyText(const QString& text, QString& host, int& port)
{
    QString t = text.trimmed().toLower();
    // Several protocols ("http=h:p;https=h2:p2"): the http entry, else the first one.
    if (t.contains(';') || t.contains('=')) {
        const QStringList parts = t.split(';', Qt::SkipEmptyParts);
        // Without an http entry the first part wins, so "https=h2:443" gives h2 and 443; text with
        // '=' but no ';' is a single part.
        QString chosen = parts.isEmpty() ? QString() : parts.first();
        for (const QString& p : parts)
            if (p.trimmed().startsWith(QLatin1String("http="))) {
                chosen = p;
                break;
            }
        const int eq = chosen.indexOf('=');
        t = (eq >= 0 ? chosen.mid(eq + 1) : chosen).trimmed();
    }
    t.remove(QStringLiteral("http://"));
    // An IPv6 address stands in brackets: "[::1]:3128".
    if (t.startsWith('[')) {
        const int close = t.indexOf(']');
        if (close > 0) {
            host = t.mid(1, close - 1);
            bool ok = false;
            // A missing or non-numeric port after the bracket gives 80: "[::1]" yields host ::1,
            // port 80.
            const int p = t.mid(close + 1).startsWith(':') ? t.mid(close + 2).toInt(&ok) : 0;
            port = ok ? p : 80;
            return;
        }
    }
    const int colon = t.indexOf(':');
    if (colon < 0) {
        // No port given: the whole text is the host.
        host = t;
        port = 80;
        return;
    }
    host = t.left(colon);
    bool ok = false;
    const int p = t.mid(colon + 1).toInt(&ok);
    port = ok ? p : 80;
}

// The outputs are reset first, so a failed query gives false with the proxy off, no host and port
// 80. A successful one with no server text takes the enabled flag but keeps that host and port.
bool GetSystemProxy(bool& enabled, QString& host, int& port)
{
    enabled = false;
    host.clear();
    port = 80;
    const SystemProxy::Info info = SystemProxy::Query();
    if (!info.ok)
        return false;
    enabled = info.enabled;
    if (!info.server.isEmpty())
        ParseProxyText(info.server, host, port);
    return true;
}

// Reads db_version over its own connection. No row, a non-numeric value or a platform error from
// the query gives 0, which InstallNewDistribution treats as needing the upgrade.
int GetDatabaseVersion(const QString& path)
{
    SqlConnection con;
    con.Open(path, true);
    try {
        SqlQuery q(&con);
        q.SetSQL(QStringLiteral("SELECT value FROM params WHERE name = 'db_version'"));
        q.Open();
        q.First();
        if (q.Eof())
            return 0;
        bool ok = false;
        const int v = q.FieldByName("value").AsString().trimmed().toInt(&ok);
        return ok ? v : 0;
    } catch (const EPlatformError&) {
        return 0;
    }
}

// Every step runs in one transaction committed only at the end; 0 on success, and a platform error
// shows a message and gives 1.
int UpgradeDatabase(const QString& path)
{
    try {
        SqlConnection con;
        con.Open(path, true);
        Transaction tr(con);
        SqlQuery q(&con);

        q.SetSQL(QStringLiteral("CREATE TABLE IF NOT EXISTS [params] (  [name] VARCHAR PRIMARY KEY,  [value] VARCHAR)"));
        q.ExecSQL();

        // INSERT OR REPLACE leaves one db_version row whatever was stored before.
        q.SetSQL(QStringLiteral("INSERT OR REPLACE INTO params (name, value) VALUES ('db_version', :db_version)"));
        q.ParamByName("db_version").SetAsString(QStringLiteral("3"));
        q.ExecSQL();

        // The old type number of url_description rows is rewritten to the new one, and only when
        // such a row exists.
        q.SetSQL(QStringLiteral("SELECT table_name FROM tables_fields WHERE field_name = :field_name AND field_type = :field_type"));
        q.ParamByName("field_name").SetAsString(QStringLiteral("url_description"));
        q.ParamByName("field_type").SetAsInteger(2);
        q.Open();
        const bool hasOldLink = q.RecordCount() > 0;
        q.Close();
        if (hasOldLink) {
            q.SetSQL(QStringLiteral("UPDATE tables_fields SET field_type = :field_type WHERE field_name = :field_name AND field_type = :field_type_old"));
            q.ParamByName("field_name").SetAsString(QStringLiteral("url_description"));
            q.ParamByName("field_type").SetAsInteger(10);
            q.ParamByName("field_type_old").SetAsInteger(2);
            q.ExecSQL();
        }

        // Text columns are TEXT, not MEMO: SQLite would give MEMO numeric affinity.
        q.SetSQL(QStringLiteral(
            "CREATE TABLE IF NOT EXISTS [wish_list] (  [id] INTEGER PRIMARY KEY AUTOINCREMENT,  [cover] IMAGE,  [name] TEXT,  "
            "[author] TEXT,  [content] TEXT,  [annotation] TEXT,  [tags] TEXT,  [place_storage] CHAR,  [place_storage2] CHAR,  "
            "[date_return] DATETIME,  [auth_collection] BOOL,  [publisher] TEXT,  [series] TEXT,  [language] TEXT,  [isbn] TEXT,  "
            "[pages] INTEGER,  [format] TEXT,  [circulation] INTEGER,  [pereplet] TEXT,  [price] FLOAT,  [year] INTEGER,  "
            "[my_comment] TEXT,  [url_description] TEXT)"));
        q.ExecSQL();

        q.SetSQL(QStringLiteral("INSERT INTO params (name, value) VALUES (:name, :value)"));
        q.ParamByName("name").SetAsString(QStringLiteral("last_user_field_id"));
        q.ParamByName("value").SetAsInteger(200);
        q.ExecSQL();

        // Each of the three book tables gets a currency column, its field-list row (order 185) and
        // a default currency on every row that has a price.
        for (const char* table : {"books", "h_books", "wish_list"}) {
            const QString t = QString::fromLatin1(table);
            con.ExecSQL("ALTER TABLE " + t + " ADD currency TEXT");
            con.ExecSQL("INSERT INTO tables_fields (table_name, field_name, field_caption, field_type, visible, order_num) VALUES ('" + t +
                        "', 'currency', 'Валюта', " + "7" + ", 1, 185);");
            con.ExecSQL("UPDATE " + t + " SET currency = 'руб' WHERE price is not null");
        }

        con.ExecSQL(QStringLiteral("UPDATE tables_fields SET field_caption = 'Цена' WHERE field_name = 'price'"));
        tr.Commit();
        return 0;
    } catch (const EPlatformError& e) {
        Dialogs::ShowMessage(QStringLiteral("Ошибка обновления БД! '") + e.Message());
        return 1;
    }
}

namespace {

// shellSource is what gets copied (a wildcard copies a folder's contents); source is only named in
// the message. False after the message.
bool CopyOrSay(const QString& source, const QString& shellSource, const QString& dest, const QString& prefix)
{
    if (ShellFileOperation(shellSource, dest, FO_COPY))
        return true;
    Dialogs::ShowMessage(prefix + source + "' в '" + dest + "'");
    return false;
}

// Writes back an INI object; a failure is reported like a failed copy.
bool UpdateOrSay(const MemIniFile& ini)
{
    try {
        QDir().mkpath(QFileInfo(ini.FileName()).path());
        ini.UpdateFile();
        return true;
    } catch (const EPlatformError& e) {
        Dialogs::ShowMessage(QStringLiteral("Ошибка обновления! Невозможно записать '") + ini.FileName() + "': " + e.Message());
        return false;
    }
}

// Makes room for a currency column right after price in one saved grid layout. Each position above
// price's moves up one and currency takes price + 1. Example: price 5 and author 7 give author 8
// and currency 6. A missing price entry counts as 100.
void MigrateLayoutSection(MemIniFile& ini, const QString& s)
{
    const int p = ini.ReadInteger(s, s + "price", 100);
    for (const QString& k : ini.ReadSection(s)) {
        const int v = ini.ReadInteger(s, k, 100);
        if (v > p)
            ini.WriteInteger(s, k, v + 1);
    }
    ini.WriteInteger(s, s + "currency", p + 1);
}

}

// True means the start must stop, and WinMain then throws. False when there is no new_distr
// folder, or the installation or update finished. Without a catalogue file the folder is a first
// installation and is copied whole; otherwise an existing installation is updated.
bool InstallNewDistribution()
{
    QString d = AppPaths::ProgramDir();
    // ProgramDir ends with a separator; it is dropped so the paths below can add "/name".
    d.chop(1);
    const QString nd = d + "/new_distr";
    if (!QFileInfo(nd).isDir())
        return false;

    const QString catalogue = d + "/main.sflr";
    if (!QFileInfo::exists(catalogue)) {
        if (!ShellFileOperation(nd + "/*", d, FO_COPY)) {
            Dialogs::ShowMessage("Ошибка установки! Невозможно скопировать '" + nd + "' в '" + d + "'");
            return true;
        }
        // The folder is removed after use, so the next start does not install it again.
        if (!ShellFileOperation(nd, QString(), FO_DELETE)) {
            Dialogs::ShowMessage("Ошибка установки! Невозможно удалить папку '" + nd + "'. Попробуйте удалить ее вручную.");
            return true;
        }
        return false;
    }

    const QString upd = QStringLiteral("Ошибка обновления! Невозможно скопировать '");
    if (!CopyOrSay(nd + "/readme.rtf", nd + "/readme.rtf", d, upd))
        return true;
    if (!CopyOrSay(nd + "/attr_types.ini", nd + "/attr_types.ini", d, upd))
        return true;
    // Without an info folder the update stops here with the copy message.
    if (!QFileInfo(nd + "/info").isDir()) {
        Dialogs::ShowMessage(upd + nd + "/info' в '" + d + "/info'");
        return true;
    }
    if (!CopyOrSay(nd + "/info", nd + "/info/*", d + "/info", upd))
        return true;

    {
        MemIniFile layout(d + "/data/f_main.ini2");
        const QString book = QStringLiteral("m_cxGrid_BookDBTableView1");
        // A currency entry marks a layout already migrated, so a repeated run does not shift the
        // columns twice.
        if (!layout.ValueExists(book, book + "currency")) {
            MigrateLayoutSection(layout, book);
            MigrateLayoutSection(layout, QStringLiteral("m_cxGrid_BookHistoryDBTableView1"));
            if (!UpdateOrSay(layout))
                return true;
        }
    }
    {
        const QString file = d + "/SetupBookWebSearch.ini";
        const QString s = QStringLiteral("SetupBookWebSearch");
        {
            // Each addition reads the file anew. This object is destroyed after its write, so the
            // next one sees the entry and the count it wrote. A present entry keeps a repeated
            // install from adding it again.
            MemIniFile src(file);
            if (!src.ValueExists(s, "book_search_source_url2")) {
                // The count is set outright to cover entries 0 to 2.
                src.WriteInteger(s, "k_book_search_source_urls", 3);
                src.WriteString(s, "book_search_source_url2", MParserDll::StoreKeyStoreZ());
                src.WriteInteger(s, "book_enabled_search_source_url2", 1);
                if (!UpdateOrSay(src))
                    return true;
            }
        }
        MemIniFile src(file);
        if (!src.ValueExists(s, "book_search_source_url3")) {
            // The count is now 4, covering entries 0 to 3.
            src.WriteInteger(s, "k_book_search_source_urls", 4);
            src.WriteString(s, "book_search_source_url3", MParserDll::StoreKeyYakaboo());
            src.WriteInteger(s, "book_enabled_search_source_url3", 1);
            if (!UpdateOrSay(src))
                return true;
        }
    }

    // The catalogue is copied to a time-stamped backup first; if that copy fails, the upgrade is
    // not tried.
    if (GetDatabaseVersion(catalogue) < 3) {
        const QString backup = d + "/backup/" + Clock::Now().toString(QStringLiteral("yyyy-MM-dd_hh-mm-ss")) + ".sflr";
        QDir().mkpath(d + "/backup");
        if (!ShellFileOperation(catalogue, backup, FO_COPY)) {
            Dialogs::ShowMessage(upd + catalogue + "' в '" + backup + "'");
            return true;
        }
        // UpgradeDatabase has already shown its error.
        if (UpgradeDatabase(catalogue) == 1)
            return true;
    }

    // The folder is removed only after every step succeeded; after an earlier failure it stays,
    // and the next start tries again.
    if (!ShellFileOperation(nd, QString(), FO_DELETE)) {
        Dialogs::ShowMessage("Ошибка обновления! Невозможно удалить папку '" + nd + "'. Попробуйте удалить ее вручную.");
        return true;
    }
    return false;
}
