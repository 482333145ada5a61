#pragma once
// What the benchmarks share: the peak memory, the report line, the program folder copy and the
// catalogue of typical books they measure on.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>

#include <sqlite3.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace BenchSupport {

inline double PeakRssMb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024.0;
}

inline void Report(const char* what, double ms, double baseMs, const char* baseWhat)
{
    std::printf("%-34s %9.1f ms   baseline %-28s %8.1f ms   ratio %6.1f\n", what, ms, baseWhat, baseMs,
                baseMs > 0 ? ms / baseMs : 0.0);
}

// A figure with a goal: its ratio to the baseline and whether the goal is met, on one line.
inline void Goal(const char* what, double value, const char* unit, double base, const char* baseWhat, double goal)
{
    const double ratio = base > 0 ? value / base : 0.0;
    std::printf("%-40s %8.1f %s  baseline %-30s %8.1f %s  ratio %5.2f  goal <= %.1f  %s\n", what, value, unit,
                baseWhat, base, unit, ratio, goal, base > 0 && ratio <= goal ? "met" : "NOT MET");
}

// Whether the figure and its baseline found the same answer, with what each found.
inline bool SameAnswer(long long measured, long long baseline, const char* what)
{
    std::printf("  same answer: %s (%lld %s, baseline %lld)\n", measured == baseline ? "yes" : "NO", measured, what,
                baseline);
    return measured == baseline;
}

// The position of the median of an odd number of figures.
inline size_t MedianAt(const std::vector<double>& v)
{
    std::vector<double> sorted = v;
    std::sort(sorted.begin(), sorted.end());
    return size_t(std::find(v.begin(), v.end(), sorted[sorted.size() / 2]) - v.begin());
}

// The plain read of a table: every row stepped, every value's text or bytes taken. Returns the
// time; rows gets the rows stepped.
inline double StepAllRows(const QString& path, const char* sql = "SELECT * FROM books", long long* rows = nullptr)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    const int cols = sqlite3_column_count(st);
    QElapsedTimer t;
    t.start();
    long long n = 0;
    qint64 touched = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        ++n;
        for (int c = 0; c < cols; ++c)
            switch (sqlite3_column_type(st, c)) {
            case SQLITE_INTEGER: touched += sqlite3_column_int64(st, c); break;
            case SQLITE_FLOAT: touched += qint64(sqlite3_column_double(st, c)); break;
            case SQLITE_TEXT: touched += sqlite3_column_text(st, c) != nullptr; touched += sqlite3_column_bytes(st, c); break;
            case SQLITE_BLOB: touched += sqlite3_column_blob(st, c) != nullptr; touched += sqlite3_column_bytes(st, c); break;
            default: break;
            }
    }
    const double ms = t.nsecsElapsed() / 1e6;
    sqlite3_finalize(st);
    sqlite3_close(db);
    if (rows)
        *rows = n;
    return touched < 0 ? -ms : ms;
}

// The program folder without the executable.
inline bool CopyDir(const QString& from, const QString& to)
{
    QDir src(from);
    if (!src.exists())
        return false;
    QDir().mkpath(to);
    for (const QFileInfo& fi : src.entryInfoList(QDir::NoDotAndDotDot | QDir::AllEntries)) {
        const QString target = to + "/" + fi.fileName();
        if (fi.isDir()) {
            if (!CopyDir(fi.filePath(), target))
                return false;
        } else if (fi.fileName() != QLatin1String("shelfora")) {
            QFile::remove(target);
            if (!QFile::copy(fi.filePath(), target))
                return false;
        }
    }
    return true;
}

// Typical field sizes of a catalogue: short titles and names, a few hundred characters of annotation.
inline void FillCatalogue(const QString& path, int books)
{
    sqlite3* db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO books (name, author, annotation, tags, place_storage, place_storage2, publisher, "
                       "series, language, isbn, pages, format, pereplet, price, year, auth_collection) "
                       "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                       -1, &st, nullptr);
    static const char* const words[] = {"Мир", "Война", "Тень", "Дом", "Река", "Город", "Ночь", "Сад", "Путь", "Море",
                                        "Огонь", "Лес", "Время", "Звезда", "Ветер", "Сон"};
    static const char* const publishers[] = {"Эксмо", "АСТ", "Азбука", "Питер", "Наука"};
    unsigned seed = 12345;
    auto rnd = [&seed] { seed = seed * 1103515245u + 12345u; return (seed >> 8) & 0xffffff; };
    QString annotation;
    for (int i = 0; i < 30; ++i)
        annotation += QStringLiteral("Слово%1 ").arg(i);
    const QByteArray ann = annotation.toUtf8();
    for (int i = 0; i < books; ++i) {
        const QByteArray name = QStringLiteral("%1 и %2, книга %3")
                                    .arg(words[rnd() % 16], words[rnd() % 16])
                                    .arg(i)
                                    .toUtf8();
        const QByteArray author = QStringLiteral("Автор%1 Имя%2").arg(rnd() % 3000).arg(rnd() % 50).toUtf8();
        const QByteArray isbn = QStringLiteral("978-5-%1-%2").arg(rnd() % 1000, 3, 10, QChar('0')).arg(i).toUtf8();
        int k = 1;
        sqlite3_bind_text(st, k++, name.constData(), name.size(), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, k++, author.constData(), author.size(), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, k++, ann.constData(), ann.size(), SQLITE_STATIC);
        sqlite3_bind_text(st, k++, "Художественная литература", -1, SQLITE_STATIC);
        sqlite3_bind_text(st, k++, "Шкаф 1, полка 2", -1, SQLITE_STATIC);
        sqlite3_bind_text(st, k++, "", -1, SQLITE_STATIC);
        sqlite3_bind_text(st, k++, publishers[rnd() % 5], -1, SQLITE_STATIC);
        sqlite3_bind_text(st, k++, "Классика", -1, SQLITE_STATIC);
        sqlite3_bind_text(st, k++, "Русский", -1, SQLITE_STATIC);
        sqlite3_bind_text(st, k++, isbn.constData(), isbn.size(), SQLITE_TRANSIENT);
        sqlite3_bind_int(st, k++, 100 + int(rnd() % 900));
        sqlite3_bind_text(st, k++, "84x108/32", -1, SQLITE_STATIC);
        sqlite3_bind_text(st, k++, "Твердый", -1, SQLITE_STATIC);
        sqlite3_bind_double(st, k++, 100.0 + rnd() % 1000);
        sqlite3_bind_int(st, k++, 1900 + int(rnd() % 125));
        sqlite3_bind_text(st, k++, "False", -1, SQLITE_STATIC);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// Copies the built program folder (SHELFORA_DIST, else ../dist beside the benchmark) into home
// and points the program and its runtime folder there; false, with a message, when it is missing.
inline bool UseProgramFolderCopy(const QString& home)
{
    QString dist = qEnvironmentVariable("SHELFORA_DIST");
    if (dist.isEmpty())
        dist = QCoreApplication::applicationDirPath() + "/../dist";
    if (!CopyDir(dist, home)) {
        std::fprintf(stderr, "no program folder at %s (build the dist files first)\n", qPrintable(dist));
        return false;
    }
    qputenv("SHELFORA_HOME", (home + "/").toUtf8());
    qputenv("XDG_RUNTIME_DIR", home.toUtf8());
    return true;
}

}
