/*
 * Reads translations of Qt's texts from one locale section of an INI file into a hash keyed
 * "context|source", and answers Qt's lookups through QTranslator::translate. Install creates a
 * localizer owned by the application, loads it and installs it, and for locale 1049 installs Qt's
 * own catalogue first. Until LoadIni has found at least one text, translate returns nothing. Each
 * lookup tries the exact context first and then the "*" wildcard.
 */
#include "platform/ui/Localizer.h"

#include "platform/core/MemIniFile.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>

namespace {
QString Unescape(const QString& s)
{
    // Most texts have no escapes: they are shared, not copied character by character.
    if (!s.contains(QLatin1Char('\\')))
        return s;
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c == QLatin1Char('\\') && i + 1 < s.size()) {
            const QChar e = s[i + 1];
            if (e == QLatin1Char('n')) { out += QLatin1Char('\n'); ++i; continue; }
            if (e == QLatin1Char('t')) { out += QLatin1Char('\t'); ++i; continue; }
            if (e == QLatin1Char('\\')) { out += QLatin1Char('\\'); ++i; continue; }
        }
        out += c;
    }
    return out;
}
} // namespace

Localizer::Localizer(QObject* parent) : QTranslator(parent) {}

bool Localizer::LoadIni(const QString& iniPath, int locale)
{
    // The hash is cleared before the file is checked, so a failed or repeated load keeps no texts
    // from an earlier load.
    m_texts.clear();
    if (!QFileInfo::exists(iniPath))
        return false;
    MemIniFile ini(iniPath);
    const QString section = QString::number(locale);
    for (const QString& line : ini.ReadSectionValues(section)) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Skips lines without '=' and lines whose key would be empty.
        if (eq <= 0)
            continue;
        // The split is at the first '=', so a value may contain '=' but a key may not.
        const QString key = Unescape(line.left(eq));
        const QString value = Unescape(line.mid(eq + 1));
        // Keys without the '|' separator and empty translations are dropped.
        if (!key.contains(QLatin1Char('|')) || value.isEmpty())
            continue;
        m_texts.insert(key, value);
    }
    return !m_texts.isEmpty();
}

QString Localizer::translate(const char* context, const char* sourceText, const char* disambiguation, int n) const
{
    // An empty result tells Qt that no translation exists, so Qt keeps the source text.
    if (!sourceText || m_texts.isEmpty())
        return QString();
    const QString source = QString::fromUtf8(sourceText);
    // Tries the exact key first, for example "QDialogButtonBox|&Yes". A null context is looked up
    // as an empty one, "|&Yes".
    auto it = m_texts.constFind(QString::fromUtf8(context ? context : "") + QLatin1Char('|') + source);
    if (it == m_texts.constEnd())
        it = m_texts.constFind(QStringLiteral("*|") + source);
    if (it == m_texts.constEnd())
        return QString();
    QString out = it.value();
    // With a count such as n = 3, "%n files" becomes "3 files". Qt passes -1 when there is no
    // count.
    if (n >= 0)
        out.replace(QLatin1String("%n"), QString::number(n));
    return out;
}

QTranslator* Localizer::InstallQtTranslations(QCoreApplication* app)
{
    if (!app)
        return nullptr;
    auto* qt = new QTranslator(app);
    // Looks for qtbase files for the Russian locale in Qt's translations folder and fails when
    // none is found.
    if (!qt->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"), QStringLiteral("_"),
                  QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete qt;
        return nullptr;
    }
    QCoreApplication::installTranslator(qt);
    return qt;
}

Localizer* Localizer::Install(QCoreApplication* app, const QString& iniPath, int locale)
{
    if (!app)
        return nullptr;
    // Qt's own catalogue first: the program's file, installed after it, is asked first.
    if (locale == 1049)
        InstallQtTranslations(app);
    auto* loc = new Localizer(app);
    // A localizer that loaded nothing is deleted and not installed.
    if (!loc->LoadIni(iniPath, locale)) {
        delete loc;
        return nullptr;
    }
    QCoreApplication::installTranslator(loc);
    return loc;
}
