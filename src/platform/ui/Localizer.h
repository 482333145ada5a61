#pragma once
// Translates Qt's own texts (dialog buttons, file dialogs, context menus) from an INI file.
// Format: a section per locale id ([1049] = Russian); each line is
//   <Qt context>|<source text>=<translation>
// "*" as context matches every context. "\n", "\t" and "\\" are escapes in keys and values.
// Source texts keep their '&' mnemonics exactly as Qt writes them ("&Yes", "Cu&t").
#include <QHash>
#include <QTranslator>

class QCoreApplication;

class Localizer : public QTranslator
{
    Q_OBJECT
public:
    explicit Localizer(QObject* parent = nullptr);

    // Reads the locale's section; false when the file or section holds nothing.
    bool LoadIni(const QString& iniPath, int locale = 1049);
    int Count() const { return int(m_texts.size()); }

    QString translate(const char* context, const char* sourceText, const char* disambiguation = nullptr,
                      int n = -1) const override;
    bool isEmpty() const override { return m_texts.isEmpty(); }

    // Installs Qt's own Russian catalogue (file and colour dialogs, sizes); nullptr without it.
    static QTranslator* InstallQtTranslations(QCoreApplication* app);
    // Creates a localizer owned by app, loads it and installs it (after Qt's own Russian texts
    // for locale 1049); nullptr when nothing was loaded from the file.
    static Localizer* Install(QCoreApplication* app, const QString& iniPath, int locale = 1049);

private:
    QHash<QString, QString> m_texts; // "context|source" -> translation
};
