// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/lexicon/LexFrm.h"

#include "base/CodePage.h"
#include "base/Msg.h"
#include "base/SpError.h"
#include "dialogs/lexicon/LAdd2Frm.h"
#include "dialogs/lexicon/LAddFrm.h"
#include "reading/LexiconText.h"
#include "settings/Ini.h"
#include "speech/platform/Lexicon.h"

#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTreeWidget>

#include <algorithm>
#include <new>
#include <vector>

namespace {

// Browses the speech lexicon by language and lets the user add, change, delete, save and load
// words. ListWords is the centre: it reads the user or application lexicon into the list of the
// current tab, and the editing handlers call it again after a change. The list's three column
// texts are the record of an entry, so changing, deleting and saving read them back. CurrentLangId
// has to match the visible tab before anything is listed or edited, and the "Tag" property of a
// list tells which lexicon it shows.
class WaitCursor {
public:
    // Qt keeps override cursors on a stack, so each one set must be restored once. Tying the two
    // to an object's lifetime keeps them paired when an exception leaves the block.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    // A copy would restore the cursor a second time.
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// Report lists draw the lines of a grid between their cells.
class GridDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The cell is painted first, as its background would otherwise cover the lines.
        QStyledItemDelegate::paint(painter, option, index);
        painter->save();
        painter->setPen(option.palette.color(QPalette::Midlight));
        // Only the bottom and right edges are drawn; the neighbours above and to the left supply
        // the other two, so no line is doubled.
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
        painter->restore();
    }
};

} // namespace

// The two entry forms are used through plain pointers and not deleted here; they must outlive this
// dialog.
TLexForm::TLexForm(const DialogContext& context, TLAddForm* japaneseEntry, TLAdd2Form* englishEntry,
                   QWidget* parent)
    : QDialog(parent), m_context(context), m_japaneseEntry(japaneseEntry), m_englishEntry(englishEntry)
{
    setObjectName(QStringLiteral("LexForm"));
    setWindowTitle(QStringLiteral("Orvel - 辞書"));
    // Resizable and maximisable, without a minimise box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    if (parent)
        setFont(parent->font());

    PageControl1 = new QTabWidget(this);
    PageControl1->setStyleSheet(QStringLiteral("QTabBar::tab { height: 20px; }"));
    TabSheet1 = new QWidget;
    TabSheet2 = new QWidget;
    PageControl1->addTab(TabSheet1, QStringLiteral("日本語"));
    PageControl1->addTab(TabSheet2, QStringLiteral("英語(US)"));
    static const char* const japaneseColumns[3] = {"語句", "区分", "発音表記"};
    static const int japaneseWidths[3] = {100, 70, 200};
    static const char* const englishColumns[3] = {"Word", "Part of Speech", "Pronunciation"};
    static const int englishWidths[3] = {100, 90, 180};
    // The controls come back through the pointer arguments. Both calls must precede
    // describeControls, the connections and nameControls, which use those members.
    createTab(TabSheet1, &RadioButton1, &RadioButton2, &Label1, &ListView1, japaneseColumns, japaneseWidths);
    createTab(TabSheet2, &RadioButton3, &RadioButton4, &Label2, &ListView2, englishColumns, englishWidths);

    Button2 = new QPushButton(QStringLiteral("保存"), this);
    Button3 = new QPushButton(QStringLiteral("読込"), this);
    Button4 = new QPushButton(QStringLiteral("追加"), this);
    Button5 = new QPushButton(QStringLiteral("修正"), this);
    Button6 = new QPushButton(QStringLiteral("削除"), this);
    Button1 = new QPushButton(QStringLiteral("閉じる"), this);
    Button1->setDefault(true);
    auto* bar = new QHBoxLayout;
    for (QPushButton* button : {Button2, Button3, Button4, Button5, Button6})
        bar->addWidget(button);
    bar->addStretch(1);
    bar->addWidget(Button1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(PageControl1, 1);
    layout->addLayout(bar);

    describeControls();
    // Both buttons of a pair lead to one handler, which looks at the checked state. The clicked
    // signal is used because setChecked in FormCreate does not send it.
    connect(RadioButton1, &QRadioButton::clicked, this, &TLexForm::RadioButton1Click);
    connect(RadioButton2, &QRadioButton::clicked, this, &TLexForm::RadioButton1Click);
    connect(RadioButton3, &QRadioButton::clicked, this, &TLexForm::RadioButton3Click);
    connect(RadioButton4, &QRadioButton::clicked, this, &TLexForm::RadioButton3Click);
    connect(ListView1, &QTreeWidget::itemDoubleClicked, this, &TLexForm::ListView1DblClick);
    connect(ListView2, &QTreeWidget::itemDoubleClicked, this, &TLexForm::ListView2DblClick);
    connect(Button1, &QPushButton::clicked, this, &TLexForm::accept);
    connect(Button2, &QPushButton::clicked, this, &TLexForm::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TLexForm::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TLexForm::Button4Click);
    connect(Button5, &QPushButton::clicked, this, &TLexForm::Button5Click);
    connect(Button6, &QPushButton::clicked, this, &TLexForm::Button6Click);
    nameControls();
    resize(407, 326);
    setMinimumSize(407, 326);
    FormCreate();
    // Connected only now: the tabs configured at creation list nothing.
    connect(PageControl1, &QTabWidget::currentChanged, this, &TLexForm::PageControl1Change);
}

TLexForm::~TLexForm()
{
    FormDestroy();
}

void TLexForm::createTab(QWidget* page, QRadioButton** user, QRadioButton** application, QLabel** count,
                         QTreeWidget** list, const char* const columns[3], const int widths[3])
{
    *user = new QRadioButton(QStringLiteral("User Lexicon"), page);
    *application = new QRadioButton(QStringLiteral("Application Lexicon"), page);
    *count = new QLabel(page);
    (*count)->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* top = new QHBoxLayout;
    top->addWidget(*user);
    top->addWidget(*application);
    top->addStretch(1);
    top->addWidget(*count);

    auto* view = new QTreeWidget(page);
    view->setColumnCount(3);
    view->setHeaderLabels(
        {QString::fromUtf8(columns[0]), QString::fromUtf8(columns[1]), QString::fromUtf8(columns[2])});
    for (int i = 0; i < 3; ++i)
        view->setColumnWidth(i, widths[i]);
    // Keeps the last column at the width given instead of stretching it to the edge.
    view->header()->setStretchLastSection(false);
    view->setRootIsDecorated(false);
    view->setItemsExpandable(false);
    view->setUniformRowHeights(true);
    view->setAllColumnsShowFocus(true);
    // Several rows can be selected; changing and deleting then work through them one by one.
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    // A double click is meant to open the entry dialog, so cells are not edited in place.
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The view does not take ownership of a delegate; having the view as its parent gets it
    // deleted.
    view->setItemDelegate(new GridDelegate(view));
    // The selection stays visible while the list has no focus.
    QPalette colours = view->palette();
    for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        colours.setColor(QPalette::Inactive, role, colours.color(QPalette::Active, role));
    view->setPalette(colours);
    // The Delete key is caught in eventFilter, which spares a subclass of the tree widget.
    view->installEventFilter(this);
    *list = view;

    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(top);
    layout->addWidget(view, 1);
}

// Controls carry their designer names, so they can be found by name.
void TLexForm::nameControls()
{
    const std::pair<QObject*, const char*> names[] = {{PageControl1, "PageControl1"},
                                                      {TabSheet1, "TabSheet1"},
                                                      {TabSheet2, "TabSheet2"},
                                                      {RadioButton1, "RadioButton1"},
                                                      {RadioButton2, "RadioButton2"},
                                                      {RadioButton3, "RadioButton3"},
                                                      {RadioButton4, "RadioButton4"},
                                                      {Label1, "Label1"},
                                                      {Label2, "Label2"},
                                                      {ListView1, "ListView1"},
                                                      {ListView2, "ListView2"},
                                                      {Button1, "Button1"},
                                                      {Button2, "Button2"},
                                                      {Button3, "Button3"},
                                                      {Button4, "Button4"},
                                                      {Button5, "Button5"},
                                                      {Button6, "Button6"}};
    for (const auto& [object, name] : names)
        object->setObjectName(QString::fromLatin1(name));
}

// Names for the lists and the count labels, which have no caption of their own.
void TLexForm::describeControls()
{
    PageControl1->setAccessibleName(QStringLiteral("辞書の言語"));
    // The tab bar is a widget of its own and takes the focus itself, so it needs the name as well.
    PageControl1->tabBar()->setAccessibleName(QStringLiteral("辞書の言語"));
    const std::pair<QTreeWidget*, const char*> lists[] = {{ListView1, "日本語の辞書の語句"},
                                                          {ListView2, "英語(US)の辞書の語句"}};
    for (const auto& [list, name] : lists)
        list->setAccessibleName(QString::fromUtf8(name));
    for (QLabel* count : {Label1, Label2})
        count->setAccessibleDescription(QStringLiteral("一覧の語句の数"));
    const std::pair<QPushButton*, const char*> buttons[] = {
        {Button2, "一覧の語句を辞書テキストファイルに保存する"},
        {Button3, "辞書テキストファイルの語句をユーザー辞書に読み込む"},
        {Button4, "ユーザー辞書に語句を追加する"},
        {Button5, "選択した語句を修正する"},
        {Button6, "選択した語句をユーザー辞書から削除する"}};
    for (const auto& [button, description] : buttons)
        button->setAccessibleDescription(QString::fromUtf8(description));
}

int TLexForm::PartOfSpeechFromName(int langId, const QString& name)
{
    return LexiconText::PartOfSpeechFromName(langId, name);
}

QString TLexForm::PartOfSpeechName(int langId, int partOfSpeech)
{
    return LexiconText::partOfSpeechName(langId, partOfSpeech);
}

int TLexForm::ListedKind(const QTreeWidget* list)
{
    // A list whose property was never set reads as 0.
    return list->property("Tag").toInt();
}

void TLexForm::FormCreate()
{
    // Returning here leaves the tabs as built, with no "Tag" and no radio button checked. The
    // callbacks are tested before each call because calling an empty one would fail.
    if (m_context.failureMark && m_context.failureMark())
        return;
    const bool japanese = m_context.hasJapaneseVoice && m_context.hasJapaneseVoice();
    // English needs the ENG_LEXICON setting besides a voice; Japanese needs only a voice.
    const bool english = m_context.hasEnglishVoice && m_context.hasEnglishVoice() && m_context.ini &&
                         m_context.ini->ENG_LEXICON;
    if (!japanese && !english) {
        // FormShow later takes the hidden tab widget as the sign that there is nothing to list.
        // The close button stays enabled.
        PageControl1->hide();
        setEditButtonsEnabled(false);
        return;
    }
    PageControl1->setTabVisible(PageControl1->indexOf(TabSheet1), japanese);
    PageControl1->setTabVisible(PageControl1->indexOf(TabSheet2), english);
    // The current page must be one of the visible tabs; Japanese wins when both are there.
    PageControl1->setCurrentWidget(japanese ? TabSheet1 : TabSheet2);
    // Marked as listing the user lexicon first, so selecting its button lists nothing.
    if (japanese) {
        ListView1->setProperty("Tag", int(SLTUser));
        RadioButton1->setChecked(true);
    }
    if (english) {
        ListView2->setProperty("Tag", int(SLTUser));
        RadioButton3->setChecked(true);
    }
}

void TLexForm::FormDestroy()
{
    // Safe to repeat on an empty pointer. A later ensureLexicon would create the object anew.
    m_lexicon.reset();
}

void TLexForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Shows sent by the window system do not list the words again, so the selection survives
    // minimising and restoring.
    if (!event->spontaneous())
        FormShow();
}

void TLexForm::FormShow()
{
    if (PageControl1->isHidden())
        return; // no lexicon language: nothing to list
    // Set before listing, because ListWords passes this number to the lexicon and does not work it
    // out from the list.
    CurrentLangId = PageControl1->currentWidget() == TabSheet1 ? kJapanese : kEnglish;
    ListWords(activeList());
}

void TLexForm::PageControl1Change()
{
    CurrentLangId = PageControl1->currentWidget() == TabSheet1 ? kJapanese : kEnglish;
    // repaint draws at once, so the English page is on screen before the listing keeps the program
    // busy.
    if (CurrentLangId == kEnglish)
        ListView2->repaint();
    ListWords(activeList());
}

QTreeWidget* TLexForm::activeList() const
{
    return PageControl1->currentWidget() == TabSheet1 ? ListView1 : ListView2;
}

int TLexForm::langIdOf(const QTreeWidget* list) const
{
    return list == ListView1 ? kJapanese : kEnglish;
}

WordEntryForm* TLexForm::entryFor(const QTreeWidget* list) const
{
    // Written as an if because the two entry forms are of different classes, and a conditional
    // expression would find no common pointer type for them.
    if (list == ListView1)
        return m_japaneseEntry;
    return m_englishEntry;
}

void TLexForm::setEditButtonsEnabled(bool enabled)
{
    // Saving and loading are switched together with the editing buttons; Button1, which closes the
    // dialog, is left out.
    for (QPushButton* button : {Button2, Button3, Button4, Button5, Button6})
        button->setEnabled(enabled);
}

// The list passed must belong to CurrentLangId: its radio buttons and count label are chosen by
// the list, but the words are read by the language number.
void TLexForm::ListWords(QTreeWidget* list)
{
    const bool japanese = list == ListView1;
    const bool user = (japanese ? RadioButton1 : RadioButton3)->isChecked();
    QLabel* count = japanese ? Label1 : Label2;
    const int kind = user ? SLTUser : SLTApp;
    // Recorded before the words are read, so the radio button handlers can tell whether a click
    // really changes the lexicon.
    list->setProperty("Tag", kind);
    QPalette colours = list->palette();
    // The application lexicon gets the button colour as its background, to show that it cannot be
    // edited. The colour comes from the dialog's palette, since the list's own Base may still hold
    // the one set last time.
    colours.setColor(QPalette::Base, palette().color(user ? QPalette::Base : QPalette::Button));
    list->setPalette(colours);
    setEditButtonsEnabled(user);
    list->clear();

    if (!ensureLexicon()) {
        m_context.msg->ReportUtf8(MSG_ERROR, "SAPI 5.1: Lexiconオブジェクトが作成できません");
        return;
    }
    // Rows are added in one go, so a large lexicon is listed in one repaint.
    list->setUpdatesEnabled(false);
    std::vector<LexiconText::Row> rows;
    bool failed = false;
    // The failure is caught here so that control reaches the line below that switches updates on
    // again; only then is the message shown.
    try {
        SP_CHECK(LexiconText::listRows(*m_lexicon, kind, CurrentLangId, &rows));
    } catch (const SpError&) {
        failed = true; // the rows listed so far stay
    }
    QList<QTreeWidgetItem*> items;
    for (const LexiconText::Row& row : rows)
        items << new QTreeWidgetItem({row.word, row.partOfSpeech, row.pronunciation});
    // The tree widget takes ownership of the items, and its clear deletes them at the next
    // listing.
    list->addTopLevelItems(items);
    list->setUpdatesEnabled(true);
    if (failed) {
        m_context.msg->ReportUtf8(MSG_ERROR, "SAPI 5.1: Lexiconオブジェクトにアクセスできません");
        return;
    }
    const int n = int(rows.size());
    if (japanese)
        count->setText(QString::number(n) + QStringLiteral("件 "));
    else
        count->setText(n == 1 ? QStringLiteral("1word ") : QString::number(n) + QStringLiteral("words "));
}

void TLexForm::RadioButton1Click()
{
    // Lists again only when the choice differs from what is shown. With the user lexicon listed,
    // clicking its button compares true with true and does nothing; clicking the other compares
    // false with true and lists.
    if (RadioButton1->isChecked() != (ListedKind(ListView1) == SLTUser))
        ListWords(ListView1);
}

void TLexForm::RadioButton3Click()
{
    if (RadioButton3->isChecked() != (ListedKind(ListView2) == SLTUser))
        ListWords(ListView2);
}

bool TLexForm::ensureLexicon()
{
    // Created on first use and then kept. After a failure the pointer is empty, so the next call
    // tries again.
    if (!m_lexicon && (Failed(SpLexicon::create(&m_lexicon)) || !m_lexicon))
        m_lexicon.reset();
    return m_lexicon != nullptr;
}

HRESULT TLexForm::addPronunciation(const QString& word, int partOfSpeech, const QString& pronunciation)
{
    if (!ensureLexicon())
        return E_POINTER;
    return m_lexicon->AddPronunciation(word, CurrentLangId, partOfSpeech, pronunciation);
}

HRESULT TLexForm::removePronunciation(const QString& word, int partOfSpeech, const QString& pronunciation)
{
    if (!ensureLexicon())
        return E_POINTER;
    return m_lexicon->RemovePronunciation(word, CurrentLangId, partOfSpeech, pronunciation);
}

void TLexForm::reportWordFailure(const QTreeWidget* list, const QString& word, const char* failure)
{
    const bool japanese = list == ListView1;
    // Report takes text in the code page, so each part is converted before joining: the UTF-8
    // literals one way, the word from its QString another. For "cat" in the English list the
    // message starts with word "cat", followed by the failure text.
    const std::string text = CodePage::fromUtf8(japanese ? "語句「" : "word \"") +
                             CodePage::fromQString(word) + CodePage::fromUtf8(japanese ? "」" : "\"") +
                             CodePage::fromUtf8(failure);
    m_context.msg->Report(MSG_ERROR, text);
}

void TLexForm::Button4Click()
{
    QTreeWidget* list = activeList();
    QString word, pronunciation;
    int partOfSpeech = -1; // no item has it: the first one is selected
    // Mode 1 marks an addition; ModifySelectedWords passes 2. Cancelling leaves the lexicon and
    // the list alone.
    if (!runEntry(entryFor(list), 1, &word, &partOfSpeech, &pronunciation))
        return;
    if (Failed(addPronunciation(word, partOfSpeech, pronunciation)))
        m_context.msg->ReportUtf8(MSG_ERROR, "語句が追加できませんでした");
    // The list is read again even when adding failed, so it shows what the lexicon really holds.
    ListWords(list);
}

// Shows the entry dialog with the fields given (an unknown part of speech
// selects the first item); on OK the fields come back as they stand.
bool TLexForm::runEntry(WordEntryForm* entry, int mode, QString* word, int* partOfSpeech,
                        QString* pronunciation)
{
    // The same form serves every call, so all its fields are overwritten and nothing from an
    // earlier word remains.
    entry->Edit1->setText(*word);
    // findData returns -1 for a value no item has, and max turns that into 0, the first item.
    entry->ComboBox1->setCurrentIndex(std::max(0, entry->ComboBox1->findData(*partOfSpeech)));
    entry->Edit2->setText(*pronunciation);
    entry->EntryMode = mode;
    // On cancel the caller's variables keep the values they came with.
    if (entry->exec() != QDialog::Accepted)
        return false;
    *word = entry->Edit1->text();
    *partOfSpeech = entry->ComboBox1->currentData().toInt();
    *pronunciation = entry->Edit2->text();
    return true;
}

void TLexForm::Button5Click()
{
    ModifySelectedWords(activeList());
}

void TLexForm::ListView1DblClick()
{
    // Button5 needs no such test, as it is disabled while the application lexicon is listed; a
    // double click still arrives then.
    if (ListedKind(ListView1) == SLTUser)
        ModifySelectedWords(ListView1);
}

void TLexForm::ListView2DblClick()
{
    if (ListedKind(ListView2) == SLTUser)
        ModifySelectedWords(ListView2);
}

void TLexForm::ModifySelectedWords(QTreeWidget* list)
{
    WordEntryForm* entry = entryFor(list);
    const int langId = langIdOf(list);
    bool changed = false;
    // Each selected row gets its own dialog in turn. The list is not rebuilt inside the loop, so
    // indexes, row pointers and the selection stay valid.
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = list->topLevelItem(i);
        if (!row->isSelected())
            continue;
        const QString oldWord = row->text(0);
        // The column holds the displayed name; the lexicon wants the number, and the name has to
        // be looked up in the list's language.
        const int oldPart = PartOfSpeechFromName(langId, row->text(1));
        const QString oldPronunciation = row->text(2);
        // The old values are kept apart from the edited ones because removing the entry needs them
        // exactly as listed.
        QString word = oldWord, pronunciation = oldPronunciation;
        int part = oldPart;
        // Cancelling skips this word only; the next selected one is still offered.
        if (!runEntry(entry, 2, &word, &part, &pronunciation))
            continue;
        // Pressing OK without a change must not remove and add the same entry.
        if (word == oldWord && part == oldPart && pronunciation == oldPronunciation)
            continue;
        // Without the old entry gone the new one is not added.
        if (Failed(removePronunciation(oldWord, oldPart, oldPronunciation))) {
            reportWordFailure(list, word, "が修正できませんでした");
            break;
        }
        // Set before the new entry is added: the old one is already gone, so the list has to be
        // read again even if adding fails.
        changed = true;
        if (Failed(addPronunciation(word, part, pronunciation))) {
            reportWordFailure(list, word, "が修正できませんでした");
            break;
        }
    }
    // Reading the list again deletes its rows, so it waits until the loop is over.
    if (changed)
        ListWords(list);
    list->setFocus();
}

void TLexForm::Button6Click()
{
    DeleteSelectedWords(activeList());
}

void TLexForm::ListView1KeyDown(int key)
{
    // key() leaves modifiers out. The lexicon kind is tested because the key arrives even when the
    // delete button is disabled.
    if (key == Qt::Key_Delete && ListedKind(ListView1) == SLTUser)
        DeleteSelectedWords(ListView1);
}

void TLexForm::ListView2KeyDown(int key)
{
    if (key == Qt::Key_Delete && ListedKind(ListView2) == SLTUser)
        DeleteSelectedWords(ListView2);
}

bool TLexForm::eventFilter(QObject* watched, QEvent* event)
{
    // Delete with any of Shift, Ctrl or Alt; the list still gets the key.
    if (event->type() == QEvent::KeyPress) {
        // The cast holds because the event type has just been checked.
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (watched == ListView1)
            ListView1KeyDown(key);
        else if (watched == ListView2)
            ListView2KeyDown(key);
    }
    return QDialog::eventFilter(watched, event);
}

void TLexForm::DeleteSelectedWords(QTreeWidget* list)
{
    // With nothing selected there is no question to ask.
    if (list->selectedItems().isEmpty())
        return;
    if (m_context.msg->AskUtf8(MSG_WARNING, "選択された語句を削除してよろしいですか？") != MSG_YES)
        return;
    const int langId = langIdOf(list);
    bool changed = false;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = list->topLevelItem(i);
        if (!row->isSelected())
            continue;
        if (Failed(removePronunciation(row->text(0), PartOfSpeechFromName(langId, row->text(1)),
                                       row->text(2)))) {
            reportWordFailure(list, row->text(0), "が削除できませんでした");
            // The first failure ends the run: words before it are deleted, those after it are
            // untouched, and the list is read again if any were removed.
            break;
        }
        changed = true;
    }
    if (changed)
        ListWords(list);
    list->setFocus();
}

void TLexForm::Button2Click()
{
    QTreeWidget* list = activeList();
    // An empty list ends here, before a file is asked for.
    if (list->topLevelItemCount() == 0)
        return;
    // Cleared first, so a missing chooser cannot bring back the name of the last file. The
    // chooser's second argument is true for saving and false for loading.
    LexFileName.clear();
    if (m_context.chooseLexiconFile)
        LexFileName = m_context.chooseLexiconFile(this, true);
    if (LexFileName.isEmpty())
        return;
    Button2->setEnabled(false);
    {
        WaitCursor wait;
        bool written = false;
        try {
            std::vector<LexiconText::Row> rows;
            // The rows are copied from the list as displayed, with the part of speech as its name,
            // and the lexicon is not read again.
            for (int i = 0; i < list->topLevelItemCount(); ++i) {
                const QTreeWidgetItem* row = list->topLevelItem(i);
                rows.push_back({row->text(0), row->text(1), row->text(2)});
            }
            written = LexiconText::write(LexFileName, rows);
        } catch (const std::bad_alloc&) {
            m_context.msg->ReportUtf8(MSG_ERROR, "StringListが作成できませんでした");
            // This return skips the line at the end that enables the button, so it is done here
            // too.
            Button2->setEnabled(true);
            return;
        }
        if (!written)
            m_context.msg->ReportUtf8(MSG_ERROR, "ファイルに書き出せませんでした");
    }
    Button2->setEnabled(true);
}

void TLexForm::Button3Click()
{
    LexFileName.clear();
    if (m_context.chooseLexiconFile)
        LexFileName = m_context.chooseLexiconFile(this, false);
    if (LexFileName.isEmpty())
        return;
    Button3->setEnabled(false);
    std::unique_ptr<SpPhoneConverter> converter;
    if (Failed(SpPhoneConverter::create(&converter)) || !converter) {
        m_context.msg->ReportUtf8(MSG_ERROR, "SAPI 5.1: PhoneConverterオブジェクトが作成できません");
        Button3->setEnabled(true);
        return;
    }
    // The converter needs the language before the import uses it to turn the file's pronunciations
    // into phones.
    converter->put_LanguageId(CurrentLangId);
    if (!ensureLexicon()) {
        m_context.msg->ReportUtf8(MSG_ERROR, "SAPI 5.1: Lexiconオブジェクトが作成できません");
        Button3->setEnabled(true);
        return;
    }
    LexiconText::ImportResult result;
    try {
        // Ends with the try block, so the normal cursor is back before any message is shown.
        WaitCursor wait;
        result = LexiconText::import(LexFileName, CurrentLangId, *m_lexicon, *converter);
    } catch (const std::bad_alloc&) {
        m_context.msg->ReportUtf8(MSG_ERROR, "StringListが作成できませんでした");
        Button3->setEnabled(true);
        return;
    }
    converter.reset();
    // The counts are compared only when the file could be read. With 10 lines and 8 processed, the
    // message reports 2 of 10 as not processed.
    if (result.readFailed)
        m_context.msg->ReportUtf8(MSG_ERROR, "ファイルを読み込めませんでした");
    else if (result.processed != result.lines)
        m_context.msg->ReportUtf8(MSG_INFO, "全" + std::to_string(result.lines) + "件のうち" +
                                                std::to_string(result.lines - result.processed) +
                                                "件処理できない行がありました");
    // Done after a partial or failed import as well, since some words may already have been added.
    ListWords(activeList());
    Button3->setEnabled(true);
}
