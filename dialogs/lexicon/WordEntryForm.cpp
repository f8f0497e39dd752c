// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/lexicon/WordEntryForm.h"

#include "base/Msg.h"
#include "base/SpError.h"
#include "speech/platform/Lexicon.h"

#include <QComboBox>
#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <algorithm>
#include <iterator>
#include <memory>

namespace {

// Builds and runs a fixed-size dialog for typing in one word, its part of speech and its
// pronunciation, with texts and symbols taken from a WordEntryLayout. The constructor creates the
// widgets; FormCreate later supplies the converter language and the values behind the
// part-of-speech items. Showing the dialog refreshes its caption and focus. The mark buttons write
// into the pronunciation at the spot remembered when that field lost the focus. OK accepts once
// its checks pass, and the answers stay in the fields for the caller to read.
constexpr int kHeight = 432;

// Widgets here are placed by hand without a layout, so adjustSize has to fit the label to its
// text; otherwise a long caption would be cut at the default size.
QLabel* label(const char* text, QWidget* parent, int x, int y)
{
    auto* l = new QLabel(QString::fromUtf8(text), parent);
    l->move(x, y);
    l->adjustSize();
    return l;
}

QFont fixedFont(bool japanese)
{
    QFont font;
    // IPA Gothic stands in for the fixed-pitch Japanese font the table is laid out for.
    if (japanese)
        font.setFamilies(
            {QStringLiteral("ＭＳ ゴシック"), QStringLiteral("IPAGothic"), QStringLiteral("monospace")});
    else
        font.setFamilies({QStringLiteral("Courier New"), QStringLiteral("monospace")});
    // The hint picks a typewriter-like substitute when none of the named families is installed.
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setPixelSize(12);
    return font;
}

} // namespace

// Works on character codes, so a tab goes but the ideographic space (code 12288) stays. For "  ab
// " begin stops at 2 and end at 4, leaving "ab"; for blanks alone the two meet and the result is
// empty.
QString trimBlanks(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= 32)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 32)
        --end;
    return text.mid(begin, end - begin);
}

// The layout's texts are plain pointers that are read again on showing and on OK, so the strings
// must outlive the form, as literals do. The symbol table comes before the marks because it
// creates Panel1, their parent, and the tab order comes last because it links finished widgets.
WordEntryForm::WordEntryForm(const DialogContext& context, WordEntryLayout layout, QWidget* parent)
    : QDialog(parent), m_context(context), m_layout(std::move(layout))
{
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // A dialog is a window of its own and does not inherit its parent's font. Set it before
    // createFields, which measures the captions with it.
    if (parent)
        setFont(parent->font());
    createFields();
    createSymbolTable();
    createMarkButtons();
    createButtons();
    setTabOrders();
    // The mark buttons are named Button1 upwards in createMarkButtons, so the names Button13 and
    // Button14 stay unique with up to 12 marks.
    const std::pair<QObject*, const char*> names[] = {
        {Edit1, "Edit1"}, {ComboBox1, "ComboBox1"}, {Edit2, "Edit2"},      {Panel1, "Panel1"},
        {Memo1, "Memo1"}, {Button13, "Button13"},   {Button14, "Button14"}};
    for (const auto& [object, name] : names)
        object->setObjectName(QString::fromLatin1(name));
    setFixedSize(m_layout.width, kHeight);
}

void WordEntryForm::createFields()
{
    // Right of the widest caption: "Part of Speech" is wider than the space the Japanese ones need.
    const QFontMetrics metrics(font());
    // The 16 is the 8-pixel left margin plus an 8-pixel gap. A widest caption of 100 pixels puts
    // the fields at 116, and a 400-pixel form then leaves them 276 wide; captions up to 72 pixels
    // keep the minimum of 88.
    const int fieldX =
        std::max({88, 16 + metrics.horizontalAdvance(QString::fromUtf8(m_layout.wordLabel)),
                  16 + metrics.horizontalAdvance(QString::fromUtf8(m_layout.partLabel)),
                  16 + metrics.horizontalAdvance(QString::fromUtf8(m_layout.pronunciationLabel))});
    const int fieldWidth = m_layout.width - fieldX - 8;

    QLabel* wordLabel = label(m_layout.wordLabel, this, 8, 12);
    Edit1 = new QLineEdit(this);
    Edit1->setGeometry(fieldX, 8, fieldWidth, 22);
    QLabel* partLabel = label(m_layout.partLabel, this, 8, 40);
    ComboBox1 = new QComboBox(this); // a drop-down list: not editable
    ComboBox1->setGeometry(fieldX, 36, fieldWidth, 22);
    for (const WordEntryLayout::Item& item : m_layout.items)
        ComboBox1->addItem(QString::fromUtf8(item.text));
    QLabel* pronunciationLabel = label(m_layout.pronunciationLabel, this, 8, 68);
    Edit2 = new QLineEdit(this);
    Edit2->setGeometry(fieldX, 64, fieldWidth, 22);
    Edit2->setFont(fixedFont(m_layout.japaneseFont));
    Edit2->installEventFilter(this);
    // Text changed from outside while the field has no focus makes the remembered positions
    // meaningless, so they are dropped. insertMark's own insertion ends up here too when the field
    // is unfocused.
    connect(Edit2, &QLineEdit::textChanged, this, [this] {
        if (!Edit2->hasFocus())
            m_selectionKept = false;
    });
    // The captions name the fields; the screen reader takes them as the fields' names.
    const std::pair<QLabel*, QWidget*> buddies[] = {
        {wordLabel, Edit1}, {partLabel, ComboBox1}, {pronunciationLabel, Edit2}};
    for (const auto& [caption, field] : buddies) {
        caption->setBuddy(field);
        field->setAccessibleName(caption->text());
    }
}

void WordEntryForm::createSymbolTable()
{
    label(m_layout.tableHeading, this, 8, 96);
    Panel1 = new QFrame(this);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setGeometry(8, 114, m_layout.width - 16, 274);
    label(m_layout.generalHeading, Panel1, 8, 4);
    Memo1 = new QPlainTextEdit(Panel1);
    Memo1->setGeometry(8, 22, 122, 244);
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setFont(fixedFont(m_layout.japaneseFont));
    // Read-only text on the button colour does not look like a field to type in.
    QPalette grey = Memo1->palette();
    grey.setColor(QPalette::Base, grey.color(QPalette::Button));
    Memo1->setPalette(grey);
    Memo1->setPlainText(m_layout.symbolTable.join(QLatin1Char('\n')));
    Panel1->setAccessibleName(QString::fromUtf8(m_layout.tableHeading));
    Memo1->setAccessibleName(QString::fromUtf8(m_layout.tableHeading) + QStringLiteral(" (") +
                             QString::fromUtf8(m_layout.generalHeading) + QLatin1Char(')'));
}

void WordEntryForm::createMarkButtons()
{
    label(m_layout.specialHeading, Panel1, 138, 4);
    const int count = int(m_layout.marks.size());
    // Rows shrink to fit 242 pixels of the panel: 9 marks get the full 26, 10 get 24 and 12 get
    // 20. The test for zero avoids a division by zero when a layout has no marks.
    const int step = count > 0 ? std::min(26, 242 / count) : 0;
    QPalette yellow = palette();
    yellow.setColor(QPalette::Base, Qt::yellow);
    yellow.setColor(QPalette::Text, Qt::black);
    for (int i = 0; i < count; ++i) {
        const int y = 22 + i * step;
        auto* box = new QLineEdit(QString::fromUtf8(m_layout.marks[size_t(i)].symbol), Panel1);
        box->setGeometry(138, y, 24, step - 2);
        box->setReadOnly(true);
        // Clicking a box must not take the focus, so the pronunciation keeps its cursor and
        // selection.
        box->setFocusPolicy(Qt::NoFocus);
        box->setAlignment(Qt::AlignCenter);
        box->setPalette(yellow);
        box->setObjectName(QStringLiteral("MarkBox%1").arg(i + 1));
        const QString caption = QString::fromUtf8(m_layout.marks[size_t(i)].caption);
        const QString symbol = QString::fromUtf8(m_layout.marks[size_t(i)].symbol);
        box->setAccessibleName(caption + QStringLiteral("の記号"));
        auto* button = new QPushButton(caption, Panel1);
        // Several captions are alike ("Sentence terminator"): the mark tells them apart.
        button->setAccessibleName(caption + QStringLiteral(" 「") + symbol + QStringLiteral("」"));
        button->setAccessibleDescription(QStringLiteral("発音に「") + symbol + QStringLiteral("」を入れる"));
        button->setGeometry(166, y, Panel1->width() - 174, step - 2);
        // The 1-based tag ties the button to its box: Button1Click passes it on and markBox looks
        // up tag - 1. Both lists must therefore grow together, in the order of the marks.
        button->setProperty("Tag", i + 1);
        button->setObjectName(QStringLiteral("Button%1").arg(i + 1));
        connect(button, &QPushButton::clicked, this, &WordEntryForm::Button1Click);
        m_markBoxes << box;
        m_markButtons << button;
    }
}

void WordEntryForm::createButtons()
{
    Button14 = new QPushButton(QStringLiteral("OK"), this);
    Button14->setGeometry(m_layout.width - 168, 398, 76, 26);
    Button14->setDefault(true);
    Button13 = new QPushButton(QStringLiteral("Cancel"), this);
    Button13->setGeometry(m_layout.width - 84, 398, 76, 26);
    connect(Button14, &QPushButton::clicked, this, &WordEntryForm::Button14Click);
    connect(Button13, &QPushButton::clicked, this, &WordEntryForm::reject);
}

// Word, part of speech, pronunciation, the symbols, OK, Cancel.
void WordEntryForm::setTabOrders()
{
    QWidget* order[] = {Edit1, ComboBox1, Edit2, Memo1};
    for (size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(order[i], order[i + 1]);
    // Chaining from the last widget linked also covers a layout without marks, where Memo1 leads
    // straight to OK.
    QWidget* previous = Memo1;
    for (QPushButton* button : m_markButtons) {
        setTabOrder(previous, button);
        previous = button;
    }
    setTabOrder(previous, Button14);
    setTabOrder(Button14, Button13);
}

// Kept apart from the constructor. When the failure mark is set it returns early, leaving
// ConverterLangId as it was and the items without values. The item data goes by position, so the
// combo box must still hold the items in the order createFields added them.
void WordEntryForm::FormCreate()
{
    if (m_context.failureMark && m_context.failureMark())
        return;
    ConverterLangId = m_layout.converterLangId;
    for (int i = 0; i < int(m_layout.items.size()); ++i)
        ComboBox1->setItemData(i, m_layout.items[size_t(i)].value);
}

void WordEntryForm::setVisible(bool visible)
{
    QDialog::setVisible(visible);
    // After the dialog's own showing, which hands its focus widget a tab
    // focus that would select the whole word.
    if (visible)
        FormShow();
}

// EntryMode has to be set before the dialog is shown, since the caption is chosen here. The cursor
// goes to the start so that a long word already filled in shows from its beginning.
void WordEntryForm::FormShow()
{
    setWindowTitle(QString::fromUtf8(EntryMode == 1 ? m_layout.addCaption : m_layout.modifyCaption));
    Edit1->setFocus();
    Edit1->setCursorPosition(0);
    Edit1->deselect();
}

void WordEntryForm::Button1Click()
{
    // sender() is null when this is called directly rather than by a signal; tag 0 then matches no
    // box.
    const QObject* button = sender();
    insertMark(button ? button->property("Tag").toInt() : 0);
}

bool WordEntryForm::eventFilter(QObject* watched, QEvent* event)
{
    // The filter sees the event before the line edit handles it, while the selection is still
    // there. Without a selection selectionStart gives -1, so the cursor position is kept with
    // length 0.
    if (watched == Edit2 && event->type() == QEvent::FocusOut) {
        m_selectionKept = true;
        m_keptStart = Edit2->hasSelectedText() ? Edit2->selectionStart() : Edit2->cursorPosition();
        m_keptLength = int(Edit2->selectedText().size());
    } else if (watched == Edit2 && event->type() == QEvent::FocusIn) {
        m_selectionKept = false;
    }
    return QDialog::eventFilter(watched, event);
}

// Restores the remembered selection or cursor, then lets insert replace what is selected. With
// "abcde", "bc" selected and a one-character mark, start is 1, the text becomes "a", the mark and
// "de", and the cursor ends at 2. An unknown tag gives an empty mark, which still deletes a
// selection.
void WordEntryForm::insertMark(int tag)
{
    const QLineEdit* box = markBox(tag);
    const QString mark = box ? box->text() : QString();
    if (!Edit2->hasFocus() && m_selectionKept) {
        if (m_keptLength > 0)
            Edit2->setSelection(m_keptStart, m_keptLength);
        else
            Edit2->setCursorPosition(m_keptStart);
    }
    // Taken before the insertion, which moves the cursor. With a selection its left end counts,
    // whichever end the cursor is at.
    const int start = Edit2->hasSelectedText() ? Edit2->selectionStart() : Edit2->cursorPosition();
    Edit2->insert(mark);
    // Clicked with the mouse, the button took the focus: give it back behind the mark.
    Edit2->setFocus();
    Edit2->deselect();
    Edit2->setCursorPosition(start + int(mark.size()));
}

// Checks the word first, then the pronunciation, and leaves the dialog open on a failure. Trimming
// applies to the checked copies alone: the fields keep their blanks, so whoever reads them after
// accept must trim for itself.
void WordEntryForm::Button14Click()
{
    if (trimBlanks(Edit1->text()).isEmpty()) {
        m_context.msg->ReportUtf8(MSG_INFO, "語句を指定してください");
        Edit1->setFocus();
        return;
    }
    std::unique_ptr<SpPhoneConverter> converter;
    if (Failed(SpPhoneConverter::create(&converter)) || !converter) {
        m_context.msg->ReportUtf8(MSG_ERROR, "SAPI 5.1: PhoneConverterオブジェクトが作成できません");
        return;
    }
    // The language must be set before PhoneToId, as it decides which symbols are valid.
    converter->put_LanguageId(ConverterLangId);
    // The conversion serves only as the check; its ids are not kept.
    try {
        std::vector<int> ids;
        SP_CHECK(converter->PhoneToId(trimBlanks(Edit2->text()), &ids));
    } catch (const SpError&) {
        m_context.msg->ReportUtf8(MSG_INFO, m_layout.rejectedMessage);
        Edit2->setFocus();
        return;
    }
    // Frees the converter before accept hides the dialog and its signals reach other code.
    converter.reset();
    accept();
}
