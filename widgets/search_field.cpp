/*
 * Wraps a lookup line edit and a magnifier icon in a white row; user edits go to the callback
 * while the program reads and sets the text through the field.
 */
#include "widgets/search_field.h"

#include "sardel/ui/icon_font.h"
#include "sardel/ui/translations.h"
#include "utils/text_styles.h"
#include "widgets/lookup_line_edit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace korvo {

SearchField::SearchField(std::function<void(const QString &)> onChange, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("searchField"));
    setFixedHeight(kHeight);
    // The typed text keeps the hint's size and weight but is black.
    TextStyle textStyle = hintStyle();
    textStyle.color = QColor(Qt::black);
    auto *field = new LookupLineEdit(sardel::tr("search"), hintStyle(), textStyle, this);
    field->setObjectName(QStringLiteral("searchFieldInput"));
    m_field = field;
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(8);
    // Stretch 1 gives the field all the width the icon does not take.
    row->addWidget(m_field, 1);
    QLabel *icon = sardel::IconFont::label(sardel::IconSet::MaterialCommunityIcons, u"magnify", 28, darkGrey());
    icon->setObjectName(QStringLiteral("searchFieldIcon"));
    row->addWidget(icon);
    // Every edit, as the user made it; a text set by the program is not one.
    connect(m_field, &QLineEdit::textEdited, this, [onChange = std::move(onChange)](const QString &text) {
        // An empty callback is skipped.
        if (onChange)
            onChange(text);
    });
    // A locale change gives the hint its new language.
    connect(&sardel::Translations::instance(), &sardel::Translations::localeChanged, field,
            [field] { field->setHint(sardel::tr("search")); });
}

QString SearchField::text() const
{
    return m_field->text();
}

void SearchField::setText(const QString &text)
{
    m_field->setText(text);
}

void SearchField::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Paints only the white background; the field and the icon paint themselves.
    painter.fillRect(rect(), Qt::white);
}

} // namespace korvo
