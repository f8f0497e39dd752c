// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/platform/WordWindow.h"

#include "base/CodePage.h"
#include "base/Msg.h"
#include "dialogs/lexicon/LAdd2Frm.h"
#include "dialogs/lexicon/LAddFrm.h"
#include "dialogs/platform/WindowTitle.h"
#include "speech/platform/Lexicon.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <functional>

namespace {

// The closing result of a removal, beside Accepted and Rejected.
constexpr int kRemoved = 2;

// A word entry dialog under the title it was asked for, instead of its own
// caption, that asks mayClose before it closes with OK.
template <class Form> class TitledEntry : public Form {
public:
    TitledEntry(const DialogContext& context, const QString& title, QWidget* parent)
        : Form(context, parent), m_title(title)
    {
    }

    std::function<bool()> mayClose;

    void setVisible(bool visible) override
    {
        Form::setVisible(visible);
        if (visible)
            this->setWindowTitle(m_title);
    }

    void accept() override
    {
        if (!mayClose || mayClose())
            Form::accept();
    }

private:
    QString m_title;
};

template <class Form>
std::unique_ptr<WordEntryForm> titledEntry(const DialogContext& context, const QString& title,
                                           QWidget* parent, std::function<bool()> mayClose)
{
    auto form = std::make_unique<TitledEntry<Form>>(context, title, parent);
    form->mayClose = std::move(mayClose);
    return form;
}

// Removes the entries, but not `keep`, within a change the caller has begun;
// ends the change. An entry already gone is no failure.
HRESULT removeAndEnd(SpLexicon& lexicon, const std::vector<LexiconEntry>& entries,
                     const LexiconEntry* keep = nullptr)
{
    HRESULT hr = S_OK;
    for (const LexiconEntry& e : entries) {
        if (keep && e == *keep)
            continue;
        const HRESULT removed =
            lexicon.RemovePronunciation(e.word, e.langId, e.partOfSpeech, e.pronunciation);
        if (Failed(removed) && removed != SPERR_NOT_IN_LEX)
            hr = removed;
    }
    const HRESULT written = lexicon.EndChanges();
    return Succeeded(hr) ? written : hr;
}

// The user lexicon's entries of the word in the language.
std::vector<LexiconEntry> userEntries(int langId, const QString& word)
{
    std::vector<LexiconEntry> found;
    const QString key = LexiconSnapshot::matchKey(langId, word);
    if (key.isEmpty())
        return found;
    for (const LexiconEntry& e : Lexicon::current()->user()) {
        if (e.langId == langId && LexiconSnapshot::matchKey(langId, e.word) == key)
            found.push_back(e);
    }
    return found;
}

// A message about a word in the style of the lexicon browser's: 語句「word」
// on the Japanese side, word "word" on the English one, then the rest.
std::string aboutWord(int langId, const QString& word, const char* rest)
{
    const bool japanese = langId == 0x411;
    return CodePage::fromUtf8(japanese ? "語句「" : "word \"") + CodePage::fromQString(word) +
           CodePage::fromUtf8(japanese ? "」" : "\"") + CodePage::fromUtf8(rest);
}

} // namespace

WordWindow::WordWindow(const DialogContext& context, int langId, const QString& title, QWidget* parent)
    : m_context(context), m_langId(langId)
{
    const QString shown = platformWindowTitle(title, langId == 0x411 ? "語句の追加と削除 （日本語）"
                                                                     : "語句の追加と削除 （英語 US）");
    const auto mayClose = [this] { return confirmReplacement(); };
    if (langId == 0x411)
        m_form = titledEntry<TLAddForm>(context, shown, parent, mayClose);
    else
        m_form = titledEntry<TLAdd2Form>(context, shown, parent, mayClose);
    m_form->EntryMode = 1;
    // The form's own "Cancel" belongs to the lexicon browser; this window speaks Japanese.
    m_form->Button13->setText(QStringLiteral("キャンセル"));
    m_form->Edit1->clear();
    m_form->ComboBox1->setCurrentIndex(0);
    m_form->Edit2->clear();

    // Beside OK and Cancel, at the dialog's left edge.
    m_remove = new QPushButton(QStringLiteral("削除"), m_form.get());
    m_remove->setObjectName(QStringLiteral("RemoveButton"));
    m_remove->setAccessibleDescription(QStringLiteral("この語句をユーザー辞書から削除する"));
    m_remove->setGeometry(8, m_form->Button14->y(), 76, m_form->Button14->height());
    QObject::connect(m_form->Edit1, &QLineEdit::textChanged, m_remove, [this] { updateRemoveButton(); });
    QObject::connect(m_remove, &QPushButton::clicked, m_remove, [this] { removeWord(); });
    updateRemoveButton();
}

WordWindow::~WordWindow() = default;

int WordWindow::exec()
{
    const int result = m_form->exec();
    if (result == QDialog::Accepted)
        addWord();
    return result;
}

void WordWindow::updateRemoveButton()
{
    m_remove->setEnabled(!userEntries(m_langId, trimBlanks(m_form->Edit1->text())).empty());
}

LexiconEntry WordWindow::enteredWord() const
{
    // Without the blanks around it, as the word is looked up when read.
    return {m_langId, trimBlanks(m_form->Edit1->text()), m_form->ComboBox1->currentData().toInt(),
            m_form->Edit2->text()};
}

// Another pronunciation of a word in the user lexicon would stand behind
// the first one, which keeps being read: the new one replaces them all, if
// the user agrees.
bool WordWindow::confirmReplacement()
{
    const LexiconEntry entered = enteredWord();
    m_replaced = userEntries(m_langId, entered.word);
    if (m_replaced.empty() || m_replaced == std::vector<LexiconEntry>{entered})
        return true;
    const std::string question = aboutWord(
        m_langId, entered.word, "はすでにユーザー辞書にあります。\n新しい発音に置き換えてよろしいですか？");
    if (m_context.msg && m_context.msg->Ask(MSG_WARNING, question) == MSG_YES)
        return true;
    m_replaced.clear();
    return false;
}

void WordWindow::addWord()
{
    const LexiconEntry entered = enteredWord();
    std::unique_ptr<SpLexicon> lexicon;
    HRESULT hr = SpLexicon::create(&lexicon);
    // One write: the old pronunciations go only once the new one is in.
    if (Succeeded(hr) && !m_replaced.empty())
        hr = lexicon->BeginChanges();
    if (Succeeded(hr))
        hr = lexicon->AddPronunciation(entered.word, m_langId, entered.partOfSpeech, entered.pronunciation);
    if (Succeeded(hr) && !m_replaced.empty())
        hr = removeAndEnd(*lexicon, m_replaced, &entered);
    if (Failed(hr) && m_context.msg) {
        if (m_replaced.empty())
            m_context.msg->ReportUtf8(MSG_ERROR, "語句が追加できませんでした");
        else
            m_context.msg->Report(MSG_ERROR, aboutWord(m_langId, entered.word, "が修正できませんでした"));
    }
}

void WordWindow::removeWord()
{
    const std::vector<LexiconEntry> entries = userEntries(m_langId, trimBlanks(m_form->Edit1->text()));
    std::unique_ptr<SpLexicon> lexicon;
    HRESULT hr = SpLexicon::create(&lexicon);
    if (Succeeded(hr))
        hr = lexicon->BeginChanges();
    if (Succeeded(hr))
        hr = removeAndEnd(*lexicon, entries);
    if (Failed(hr)) {
        if (m_context.msg)
            m_context.msg->Report(
                MSG_ERROR, aboutWord(m_langId, trimBlanks(m_form->Edit1->text()), "が削除できませんでした"));
        updateRemoveButton();
        return;
    }
    m_form->done(kRemoved);
}
