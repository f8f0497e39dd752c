// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/info/InfoFields.h"

#include "speech/core/LanguageIds.h"
#include "speech/core/SpTypes.h"

#include <QLabel>
#include <QLineEdit>

#include <cctype>

namespace InfoFields {

// Turns speech token attributes into display text and builds the small fixed-position widgets that
// show it. voiceFieldsOf gathers a voice's attributes, passing the language through languageText
// and languageNumber, and fieldCaption builds on caption.
QString countLabel(int count, const QString& noun)
{
    return QString::number(count) + QLatin1Char(' ') + noun + (count >= 2 ? QStringLiteral("s") : QString());
}

// Only the first entry of the list counts. Up to four characters are read as hexadecimal, so
// "411;409" gives 0x411, which is 1041; longer text is decimal, so "01041" gives 1041 too. Empty
// or unreadable text gives 0.
int languageNumber(const QString& attribute)
{
    const QString first = attribute.section(QLatin1Char(';'), 0, 0);
    bool ok = false;
    int number = 0;
    if (first.size() >= 1 && first.size() <= 4) {
        // Padded to four hexadecimal digits: anything but a digit makes it no number.
        for (const QChar c : first)
            if (!std::isxdigit(c.unicode() < 128 ? c.toLatin1() : 'x'))
                return 0;
        number = first.toInt(&ok, 16);
    } else {
        number = first.toInt(&ok, 10);
    }
    return ok ? number : 0;
}

QString languageText(const QString& attribute)
{
    return LanguageIds::displayName(languageNumber(attribute), QStringLiteral("ja"));
}

// An empty result can mean a failed read or an empty attribute.
QString attributeOf(const SpObjectToken& token, const QString& name)
{
    QString value;
    return Succeeded(token.GetAttribute(name, &value)) ? value : QString();
}

VoiceFields voiceFieldsOf(const SpObjectToken& token)
{
    VoiceFields fields;
    fields.vendor = attributeOf(token, QStringLiteral("Vendor"));
    QString language;
    // Read directly so that a failure leaves the language empty instead of converting an empty
    // text.
    if (Succeeded(token.GetAttribute(QStringLiteral("Language"), &language)))
        fields.language = languageText(language);
    fields.age = attributeOf(token, QStringLiteral("Age"));
    fields.gender = attributeOf(token, QStringLiteral("Gender"));
    const QString preferred = QStringLiteral("VendorPreferred");
    QString value;
    // Being present and readable is what counts; the value itself is dropped.
    fields.preferred = token.hasAttribute(preferred) && Succeeded(token.GetAttribute(preferred, &value));
    return fields;
}

QLineEdit* readOnlyField(QWidget* parent, int x, int y, int width)
{
    auto* field = new QLineEdit(parent);
    field->setReadOnly(true);
    field->setFocusPolicy(Qt::NoFocus);
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Button));
    field->setPalette(palette);
    field->setGeometry(x, y, width, 21);
    return field;
}

QLabel* caption(const QString& text, QWidget* parent, int x, int y)
{
    auto* label = new QLabel(text, parent);
    label->move(x, y);
    label->adjustSize();
    return label;
}

// The field must already have its parent, which the label shares.
QLabel* fieldCaption(const QString& text, QWidget* field, int x, int y)
{
    QLabel* label = caption(text, field->parentWidget(), x, y);
    label->setBuddy(field);
    field->setAccessibleName(text);
    return label;
}

} // namespace InfoFields
