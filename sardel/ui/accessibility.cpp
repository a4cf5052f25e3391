#include "sardel/ui/accessibility.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <algorithm>

namespace sardel::accessibility {

namespace {

constexpr char kDecorative[] = "sardelDecorative";
constexpr char kRole[] = "sardelAccessibleRole";
// The name these rules gave a field, so that a name of its own is never replaced.
constexpr char kGivenName[] = "sardelGivenName";

// Read as nothing: no name, no text, and not on show to the reader.
class Decorative final : public QAccessibleWidget
{
public:
    explicit Decorative(QWidget *widget)
        : QAccessibleWidget(widget, QAccessible::Graphic)
    {
    }
    QString text(QAccessible::Text) const override { return {}; }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.invisible = true;
        return s;
    }
};

// Icon fonts put their glyphs on private-use code points, which are no words.
bool isGlyphText(const QString &text)
{
    const QList<uint> points = text.trimmed().toUcs4();
    return !points.isEmpty() && std::all_of(points.cbegin(), points.cend(), [](uint c) {
        return QChar::category(char32_t(c)) == QChar::Other_PrivateUse;
    });
}

QAccessibleInterface *factory(const QString &, QObject *object)
{
    auto *widget = qobject_cast<QWidget *>(object);
    if (!widget)
        return nullptr;
    if (widget->property(kDecorative).toBool())
        return new Decorative(widget);
    // An icon drawn as a label of one glyph.
    if (auto *label = qobject_cast<QLabel *>(widget); label && isGlyphText(label->text()))
        return new Decorative(widget);
    const QVariant role = widget->property(kRole);
    if (role.isValid())
        return new QAccessibleWidget(widget, QAccessible::Role(role.toInt()));
    return nullptr;
}

bool isField(const QObject *object)
{
    return qobject_cast<const QLineEdit *>(object) || qobject_cast<const QTextEdit *>(object)
           || qobject_cast<const QPlainTextEdit *>(object);
}

QString hintOf(const QWidget *field)
{
    if (const auto *line = qobject_cast<const QLineEdit *>(field))
        return line->placeholderText();
    if (const auto *text = qobject_cast<const QTextEdit *>(field))
        return text->placeholderText();
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(field))
        return plain->placeholderText();
    return {};
}

// Names each text field as it shows (every rebuild shows it again, in the
// language and with the hint of the moment).
class FieldNamer final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if ((event->type() == QEvent::Show || event->type() == QEvent::FocusIn) && isField(watched)) {
            auto *field = static_cast<QWidget *>(watched);
            const QString given = field->property(kGivenName).toString();
            if (field->accessibleName().isEmpty() || field->accessibleName() == given) {
                const QString name = fieldName(field);
                if (name != field->accessibleName()) {
                    field->setAccessibleName(name);
                    field->setProperty(kGivenName, name);
                }
            }
        }
        return false;
    }
};

} // namespace

void install()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(factory);
    qApp->installEventFilter(new FieldNamer(qApp));
}

void markDecorative(QWidget *widget)
{
    if (widget)
        widget->setProperty(kDecorative, true);
}

void setRole(QWidget *widget, QAccessible::Role role)
{
    if (widget)
        widget->setProperty(kRole, int(role));
}

QString fieldName(const QWidget *field)
{
    if (!field)
        return {};
    // A visible label tied to the field, looked for in the few boxes around it.
    int depth = 0;
    for (const QWidget *around = field->parentWidget(); around && depth < 4; around = around->parentWidget(), ++depth)
        for (const QLabel *label : around->findChildren<QLabel *>())
            if (label->buddy() == field && !label->text().isEmpty())
                return label->text();
    return hintOf(field);
}

void announce(QWidget *source, const QString &text)
{
    if (!source || text.isEmpty())
        return;
    source->setAccessibleName(text);
    // Qt 6.4 has no announcement event: the reader hears a name change and an
    // alert on the object that shows the notice.
    QAccessibleEvent named(source, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&named);
    QAccessibleEvent alert(source, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

} // namespace sardel::accessibility
