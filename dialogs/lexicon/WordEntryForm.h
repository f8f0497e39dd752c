// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "dialogs/DialogContext.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <vector>

class QComboBox;
class QFrame;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// What distinguishes the Japanese and the English word entry: texts, the
// part-of-speech items, the marks, the symbol table and the converter's language.
struct WordEntryLayout {
    struct Item {
        const char* text;
        int value;
    };
    struct Mark {
        const char* caption;
        const char* symbol;
    };
    const char* wordLabel;
    const char* partLabel;
    const char* pronunciationLabel;
    const char* tableHeading;
    const char* generalHeading;
    const char* specialHeading;
    const char* addCaption;
    const char* modifyCaption;
    const char* rejectedMessage; // the converter refused the pronunciation
    int width;
    int converterLangId;
    bool japaneseFont;
    std::vector<Item> items;
    std::vector<Mark> marks;
    QStringList symbolTable;
};

// One lexicon entry: the word, its part of speech and its pronunciation.
// Before OK it checks the word and lets the language's phone converter
// check the pronunciation; it never changes a lexicon itself.
class WordEntryForm : public QDialog {
    Q_OBJECT

public:
    // Edit1, ComboBox1, Edit2 are read by the browser after OK.
    QLineEdit* Edit1;      // word
    QComboBox* ComboBox1;  // part of speech, the value as item data
    QLineEdit* Edit2;      // pronunciation
    QFrame* Panel1;        // the symbols and mark buttons
    QPlainTextEdit* Memo1; // the table of general symbols
    QPushButton* Button13; // Cancel
    QPushButton* Button14; // OK

    // 1 = add, 2 = modify; chooses the caption.
    int EntryMode = 1;
    int ConverterLangId = 0;

    // The mark button with Tag n (1-based) and the box beside it that shows its mark.
    QPushButton* markButton(int tag) const { return m_markButtons.value(tag - 1); }
    QLineEdit* markBox(int tag) const { return m_markBoxes.value(tag - 1); }

    void FormShow();
    void Button1Click(); // every mark button
    void Button14Click();

protected:
    WordEntryForm(const DialogContext& context, WordEntryLayout layout, QWidget* parent);
    void FormCreate();
    void setVisible(bool visible) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    DialogContext m_context;

private:
    void createFields();
    void createSymbolTable();
    void createMarkButtons();
    void createButtons();
    void setTabOrders();
    void insertMark(int tag);

    WordEntryLayout m_layout;
    QList<QPushButton*> m_markButtons;
    QList<QLineEdit*> m_markBoxes;
    // The pronunciation's selection when it lost the focus: a line edit drops
    // it then, yet a mark replaces it.
    bool m_selectionKept = false;
    int m_keptStart = 0;
    int m_keptLength = 0;
};

// The words' blanks and control characters (codes 0 to 32) at both ends removed.
QString trimBlanks(const QString& text);
