// The second baseline of the program's start: a plain Qt window with the main window's widget tree
// at start (menus and actions, four tabs, three grids as QTableViews over empty models of as many
// columns, the same panels, buttons and boxes by kind and number), maximised like the program.
// What the first look shows is drawn alike: the pages' bold headings and the four advert
// pictures of the program folder (SHELFORA_HOME), read and scaled as the program reads them.
// Writes "shown" after the first paint and closes, as the program does under SHELFORA_QUIT_WHEN_SHOWN.
#include "platform/ui/QuitWhenShown.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMap>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QPushButton>
#include <QSplitter>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstdio>

namespace {

// The program's counts at start, read from its main window.
constexpr int kActions = 79; // with the 11 actions of the menus themselves, 90
constexpr int kGridColumns[] = {24, 28, 6};

// Around its table a grid of the program shows a group box, a filter box and a navigator: panels,
// labels and buttons, as many as the program's grid has.
QFrame* Grid(QWidget* parent, int columns)
{
    auto* frame = new QFrame(parent);
    auto* l = new QVBoxLayout(frame);
    l->setContentsMargins(0, 0, 0, 0);
    auto* box = new QFrame(frame);
    auto* bl = new QHBoxLayout(box);
    bl->addWidget(new QLabel(QStringLiteral("Перетащите сюда заголовок колонки для группировки"), box));
    l->addWidget(box);
    auto* view = new QTableView(frame);
    auto* model = new QStandardItemModel(0, columns, view);
    for (int c = 0; c < columns; ++c)
        model->setHorizontalHeaderItem(c, new QStandardItem(QStringLiteral("Колонка %1").arg(c + 1)));
    view->setModel(model);
    view->horizontalHeader()->setFixedHeight(40);
    l->addWidget(view, 1);
    auto* filter = new QFrame(frame);
    auto* fl = new QHBoxLayout(filter);
    fl->addWidget(new QLabel(QStringLiteral("Фильтр"), filter));
    auto* filterButton = new QToolButton(filter);
    filterButton->setText(QStringLiteral("x"));
    fl->addWidget(filterButton);
    filter->setVisible(false);
    l->addWidget(filter);
    QWidget* navigator = frame;
    auto* nl = new QHBoxLayout;
    for (int i = 0; i < 4; ++i) {
        auto* b = new QToolButton(navigator);
        b->setText(QStringLiteral("%1").arg(i));
        nl->addWidget(b);
    }
    nl->addWidget(new QLabel(QStringLiteral("Запись 0 из 0"), navigator));
    nl->addStretch(1);
    l->addLayout(nl);
    return frame;
}

// A card list: the list, its caption, a find box and its four scroll buttons.
QFrame* Cards(QWidget* parent)
{
    auto* frame = new QFrame(parent);
    auto* l = new QVBoxLayout(frame);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(new QListView(frame), 1);
    QWidget* row = frame;
    auto* rl = new QHBoxLayout;
    rl->addWidget(new QLabel(row));
    rl->addWidget(new QLineEdit(row));
    for (int i = 0; i < 4; ++i)
        rl->addWidget(new QToolButton(row));
    l->addLayout(rl);
    return frame;
}

// A page's heading: bold, four points above the window's font.
QLabel* Title(const char* text, QWidget* parent)
{
    auto* l = new QLabel(QString::fromUtf8(text), parent);
    QFont f = l->font();
    f.setBold(true);
    f.setPointSize(f.pointSize() + 4);
    l->setFont(f);
    return l;
}

// The header's advert picture n (1..4), 70 pixels high; none when the file is missing.
QLabel* Picture(int n, QWidget* parent)
{
    auto* l = new QLabel(parent);
    QImage img;
    const QString home = qEnvironmentVariable("SHELFORA_HOME");
    if (!home.isEmpty() && img.load(home + QStringLiteral("data/p%1.jpg").arg(n))) {
        if (img.height() > 70)
            img = img.scaledToHeight(70, Qt::SmoothTransformation);
        l->setPixmap(QPixmap::fromImage(img));
    } else {
        l->setVisible(false);
    }
    return l;
}

QComboBox* Combo(QWidget* parent)
{
    auto* c = new QComboBox(parent);
    c->addItems({QStringLiteral("Нет"), QStringLiteral("Автор"), QStringLiteral("Название")});
    c->view(); // the program's boxes have their lists made at start
    return c;
}

// The header panel, tool rows and grid of one of the three table pages (0 books, 1 history, 2 readers).
void TablePage(QWidget* page, int tag, QMenu* popup, const QList<QAction*>& actions)
{
    auto* outer = new QVBoxLayout(page);
    auto* header = new QFrame(page);
    header->setFrameShape(QFrame::StyledPanel);
    auto* hl = new QHBoxLayout(header);
    auto* texts = new QVBoxLayout;
    const char* const titles[] = {"Управление книгами", "История перемещений книг", "Управление читателями"};
    texts->addWidget(Title(titles[tag], header));
    if (tag != 0)
        texts->addWidget(new QLabel(QStringLiteral("На этой вкладке можно управлять карточками."), header));
    auto* buttons = new QHBoxLayout;
    auto* start = new QToolButton(header);
    start->setText(QStringLiteral("Старт"));
    start->setPopupMode(QToolButton::MenuButtonPopup);
    start->setMenu(popup);
    buttons->addWidget(start);
    for (int i = 0; i < (tag == 1 ? 1 : 2); ++i) {
        auto* b = new QToolButton(header);
        b->setDefaultAction(actions.value(i));
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    texts->addLayout(buttons);
    hl->addLayout(texts, 1);
    hl->addWidget(Picture(tag + 1, header));
    outer->addWidget(header);
    auto* tools = new QHBoxLayout;
    tools->addWidget(new QCheckBox(QStringLiteral("Автоматическая ширина колонок"), page));
    for (const char* t : {"Развернуть все строки", "Свернуть все строки", "Сбросить фильтр"})
        tools->addWidget(new QPushButton(QString::fromUtf8(t), page));
    tools->addStretch(1);
    outer->addLayout(tools);
    auto* second = new QHBoxLayout;
    if (tag == 0) {
        second->addWidget(new QLabel(QStringLiteral("Сортировать по:"), page));
        second->addWidget(Combo(page));
        second->addWidget(new QLabel(QStringLiteral("Группировать по:"), page));
        second->addWidget(Combo(page));
        second->addWidget(new QLabel(QStringLiteral("Быстрый поиск:"), page));
        auto* find = new QLineEdit(page);
        find->setPlaceholderText(QStringLiteral("Быстрый поиск..."));
        second->addWidget(find);
    } else if (tag == 1) {
        second->addWidget(new QPushButton(QStringLiteral("Книги хранящиеся у читателей более"), page));
        second->addWidget(Combo(page));
        second->addWidget(new QLabel(QStringLiteral("дней"), page));
    }
    second->addStretch(1);
    outer->addLayout(second);
    outer->addWidget(Grid(page, kGridColumns[tag]), 1);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow w;
    w.setWindowTitle(QStringLiteral("Shelfora"));

    QList<QAction*> actions;
    for (int i = 0; i < kActions; ++i)
        actions << new QAction(QStringLiteral("Действие %1").arg(i + 1), &w);
    int next = 0;
    auto* bar = w.menuBar();
    QMenu* main = bar->addMenu(QStringLiteral("Меню"));
    for (int i = 0; i < 12; ++i)
        main->addAction(actions[next++]);
    QMenu* style = bar->addMenu(QStringLiteral("Стиль"));
    QMenu* font = style->addMenu(QStringLiteral("Шрифт"));
    for (int i = 0; i < 5; ++i)
        font->addAction(actions[next++]);
    for (int i = 0; i < 5; ++i)
        style->addAction(actions[next++]);
    QMenu* help = bar->addMenu(QStringLiteral("Помощь"));
    for (int i = 0; i < 4; ++i)
        help->addAction(actions[next++]);
    QList<QMenu*> popups;
    for (int p = 0; p < 7; ++p) {
        auto* m = new QMenu(&w);
        for (int i = 0; i < 8 && next < kActions; ++i)
            m->addAction(actions[next++]);
        popups << m;
    }

    auto* central = new QWidget(&w);
    auto* cl = new QVBoxLayout(central);
    cl->setContentsMargins(0, 0, 0, 0);
    auto* hidden = new QLabel(QStringLiteral("Нажмите, что бы закрыть демонстрационную БД"), central);
    hidden->setVisible(false);
    cl->addWidget(hidden);
    auto* tabs = new QTabWidget(central);
    cl->addWidget(tabs, 1);
    w.setCentralWidget(central);
    const char* const captions[] = {"Карточки книг", "История карточек книг", "Карточки читателей"};
    for (int g = 0; g < 3; ++g) {
        auto* page = new QWidget;
        tabs->addTab(page, QString::fromUtf8(captions[g]));
        TablePage(page, g, popups[g], actions.mid(40 + 2 * g, 2));
    }
    {
        auto* page = new QWidget;
        tabs->addTab(page, QStringLiteral("Что еще почитать?"));
        auto* outer = new QVBoxLayout(page);
        auto* header = new QFrame(page);
        auto* hl = new QHBoxLayout(header);
        auto* texts = new QVBoxLayout;
        texts->addWidget(Title("Что еще почитать?", header));
        for (const char* t : {"Новинки и бестселлеры", "Список книг, которые Вы желаете приобрести"})
            texts->addWidget(new QLabel(QString::fromUtf8(t), header));
        hl->addLayout(texts, 1);
        hl->addWidget(Picture(4, header));
        outer->addWidget(header);
        auto* splitter = new QSplitter(Qt::Horizontal, page);
        for (int side = 0; side < 2; ++side) {
            auto* panel = new QWidget(splitter);
            auto* pl = new QVBoxLayout(panel);
            pl->addWidget(new QLabel(QStringLiteral("Список"), panel));
            pl->addWidget(Cards(panel), 1);
            if (side == 0)
                pl->addWidget(new QCheckBox(QStringLiteral("Показывать только обложку"), panel));
        }
        outer->addWidget(splitter, 1);
    }
    auto* status = new QStatusBar(&w);
    status->addWidget(new QLabel(&w), 1);
    w.setStatusBar(status);

    // --count: the widget tree by class, to compare with the program's.
    if (argc > 1 && QByteArray(argv[1]) == "--count") {
        QMap<QString, int> byClass;
        const QList<QWidget*> all = w.findChildren<QWidget*>();
        for (QWidget* c : all)
            ++byClass[QString::fromLatin1(c->metaObject()->className())];
        std::printf("%lld widgets, %lld actions\n", (long long)all.size(), (long long)w.findChildren<QAction*>().size());
        for (auto it = byClass.cbegin(); it != byClass.cend(); ++it)
            std::printf("  %-28s %d\n", qPrintable(it.key()), it.value());
        return 0;
    }
    w.setWindowState(w.windowState() | Qt::WindowMaximized);
    w.show();
    QuitWhenShown::Install(&w);
    return app.exec();
}
