#include "dialogs/platform/WordWindow.h"

#include "base/CodePage.h"
#include "base/Msg.h"
#include "dialogs/lexicon/LAdd2Frm.h"
#include "dialogs/lexicon/LAddFrm.h"
#include "speech/platform/Lexicon.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

namespace {

// The closing result of a removal, beside Accepted and Rejected.
constexpr int kRemoved = 2;

// A word entry dialog under the title it was asked for, instead of its own caption.
template <class Form> class TitledEntry : public Form {
public:
    TitledEntry(const DialogContext& context, const QString& title, QWidget* parent)
        : Form(context, parent), m_title(title)
    {
    }

    void setVisible(bool visible) override
    {
        Form::setVisible(visible);
        if (visible && !m_title.isEmpty())
            this->setWindowTitle(m_title);
    }

private:
    QString m_title;
};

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

} // namespace

WordWindow::WordWindow(const DialogContext& context, int langId, const QString& title, QWidget* parent)
    : m_context(context), m_langId(langId)
{
    if (langId == 0x411)
        m_form = std::make_unique<TitledEntry<TLAddForm>>(context, title, parent);
    else
        m_form = std::make_unique<TitledEntry<TLAdd2Form>>(context, title, parent);
    m_form->EntryMode = 1;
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

void WordWindow::addWord()
{
    std::unique_ptr<SpLexicon> lexicon;
    HRESULT hr = SpLexicon::create(&lexicon);
    if (Succeeded(hr))
        hr = lexicon->AddPronunciation(m_form->Edit1->text(), m_langId,
                                       m_form->ComboBox1->currentData().toInt(), m_form->Edit2->text());
    if (Failed(hr) && m_context.msg)
        m_context.msg->ReportUtf8(MSG_ERROR, "語句が追加できませんでした");
}

void WordWindow::removeWord()
{
    const std::vector<LexiconEntry> entries = userEntries(m_langId, trimBlanks(m_form->Edit1->text()));
    std::unique_ptr<SpLexicon> lexicon;
    HRESULT hr = SpLexicon::create(&lexicon);
    if (Succeeded(hr))
        hr = lexicon->BeginChanges();
    if (Succeeded(hr)) {
        for (const LexiconEntry& e : entries) {
            const HRESULT removed =
                lexicon->RemovePronunciation(e.word, e.langId, e.partOfSpeech, e.pronunciation);
            if (Failed(removed) && removed != SPERR_NOT_IN_LEX)
                hr = removed;
        }
        const HRESULT written = lexicon->EndChanges();
        if (Succeeded(hr))
            hr = written;
    }
    if (Failed(hr)) {
        if (m_context.msg) {
            const bool japanese = m_langId == 0x411;
            m_context.msg->Report(MSG_ERROR, CodePage::fromUtf8(japanese ? "語句「" : "word \"") +
                                                 CodePage::fromQString(trimBlanks(m_form->Edit1->text())) +
                                                 CodePage::fromUtf8(japanese ? "」" : "\"") +
                                                 CodePage::fromUtf8("が削除できませんでした"));
        }
        updateRemoveButton();
        return;
    }
    m_form->done(kRemoved);
}
