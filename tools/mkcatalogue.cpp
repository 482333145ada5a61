// Build tool: makes the shipped catalogues main.sflr and backup/demo.sflr from the SQL scripts,
// brings them to the current schema with the program's own upgrade, draws the demonstration
// covers and the advert pictures of the data folder.
#include "platform/ui/Dialogs.h"
#include "platform/core/Errors.h"
#include "platform/core/SqlConnection.h"
#include "shell/Unit_dmData.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <cstdio>

namespace {

// Throws EFileError if the file cannot be opened; the content is read as UTF-8.
QString ReadText(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw EFileError("cannot read " + path);
    return QString::fromUtf8(f.readAll());
}

// Encodes the picture in memory; covers use quality 85 and adverts 90.
QByteArray ToJpeg(const QImage& img, int quality)
{
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    if (!img.save(&buf, "JPEG", quality))
        throw EFileError("cannot encode a JPEG picture");
    return bytes;
}

// Draws a 240x360 gradient in one hue per index, stepping 37 degrees: index 10 gives 370 mod 360 =
// 10. The author is centred in the top box and the bold title below it, both word-wrapped.
QImage DrawCover(int index, const QString& title, const QString& author)
{
    QImage img(240, 360, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor base = QColor::fromHsv((index * 37) % 360, 140, 150);
    QLinearGradient g(0, 0, 0, 360);
    g.setColorAt(0, base.lighter(140));
    g.setColorAt(1, base.darker(160));
    p.fillRect(img.rect(), g);
    p.setPen(QPen(QColor(255, 255, 255, 180), 3));
    p.drawRect(12, 12, 216, 336);
    p.setPen(Qt::white);
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(15);
    p.setFont(f);
    p.drawText(QRect(24, 40, 192, 60), Qt::AlignCenter | Qt::TextWordWrap, author);
    f.setPixelSize(24);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRect(24, 120, 192, 170), Qt::AlignCenter | Qt::TextWordWrap, title);
    return img;
}

// index must be 0 to 3, one per entry in texts; main asks for exactly those.
QImage DrawAdvert(int index)
{
    static const char* texts[] = {
        "Добавляйте книги по ISBN: данные и обложка из интернет-магазинов",
        "Кому и до какого числа отдана книга — всегда под рукой",
        "Список желаний и сравнение цен в магазинах",
        "Резервные копии каталога в один щелчок",
    };
    QImage img(300, 90, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 300, 0);
    g.setColorAt(0, QColor(40, 90, 160));
    g.setColorAt(1, QColor(90, 150, 210));
    p.fillRect(img.rect(), g);
    p.setPen(Qt::white);
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(14);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRect(10, 6, 280, 78), Qt::AlignCenter | Qt::TextWordWrap, QString::fromUtf8(texts[index]));
    return img;
}

// Writes to path.tmp first, so a failed write never leaves a half-written target. The old file is
// removed before the rename because QFile::rename does not replace an existing file.
void WriteAtomically(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    const QString tmp = path + ".tmp";
    QFile f(tmp);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        throw EFileError("cannot write " + tmp);
    f.close();
    QFile::remove(path);
    if (!QFile::rename(tmp, path))
        throw EFileError("cannot rename " + tmp);
}

// Creates a catalogue at a temporary path, upgrades it, then moves it into place.
void MakeCatalogue(const QString& sqlDir, const QString& path, bool demo)
{
    const QString tmp = path + ".tmp";
    QDir().mkpath(QFileInfo(path).path());
    // A .tmp left over from a failed run is removed so the scripts start on an empty file.
    QFile::remove(tmp);
    {
        SqlConnection con;
        con.Open(tmp, false);
        Transaction tr(con);
        con.ExecSQL(ReadText(sqlDir + "/01_schema.sql"));
        con.ExecSQL(ReadText(sqlDir + "/02_fields.sql"));
        tr.Commit();
    }
    // A nonzero upgrade result stops the build.
    if (UpgradeDatabase(tmp) != 0)
        throw EPlatformError("upgrade failed for " + tmp);
    // The demo data goes in after the upgrade, so its script runs against the current schema.
    if (demo) {
        SqlConnection con;
        con.Open(tmp, true);
        Transaction tr(con);
        con.ExecSQL(ReadText(sqlDir + "/demo/03_demo.sql"));
        SqlQuery q(&con);
        q.SetSQL(QStringLiteral("SELECT id, name, author FROM books ORDER BY id"));
        q.Open();
        for (q.First(); !q.Eof(); q.Next()) {
            const qint64 id = q.FieldByName("id").AsInteger();
            const QByteArray cover = ToJpeg(DrawCover(int(id), q.FieldByName("name").AsString(), q.FieldByName("author").AsString()), 85);
            // The same JPEG goes into the book row and into that book's history row for the
            // operation named in the query.
            con.ExecSQL(QStringLiteral("UPDATE books SET cover = :cover WHERE id = :id"), {{"cover", cover}, {"id", id}});
            con.ExecSQL(QStringLiteral("UPDATE h_books SET cover = :cover WHERE book_id = :id AND operation = 'Добавление'"),
                        {{"cover", cover}, {"id", id}});
        }
        tr.Commit();
    }
    QFile::remove(path);
    if (!QFile::rename(tmp, path))
        throw EFileError("cannot rename " + tmp);
}

}

int main(int argc, char** argv)
{
    // The offscreen platform lets QPainter draw text with no display present; it must be set
    // before QApplication is created.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: mkcatalogue SQL_DIR DIST_DIR\n");
        return 2;
    }
    const QString sqlDir = QString::fromLocal8Bit(argv[1]);
    const QString dist = QString::fromLocal8Bit(argv[2]);
    // Any dialog raised during the build is printed to stderr and answered OK, so the tool never
    // waits for input.
    Dialogs::SetHandler([](Dialogs::DialogRequest& req) {
        std::fprintf(stderr, "mkcatalogue: %s\n", qPrintable(req.text));
        return int(QMessageBox::Ok);
    });
    try {
        MakeCatalogue(sqlDir, dist + "/main.sflr", false);
        MakeCatalogue(sqlDir, dist + "/backup/demo.sflr", true);
        for (int i = 0; i < 4; ++i)
            WriteAtomically(dist + QString("/data/p%1.jpg").arg(i + 1), ToJpeg(DrawAdvert(i), 90));
    } catch (const EPlatformError& e) {
        std::fprintf(stderr, "mkcatalogue: %s\n", qPrintable(e.Message()));
        return 1;
    }
    return 0;
}
