/*
 * Tests a translator that loads text pairs from one locale section of an ini file and answers Qt's
 * translate lookups. The first test feeds a hand-written file. The others install the shipped
 * localization file on the application and check that Qt's buttons, line-edit menu, dialogs and
 * file list come out in Russian. Each of those tests removes its translators at the end, so the
 * next one starts untranslated.
 */
#include <gtest/gtest.h>

#include "platform/ui/Localizer.h"
#include "TestEnv.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>

TEST(Localizer, ReadsTheLocaleSectionWithEscapes)
{
    // There are two sections, 1033 and 1049, and only the three valid lines of 1049 count: a
    // context of * matches any context, \n in the file becomes a newline, and a line with no
    // equals sign or no context bar is dropped.
    const QString path = TestEnv::WriteFile("loc.ini",
        "[1033]\nQPlatformTheme|OK=Okay\n"
        "[1049]\nQPlatformTheme|OK=ОК\n*|Cancel=Отмена\nQFileDialog|%1 already exists.\\nDo you want to replace it?=%1 уже есть.\\nЗаменить?\n"
        "bad line\nnocontext=x\n");
    Localizer loc;
    ASSERT_TRUE(loc.LoadIni(path, 1049));
    EXPECT_EQ(loc.Count(), 3);
    EXPECT_EQ(loc.translate("QPlatformTheme", "OK"), "ОК");
    EXPECT_EQ(loc.translate("AnyContext", "Cancel"), "Отмена");
    EXPECT_EQ(loc.translate("QFileDialog", "%1 already exists.\nDo you want to replace it?"), "%1 уже есть.\nЗаменить?");
    EXPECT_TRUE(loc.translate("QPlatformTheme", "Unknown").isEmpty());
    Localizer none;
    // LoadIni fails both for a file that does not exist and for a locale number that has no
    // section in the file.
    EXPECT_FALSE(none.LoadIni(TestEnv::Home() + "missing.ini"));
    EXPECT_FALSE(none.LoadIni(path, 1058));
}

TEST(Localizer, ShippedFileTranslatesQtWidgets)
{
    const QString ini = QString(SHELFORA_SOURCE_DIR) + "/dist/localization.ini";
    Localizer* loc = Localizer::Install(qApp, ini, 1049);
    ASSERT_NE(loc, nullptr);
    EXPECT_GT(loc->Count(), 50);

    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Yes | QDialogButtonBox::No
                         | QDialogButtonBox::Save | QDialogButtonBox::Close | QDialogButtonBox::Apply | QDialogButtonBox::Open);
    EXPECT_EQ(box.button(QDialogButtonBox::Ok)->text(), "ОК");
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), "Отмена");
    // The Yes and No texts carry a mnemonic ampersand, which is stripped before comparing.
    EXPECT_EQ(box.button(QDialogButtonBox::Yes)->text().remove('&'), "Да");
    EXPECT_EQ(box.button(QDialogButtonBox::No)->text().remove('&'), "Нет");
    EXPECT_EQ(box.button(QDialogButtonBox::Save)->text(), "Сохранить");
    EXPECT_EQ(box.button(QDialogButtonBox::Close)->text(), "Закрыть");
    EXPECT_EQ(box.button(QDialogButtonBox::Apply)->text(), "Применить");
    EXPECT_EQ(box.button(QDialogButtonBox::Open)->text(), "Открыть");

    QLineEdit edit("text");
    std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList texts;
    for (QAction* a : menu->actions())
        if (!a->isSeparator())
            texts << a->text().section('\t', 0, 0).remove('&');
    EXPECT_TRUE(texts.contains("Отменить")) << texts.join(",").toStdString();
    EXPECT_TRUE(texts.contains("Копировать"));
    EXPECT_TRUE(texts.contains("Вставить"));
    EXPECT_TRUE(texts.contains("Вырезать"));
    EXPECT_TRUE(texts.contains("Выделить всё"));
    QCoreApplication::removeTranslator(loc);
}

TEST(Localizer, QtsOwnDialogsSpeakRussianToo)
{
    const QString ini = QString(SHELFORA_SOURCE_DIR) + "/dist/localization.ini";
    Localizer* loc = Localizer::Install(qApp, ini, 1049);
    ASSERT_NE(loc, nullptr);
    static const QRegularExpression cyrillic("[А-Яа-яЁё]");
    // The file dialog's texts and the type column of its file list.
    const QString lookIn = QCoreApplication::translate("QFileDialog", "Look in:");
    const QString folder = QCoreApplication::translate("QFileSystemModel", "Date Modified");
    const QString colour = QCoreApplication::translate("QColorDialog", "&Basic colors");
    for (const QString& t : {lookIn, folder, colour})
        EXPECT_TRUE(cyrillic.match(t).hasMatch()) << t.toStdString();
    // The program's own file still wins where both have a text.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Отмена");
    // Every translator found among the application's children is removed, so none added here
    // outlives the test.
    for (QTranslator* t : qApp->findChildren<QTranslator*>())
        QCoreApplication::removeTranslator(t);
}

TEST(Localizer, TheFileDialogsListHasNoEnglishTypeSizeOrDate)
{
    // The start-up's locale and translations.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    const QString ini = QString(SHELFORA_SOURCE_DIR) + "/dist/localization.ini";
    Localizer* loc = Localizer::Install(qApp, ini, 1049);
    ASSERT_NE(loc, nullptr);
    const QString folder = QFileInfo(TestEnv::WriteFile("dialog/книги.txt", "текст")).absolutePath();
    ASSERT_TRUE(QDir(folder).mkpath("sub"));

    QFileDialog dialog(nullptr, QString(), folder);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.show();
    auto* model = dialog.findChild<QFileSystemModel*>();
    ASSERT_NE(model, nullptr);
    const QModelIndex root = model->index(folder);
    QElapsedTimer t;
    t.start();
    // The file system model fills in as events are processed; they are pumped for up to ten
    // seconds until both the text file and the sub folder are listed.
    while (model->rowCount(root) < 2 && t.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(model->rowCount(root), 2);
    static const QRegularExpression latin("[A-Za-z]");
    for (int r = 0; r < 2; ++r)
        for (int column : {1, 2, 3}) {
            const QString text = model->index(r, column, root).data().toString();
            EXPECT_FALSE(latin.match(text).hasMatch()) << column << ": " << text.toStdString();
        }
    dialog.close();
    for (QTranslator* tr : qApp->findChildren<QTranslator*>())
        QCoreApplication::removeTranslator(tr);
    // The default locale goes back to C, so later tests format numbers and dates as before.
    QLocale::setDefault(QLocale::c());
}
