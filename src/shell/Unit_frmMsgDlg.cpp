/*
 * Builds a fixed-size message box whose text is drawn by MessageLabel. That label lays out each
 * paragraph itself with QTextLayout and keeps the result until the text changes, or a resize or
 * widget change drops it. Prepare sets the caption, text and check box. ShowQuestion then shows
 * the first two buttons and ShowInformation the third alone, and each runs the window modally. The
 * buttons end it with done(1) or done(2), and ShownLines reads the same layout back.
 */
#include "shell/Unit_frmMsgDlg.h"

#include "platform/ui/Dialogs.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTextLayout>

#include <memory>
#include <vector>

namespace {

// A centred, wrapped message whose words break at the panel's edge when one alone is wider than
// the panel (a long title without blanks), instead of running out of it on both sides.
class MessageLabel : public QLabel
{
public:
    using QLabel::QLabel;

    QStringList Lines() const
    {
        QStringList out;
        Layout([&](const QTextLine& line, const QString& text) {
            out << text.mid(line.textStart(), line.textLength());
        });
        return out;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
        const QRect r = contentsRect();
        // Heights are summed first so the whole block of paragraphs is centred vertically: 3 lines
        // of 13 pixels in a 167-pixel-high contents rect start 64 down. A block taller than the
        // rect starts at the top.
        qreal height = 0;
        for (const auto& l : Layouts())
            for (int i = 0; i < l->lineCount(); ++i)
                height += l->lineAt(i).height();
        qreal y = r.top() + std::max<qreal>(0, (r.height() - height) / 2);
        for (const auto& l : Layouts()) {
            // Each paragraph's lines were placed from y 0 inside its own layout, so drawing at the
            // running y and then advancing by that paragraph's height stacks the paragraphs
            // without overlap.
            l->draw(&p, QPointF(r.left(), y));
            for (int i = 0; i < l->lineCount(); ++i)
                y += l->lineAt(i).height();
        }
    }
    void resizeEvent(QResizeEvent* e) override
    {
        QLabel::resizeEvent(e);
        // Line breaks depend on the width, so a resize drops the cached layouts; changeEvent does
        // the same for font and other widget changes.
        m_layouts.clear();
    }
    void changeEvent(QEvent* e) override
    {
        QLabel::changeEvent(e);
        m_layouts.clear();
    }

private:
    // One layout per paragraph, laid out at the label's width, centred.
    const std::vector<std::unique_ptr<QTextLayout>>& Layouts() const
    {
        if (!m_layouts.empty() && m_laidText == text())
            return m_layouts;
        m_layouts.clear();
        m_laidText = text();
        QTextOption o(Qt::AlignHCenter);
        // Breaks at blanks where it can, and inside a word only when that word alone is wider than
        // the line.
        o.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        const qreal width = contentsRect().width();
        QString t = text();
        // Turning \r\n into \n first keeps it one break instead of two, which would add an empty
        // paragraph; a lone \r then counts as a break as well.
        t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        for (const QString& para : t.split(QLatin1Char('\n'))) {
            auto l = std::make_unique<QTextLayout>(para, font());
            l->setTextOption(o);
            l->beginLayout();
            qreal y = 0;
            for (QTextLine line = l->createLine(); line.isValid(); line = l->createLine()) {
                line.setLineWidth(width);
                line.setPosition(QPointF(0, y));
                y += line.height();
            }
            l->endLayout();
            m_layouts.push_back(std::move(l));
        }
        return m_layouts;
    }
    template <class F>
    void Layout(F each) const
    {
        for (const auto& l : Layouts())
            for (int i = 0; i < l->lineCount(); ++i)
                each(l->lineAt(i), l->text());
    }
    // Mutable because the layouts are built lazily from the const paint and query methods.
    mutable std::vector<std::unique_ptr<QTextLayout>> m_layouts;
    mutable QString m_laidText;
};

} // namespace


TfrmMsgDlg::TfrmMsgDlg(QWidget* owner) : QDialog(owner)
{
    setObjectName("frmMsgDlg");
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSize(8);
    setFont(f);
    setFixedSize(446, 234);

    auto* panel = new QFrame(this);
    panel->setObjectName("Panel1");
    panel->setGeometry(8, 8, 430, 167);
    m_cxLabel_Text = new MessageLabel(panel);
    m_cxLabel_Text->setObjectName("m_cxLabel_Text");
    m_cxLabel_Text->setGeometry(0, 0, 430, 167);
    m_cxLabel_Text->setAlignment(Qt::AlignCenter);
    m_cxLabel_Text->setWordWrap(true);
    m_cxLabel_Text->setTextFormat(Qt::PlainText);

    m_cxCheckBox = new QCheckBox(this);
    m_cxCheckBox->setObjectName("m_cxCheckBox");
    m_cxCheckBox->setGeometry(8, 178, 430, 19);
    // The caption stays this object name until SetCheckCaption replaces it.
    m_cxCheckBox->setText(QStringLiteral("m_cxCheckBox"));

    m_cxButton_1 = new QPushButton(this);
    m_cxButton_1->setObjectName("m_cxButton_1");
    // Buttons 1 and 2 span 140 to 306, whose middle, 223, is the centre of the 446-wide window;
    // button 3 at 177 plus half of its 92 lands on the same point.
    m_cxButton_1->setGeometry(140, 202, 75, 25);
    m_cxButton_2 = new QPushButton(this);
    m_cxButton_2->setObjectName("m_cxButton_2");
    m_cxButton_2->setGeometry(231, 202, 75, 25);
    m_cxButton_3 = new QPushButton(this);
    m_cxButton_3->setObjectName("m_cxButton_3");
    m_cxButton_3->setGeometry(177, 202, 92, 25);

    connect(m_cxButton_1, &QPushButton::clicked, this, [this] { done(1); });
    connect(m_cxButton_2, &QPushButton::clicked, this, [this] { done(2); });
    // Button 3 also ends the dialog with 1, though ShowInformation ignores the result.
    connect(m_cxButton_3, &QPushButton::clicked, this, [this] { done(1); });
}

void TfrmMsgDlg::Prepare(const QString& caption, const QString& text, bool tick, bool checkVisible)
{
    setWindowTitle(caption);
    m_cxLabel_Text->setText(text);
    m_cxCheckBox->setVisible(checkVisible);
    // The tick is set even when the box is hidden, so Checked then returns the caller's tick
    // unchanged.
    m_cxCheckBox->setChecked(tick);
}

int TfrmMsgDlg::ShowQuestion(const QString& caption, const QString& text, bool tick, bool checkVisible)
{
    Prepare(caption, text, tick, checkVisible);
    m_cxButton_1->setText(QStringLiteral("Да"));
    m_cxButton_2->setText(QStringLiteral("Нет"));
    m_cxButton_1->setVisible(true);
    m_cxButton_2->setVisible(true);
    m_cxButton_3->setVisible(false);
    m_cxButton_1->setDefault(true);
    const int r = Dialogs::ExecModal(this);
    return r == 1 ? 1 : 2;
}

void TfrmMsgDlg::ShowInformation(const QString& caption, const QString& text, bool tick, bool checkVisible)
{
    Prepare(caption, text, tick, checkVisible);
    m_cxButton_1->setVisible(false);
    m_cxButton_2->setVisible(false);
    m_cxButton_3->setVisible(true);
    m_cxButton_3->setText(QStringLiteral("Ok"));
    m_cxButton_3->setDefault(true);
    Dialogs::ExecModal(this);
}

void TfrmMsgDlg::SetCheckCaption(const QString& text)
{
    m_cxCheckBox->setText(text);
}

bool TfrmMsgDlg::Checked() const
{
    return m_cxCheckBox->isChecked();
}

QStringList TfrmMsgDlg::ShownLines() const
{
    // The cast holds because the constructor always creates m_cxLabel_Text as a MessageLabel.
    return static_cast<const MessageLabel*>(m_cxLabel_Text)->Lines();
}
