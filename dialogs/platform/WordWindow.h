// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "dialogs/DialogContext.h"
#include "speech/platform/Lexicon.h"

#include <QString>

#include <memory>
#include <vector>

class QPushButton;
class WordEntryForm;

// The word entry dialog of a language (1041 or 1033) bound to the user
// lexicon: OK adds the word, or replaces the pronunciations the lexicon has
// for it once the user agrees; "削除" removes a word the lexicon has.
class WordWindow {
public:
    WordWindow(const DialogContext& context, int langId, const QString& title, QWidget* parent);
    ~WordWindow();

    WordEntryForm* form() const { return m_form.get(); }
    QPushButton* removeButton() const { return m_remove; }

    // Shows the dialog modally and makes the change it closes with.
    int exec();

private:
    void updateRemoveButton();
    void removeWord();
    LexiconEntry enteredWord() const;
    bool confirmReplacement();
    void addWord();

    DialogContext m_context;
    int m_langId;
    std::unique_ptr<WordEntryForm> m_form;
    QPushButton* m_remove = nullptr;
    // The user lexicon's entries of the word that OK replaces.
    std::vector<LexiconEntry> m_replaced;
};
