// Writes a shipped settings file from its template: every ${name} becomes the system setting
// of that name (the program folder's system.ini counts), so that the store keys of the shipped
// source list follow the store host settings.
#include "platform/core/SystemSettings.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>

#include <cstdio>

namespace {

// The setting that system.ini names so; empty for a name that is none.
QString ValueOf(const QString& name)
{
#define SETTING(id, key, def) \
    if (name == QLatin1String(key)) \
        return SystemSettings::Get(SystemSetting::id);
#include "platform/core/SystemSettingsTable.h"
#undef SETTING
    return QString();
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: mksettingsfile TEMPLATE OUT\n");
        return 2;
    }
    QFile in(QString::fromLocal8Bit(argv[1]));
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "mksettingsfile: cannot read %s\n", argv[1]);
        return 1;
    }
    QString text = QString::fromUtf8(in.readAll());
    static const QRegularExpression field(QStringLiteral("\\$\\{([A-Za-z0-9_]+)\\}"));
    QString out;
    qsizetype at = 0;
    for (auto it = field.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString value = ValueOf(m.captured(1));
        if (value.isEmpty()) {
            std::fprintf(stderr, "mksettingsfile: no value for %s\n", qPrintable(m.captured(1)));
            return 1;
        }
        out += text.mid(at, m.capturedStart() - at) + value;
        at = m.capturedEnd();
    }
    out += text.mid(at);
    QSaveFile f(QString::fromLocal8Bit(argv[2]));
    if (!f.open(QIODevice::WriteOnly) || f.write(out.toUtf8()) < 0 || !f.commit()) {
        std::fprintf(stderr, "mksettingsfile: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
