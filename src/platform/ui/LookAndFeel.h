#pragma once
// The program's looks (the skin controller): a look kind, the native-style flag and a skin name.
// With native style on, the desktop's own style draws every control and the kind only tints the
// palette; with it off, the named skin ("Black") or the kind's flat palette is used on Fusion.
#include <QObject>
#include <QPalette>
#include <QPointer>
#include <QString>

class QWidget;

class LookAndFeel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int Kind READ KindValue WRITE SetKindValue)
    Q_PROPERTY(bool NativeStyle READ NativeStyle WRITE SetNativeStyle)
    Q_PROPERTY(QString SkinName READ SkinName WRITE SetSkinName)
    Q_PROPERTY(bool UseSkins READ UseSkins WRITE SetUseSkins)
    Q_PROPERTY(bool UseImageSet READ UseImageSet WRITE SetUseImageSet)
    Q_PROPERTY(int Tag READ Tag WRITE SetTag)
public:
    enum class Kind { Flat = 0, Standard = 1, UltraFlat = 2, Office11 = 3 };

    explicit LookAndFeel(const QString& name = QString(), QObject* parent = nullptr);

    Kind LookKind() const { return m_kind; }
    void SetKind(Kind k);
    int KindValue() const { return int(m_kind); }
    void SetKindValue(int v);
    bool NativeStyle() const { return m_native; }
    void SetNativeStyle(bool on);
    QString SkinName() const { return m_skin; }
    void SetSkinName(const QString& s);
    bool UseSkins() const { return m_useSkins; }
    void SetUseSkins(bool on);
    bool UseImageSet() const { return m_useImageSet; }
    void SetUseImageSet(bool on) { m_useImageSet = on; }
    int Tag() const { return m_tag; }
    void SetTag(int t) { m_tag = t; }

    // Applies the look to the whole application (the default) or only to one widget tree.
    void SetTarget(QWidget* root) { m_target = root; }
    void Apply();
    // The Qt style name and palette the current settings give.
    QString StyleName() const;
    QPalette Palette() const;
    bool IsDark() const;

    // The five font sizes of the program, and applying one to a widget tree.
    static QList<int> FontSizes() { return {8, 9, 10, 11, 12}; }
    static void SetFontSize(QWidget* root, int pointSize);

private:
    Kind m_kind = Kind::Standard;
    bool m_native = false;
    QString m_skin = QStringLiteral("Black");
    bool m_useSkins = true;
    bool m_useImageSet = true;
    int m_tag = 0;
    QPointer<QWidget> m_target;
    static QString s_nativeStyle;
};
