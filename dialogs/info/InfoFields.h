// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QLabel;
class QLineEdit;
class QWidget;
class SpObjectToken;

// What the voice and audio output information dialogs have in common.
namespace InfoFields {

// "0 Voice", "1 Voice", "10 Voices": the noun takes an "s" from two on.
QString countLabel(int count, const QString& noun);

// The language number of a "Language" attribute: the part before the first
// ";", read as four hexadecimal digits when it has one to four characters,
// else as a decimal number; 0 when it is no number.
int languageNumber(const QString& attribute);
// The name of that language in Japanese; "<unknown>" when no locale has it.
QString languageText(const QString& attribute);

// A voice's attributes as the voice information dialog shows them. Each is
// read on its own: one that cannot be read stays empty.
struct VoiceFields {
    QString vendor;
    QString language;
    QString age;
    QString gender;
    bool preferred = false; // "VendorPreferred" is there, whatever its value
};
VoiceFields voiceFieldsOf(const SpObjectToken& token);

// One attribute; empty when it cannot be read.
QString attributeOf(const SpObjectToken& token, const QString& name);

// A read-only field on the button face, left out of the tab order.
QLineEdit* readOnlyField(QWidget* parent, int x, int y, int width);
// A caption at a place.
QLabel* caption(const QString& text, QWidget* parent, int x, int y);
// A caption that names a field: the screen reader's name for it too.
QLabel* fieldCaption(const QString& text, QWidget* field, int x, int y);

} // namespace InfoFields
