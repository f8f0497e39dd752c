#pragma once

#include "dialogs/DialogContext.h"

#include <QString>

#include <memory>

class QPushButton;
class WordEntryForm;

// The word entry dialog of a language (1041 or 1033) bound to the user
// lexicon: OK adds the word, "削除" removes a word the lexicon has.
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
    void addWord();

    DialogContext m_context;
    int m_langId;
    std::unique_ptr<WordEntryForm> m_form;
    QPushButton* m_remove = nullptr;
};
