// SPDX-License-Identifier: GPL-3.0-or-later
// The options and about dialog and the TTS XML help: texts, the close check
// on every way of closing, the pages with their colours, the tab rows.
#include "base/Msg.h"
#include "dialogs/DialogContext.h"
#include "dialogs/help/TabRows.h"
#include "dialogs/help/XMLFrm.h"
#include "dialogs/options/OptFrm.h"
#include "settings/Ini.h"
#include "share/icons/ProgramIcon.h"
#include "speech/platform/VoiceCatalog.h"
#include "tests/support/Recorder.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>
#include <ostream>

namespace {

// The colours the help pages are checked against: green for tags, navy for values and option
// headings, black for plain text and markers.
const QColor kGreen(0x00, 0x80, 0x00);
const QColor kNavy(0x00, 0x00, 0x80);
const QColor kBlack(0x00, 0x00, 0x00);

// --- Options and about ------------------------------------------------------------

class OptFormTest : public ::testing::Test {
protected:
    // The members are built in the order they are declared, so the presenter exists before the
    // message object that points to it, and that one before the settings. The context then holds
    // plain pointers to them, valid as long as the fixture lives.
    OptFormTest() : msg(&presenter), ini(&msg)
    {
        context.ini = &ini;
        context.msg = &msg;
    }
    RecordingPresenter presenter;
    CMsg msg;
    CIni ini;
    DialogContext context;
};

TEST_F(OptFormTest, AboutPanelGroupAndNote)
{
    TOptForm form(context);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Orvel"));
    EXPECT_EQ(form.Label1->text(), QStringLiteral("Orvel  Version 1.0.0"));
    EXPECT_TRUE(form.Label1->font().bold());
    // The licence and the credit of the kanji readings' dictionary, shown whole.
    auto* credits = form.findChild<QLabel*>(QStringLiteral("Credits"));
    ASSERT_NE(credits, nullptr);
    EXPECT_TRUE(credits->text().contains(QStringLiteral("GPL-3.0-or-later")));
    EXPECT_TRUE(credits->text().contains(QStringLiteral("KANJIDIC")));
    EXPECT_TRUE(credits->text().contains(QStringLiteral("CC BY-SA 4.0")));
    // A word-wrapped label reports the height its text needs at the current width; needing more
    // than it has would hide the last lines.
    EXPECT_LE(credits->heightForWidth(credits->width()), credits->height()) << "the credit is cut";
    ASSERT_FALSE(form.Image1->pixmap().isNull());
    EXPECT_EQ(form.Image1->pixmap().size(), QSize(32, 32));
    EXPECT_EQ(form.Button1->text(), QStringLiteral("デフォルトに戻す"));
    EXPECT_EQ(form.Button2->text(), QStringLiteral("OK"));
    EXPECT_TRUE(form.Button2->isDefault());
    EXPECT_EQ(form.minimumSize(), form.maximumSize()) << "a fixed-size dialog";
    const char* const note[] = {"注意", "システム環境によっては", "ここであまり大きなサイズを指定して",
                                "実際にそのサイズの行を処理しようとすると",
                                "Voiceエンジンが処理しきれないことがあります。"};
    // The labels are numbered from 1 and the array from 0, so note[0] is checked against Note1.
    for (int i = 0; i < 5; ++i) {
        auto* line = form.findChild<QLabel*>(QStringLiteral("Note%1").arg(i + 1));
        ASSERT_NE(line, nullptr) << i;
        EXPECT_EQ(line->text(), QString::fromUtf8(note[i]));
    }
    // This caption is looked for among the texts of all labels, so the test does not depend on the
    // name of the label that shows it.
    QStringList captions;
    for (const QLabel* label : form.findChildren<QLabel*>())
        captions << label->text();
    EXPECT_TRUE(captions.contains(QStringLiteral("Kバイト")));
}

TEST_F(OptFormTest, TheAozoraBoxShowsAndStoresTheSetting)
{
    // Both starting states are tried, each with a new form, so neither a box stuck in one state
    // nor a value that is merely left alone can pass.
    for (const bool on : {true, false}) {
        ini.AOZORA = on;
        TOptForm form(context);
        form.show();
        EXPECT_EQ(form.CheckBox1->isChecked(), on);
        EXPECT_TRUE(form.CheckBox1->text().contains(QStringLiteral("青空文庫")));
        form.CheckBox1->setChecked(!on);
        form.Button2->click();
        // The box was turned over before OK, so a setting that began as true must now be 0, and
        // one that began as false must be 1.
        EXPECT_EQ(ini.AOZORA, on ? 0 : 1);
    }
}

// The compressed audio files' quality: shown from the settings, stored on closing.
TEST_F(OptFormTest, QualityOfCompressedFilesIsShownAndStored)
{
    ini.OUT_QUALITY = 2;
    TOptForm form(context);
    form.show();
    ASSERT_EQ(form.ComboBox1->count(), 5);
    // The setting counts from 1 and the list from 0: quality 2 selects index 1, and choosing index
    // 4 below stores 5.
    EXPECT_EQ(form.ComboBox1->currentIndex(), 1);
    EXPECT_TRUE(form.ComboBox1->itemText(2).startsWith(QStringLiteral("3 標準（Opus 24 kbps")));
    form.ComboBox1->setCurrentIndex(4);
    form.Button2->click();
    EXPECT_EQ(ini.OUT_QUALITY, 5);
    // Checked again after showing, since the size limits must still be equal then.
    EXPECT_EQ(form.minimumSize(), form.maximumSize());
}

TEST(ProgramIconTest, RenderedInEverySizeADesktopUses)
{
    const QList<QSize> sizes = programIcon().availableSizes();
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        EXPECT_TRUE(sizes.contains(QSize(size, size))) << size;
        const QImage image(QStringLiteral(":/icons/hicolor/%1x%1/apps/orvel.png").arg(size));
        // A missing or unreadable picture loads with an empty size, so the test ends here before
        // it reads pixels from it.
        ASSERT_EQ(image.size(), QSize(size, size)) << size;
        // Pixels that are more than about half opaque are counted. At size 16 there are 256, and
        // more than 85 of them must be.
        int opaque = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                opaque += image.pixelColor(x, y).alpha() > 128 ? 1 : 0;
        EXPECT_GT(opaque, size * size / 3) << "a picture, not an empty square: " << size;
    }
}

TEST_F(OptFormTest, ShowingFillsTheFieldWithTheCaretAfterTheFirstCharacter)
{
    // Set before the form is shown, because the field takes its text from the settings at that
    // point.
    ini.MAX_IN_SIZE = 128;
    TOptForm form(context);
    form.show();
    EXPECT_EQ(form.Edit1->text(), QStringLiteral("128"));
    EXPECT_FALSE(form.Edit1->hasSelectedText());
    // Position 1 is between the "1" and the "2" of 128, and with nothing selected a typed digit is
    // inserted there instead of replacing the number.
    EXPECT_EQ(form.Edit1->cursorPosition(), 1);
    // Closing unchanged stores the same value again; the default button alone stores nothing.
    form.Button2->click();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(ini.MAX_IN_SIZE, 128);
    // The same form is shown a second time, so it must be usable again after it was closed with
    // OK.
    form.show();
    form.Button1->click();
    EXPECT_EQ(form.Edit1->text(), QStringLiteral("4"));
    // The default button changes the field alone; the 4 reaches the settings when OK closes the
    // form.
    EXPECT_EQ(ini.MAX_IN_SIZE, 128);
    form.Button2->click();
    EXPECT_EQ(ini.MAX_IN_SIZE, 4);
    EXPECT_TRUE(presenter.messages().empty()) << presenter.dump();
}

// The ways a user can close the dialog; each must lead to the same check of the field.
enum class Closing { Ok, CloseBox, Escape };

// One text typed into the size field and what closing must do with it. For a refused text the
// stored number is not looked at.
struct CloseCase {
    const char* text;
    bool accepted;
    int stored; // when accepted
};

// GoogleTest finds this function through the type's namespace and uses it to name the case in its
// output, so a failure shows the typed text instead of raw bytes.
void PrintTo(const CloseCase& c, std::ostream* os)
{
    *os << '"' << c.text << '"';
}

// The parameter is a pair of text and way of closing, as Combine delivers it.
class OptFormClose : public OptFormTest,
                     public ::testing::WithParamInterface<std::tuple<CloseCase, Closing>> {};

TEST_P(OptFormClose, EveryWayOfClosingRunsTheSameCheck)
{
    const auto [c, closing] = GetParam();
    // No accepted case stores 9, so a 9 afterwards means nothing was written, and an accepted
    // value can't be mistaken for the starting one.
    ini.MAX_IN_SIZE = 9;
    TOptForm form(context);
    form.show();
    form.Edit1->setText(QString::fromUtf8(c.text));
    // The focus is moved away from the field first. Otherwise the check that a refusal returns it
    // to the field would pass without any move.
    form.Button1->setFocus();
    if (closing == Closing::Ok)
        form.Button2->click();
    else if (closing == Closing::CloseBox)
        form.close();
    else
        QTest::keyClick(&form, Qt::Key_Escape);
    if (c.accepted) {
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(ini.MAX_IN_SIZE, c.stored);
        EXPECT_TRUE(presenter.messages().empty()) << presenter.dump();
    } else {
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(ini.MAX_IN_SIZE, 9) << "nothing is stored";
        // Exactly one message is required, and the assertion ends the test before an empty list is
        // indexed.
        ASSERT_EQ(presenter.messages().size(), 1u);
        EXPECT_EQ(presenter.messages()[0].kind, MSG_INFO);
        EXPECT_EQ(presenter.messages()[0].text, "整数の値を指定してください");
        EXPECT_EQ(form.Edit1->text(), QString::fromUtf8(c.text)) << "the text stays as typed";
        EXPECT_EQ(form.focusWidget(), form.Edit1);
    }
}

// 11 texts with 3 ways of closing give 33 tests. Empty text stands for 4, the same number the
// default button fills in. Leading spaces, a sign and full-width digits are accepted; trailing
// spaces, letters and a number too large for a 32-bit integer are refused.
INSTANTIATE_TEST_SUITE_P(
    Texts, OptFormClose,
    ::testing::Combine(::testing::Values(CloseCase{"", true, 4}, CloseCase{"   ", false, 0},
                                         CloseCase{"12a", false, 0}, CloseCase{"abc", false, 0},
                                         CloseCase{"12 ", false, 0}, CloseCase{"0", true, 0},
                                         CloseCase{"-1", true, -1}, CloseCase{"  16", true, 16},
                                         CloseCase{"+8", true, 8}, CloseCase{"１２", true, 12},
                                         CloseCase{"99999999999", false, 0}),
                       ::testing::Values(Closing::Ok, Closing::CloseBox, Closing::Escape)));

// --- TTS XML help -------------------------------------------------------------

// The coloured runs of a rich-text label, neighbours of one colour joined.
std::vector<std::pair<QString, QColor>> runs(const QString& html)
{
    // The HTML is parsed by Qt's own document class, so the test compares what a reader sees and
    // not how the markup was written.
    QTextDocument doc;
    doc.setHtml(html);
    std::vector<std::pair<QString, QColor>> out;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const QColor colour = f.charFormat().foreground().color();
            // Non-breaking spaces become ordinary ones, so the expected texts can be written with
            // plain spaces.
            const QString text = f.text().replace(QChar::Nbsp, QLatin1Char(' '));
            // A document may split one colour into several fragments. Joining them keeps the
            // number of runs independent of that: green "<volume" followed by green " level"
            // counts as one run.
            if (!out.empty() && out.back().second == colour)
                out.back().first += text;
            else
                out.emplace_back(text, colour);
        }
    }
    return out;
}

// An example line and the coloured runs it must split into, in reading order.
struct ExampleCase {
    const char* line;
    std::vector<std::pair<const char*, QColor>> pieces;
};

class ExampleColours : public ::testing::TestWithParam<ExampleCase> {};

TEST_P(ExampleColours, TagsGreenValuesNavyTextAndMarkersBlack)
{
    const auto got = runs(TXMLForm::exampleHtml(QString::fromUtf8(GetParam().line)));
    // The counts must agree before the loop indexes both lists with the same number.
    ASSERT_EQ(got.size(), GetParam().pieces.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].first, QString::fromUtf8(GetParam().pieces[i].first)) << i;
        EXPECT_EQ(got[i].second, GetParam().pieces[i].second) << i;
    }
}

// The quotes belong to the green tag and only the text between them is navy. A tag without a value
// has no navy run, and the two spaces before a marker are kept in its black run.
INSTANTIATE_TEST_SUITE_P(
    Lines, ExampleColours,
    ::testing::Values(
        ExampleCase{"<voice required=\"NAME=Microsoft Sam\">hello</voice>",
                    {{"<voice required=\"", kGreen},
                     {"NAME=Microsoft Sam", kNavy},
                     {"\">", kGreen},
                     {"hello", kBlack},
                     {"</voice>", kGreen}}},
        ExampleCase{"<volume level=\"70\"/>  [B]",
                    {{"<volume level=\"", kGreen}, {"70", kNavy}, {"\"/>", kGreen}, {"  [B]", kBlack}}},
        ExampleCase{"<emph>hello</emph>", {{"<emph>", kGreen}, {"hello", kBlack}, {"</emph>", kGreen}}},
        ExampleCase{"<pron sym=\"ヒトトセ\">一年</pron>  [A]",
                    {{"<pron sym=\"", kGreen},
                     {"ヒトトセ", kNavy},
                     {"\">", kGreen},
                     {"一年", kBlack},
                     {"</pron>", kGreen},
                     {"  [A]", kBlack}}}));

class XMLFormTest : public ::testing::Test {
protected:
    // Collects the labels prefix1, prefix2 and so on until a number is missing. A gap in the
    // numbering therefore ends the list early, which the tests notice as a wrong count.
    QStringList texts(QWidget* page, const QString& prefix)
    {
        QStringList out;
        for (int i = 1;; ++i) {
            auto* label = page->findChild<QLabel*>(prefix + QString::number(i));
            if (!label)
                return out;
            // Rich text is reduced to what is displayed, so coloured examples and plain purposes
            // can be compared in the same way.
            out << (label->textFormat() == Qt::RichText ? plain(label->text()) : label->text());
        }
    }
    static QString plain(const QString& html)
    {
        QTextDocument doc;
        doc.setHtml(html);
        return doc.toPlainText();
    }
    TXMLForm form;
};

// The last marker of a line, or an empty text.
QString marker(const QString& line)
{
    // A marker is three characters, so "hello  [B]" gives "[B]". A line that does not end in a
    // bracket has none.
    return line.endsWith(QLatin1Char(']')) ? line.right(3) : QString();
}

TEST_F(XMLFormTest, TenPagesInTabRowsWithTheFirstActive)
{
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Orvel - TTS XML"));
    // The order counts: the position of a caption is also the number of its page, and the page
    // tests below rely on it.
    const QStringList captions = {"<voice>", "<volume>",  "<rate>", "<pitch>",    "<emph>",
                                  "<spell>", "<silence>", "<pron>", "<partofsp>", "<context>"};
    ASSERT_EQ(form.PageControl1->count(), 10);
    ASSERT_EQ(form.Pages->count(), 10);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(form.PageControl1->tabText(i), captions[i]);
    EXPECT_EQ(form.PageControl1->currentIndex(), 0);
    EXPECT_EQ(form.Pages->currentIndex(), 0);
    EXPECT_GE(form.PageControl1->rowCount(), 2) << "the tabs wrap into rows";
    EXPECT_EQ(form.Button1->text(), QStringLiteral("閉じる"));
    EXPECT_TRUE(form.Button1->isDefault());
    auto* heading = form.findChild<QLabel*>(QStringLiteral("Heading"));
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->text(), QStringLiteral("テキストに組み込めるXMLタグの概要 "));
}

TEST_F(XMLFormTest, ClickingATabInAnotherRowShowsItsPageAndBringsItsRowDown)
{
    form.show();
    TabRows* tabs = form.PageControl1;
    const int rows = tabs->rowCount();
    // The click below is meant to cross rows, which takes at least two of them.
    ASSERT_GE(rows, 2);
    EXPECT_EQ(tabs->rowOf(0), rows - 1) << "the current tab's row is next to the page";
    const int far = 9;
    // If the last tab already shared the first one's row, the check that its row moves down would
    // prove nothing.
    ASSERT_NE(tabs->rowOf(far), tabs->rowOf(0));
    // The rectangle is asked for just before the click, while the rows still stand as they did
    // with the first tab current.
    QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(far).center());
    EXPECT_EQ(tabs->currentIndex(), far);
    EXPECT_EQ(form.Pages->currentIndex(), far);
    // With two rows the tab starts in row 0 and must end in row 1, the one that touches the page.
    EXPECT_EQ(tabs->rowOf(far), rows - 1);
    form.Button1->click();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Accepted);
}

// What one help page must hold. Null texts and zero counts mean that the page must not have that
// part, not that it goes unchecked.
struct PageCase {
    int page;
    int examples;
    const char* firstPurpose;
    const char* heading; // nullptr: none
    const char* value;   // nullptr: none
    int listEntries;
    const char* lastEntry;
    int notes;
};

class XMLFormPages : public XMLFormTest, public ::testing::WithParamInterface<PageCase> {};

TEST_P(XMLFormPages, ExamplesPurposesAndAcceptedValues)
{
    const PageCase& c = GetParam();
    QWidget* page = form.Pages->widget(c.page);
    const QStringList examples = texts(page, QStringLiteral("Example"));
    const QStringList purposes = texts(page, QStringLiteral("Purpose"));
    // The purposes are held to the same count as the examples, since the loop below reads them in
    // pairs.
    ASSERT_EQ(examples.size(), c.examples);
    ASSERT_EQ(purposes.size(), c.examples);
    EXPECT_EQ(purposes[0], QString::fromUtf8(c.firstPurpose));
    for (int i = 0; i < c.examples; ++i) {
        // The marker ties an example to its explanation, so the two must carry the same one. On a
        // page with several examples they must also run in order: the third pair is marked [C].
        EXPECT_EQ(marker(examples[i]), marker(purposes[i])) << i;
        if (c.examples > 1) {
            EXPECT_EQ(marker(examples[i]), QStringLiteral("[%1]").arg(QChar('A' + i)));
        }
        // The closing bracket is cut off the tab's caption because attributes may follow the name:
        // "<rate>" becomes "<rate", which begins "<rate speed=".
        EXPECT_TRUE(examples[i].startsWith(form.PageControl1->tabText(c.page).chopped(1)));
    }
    auto* heading = page->findChild<QLabel*>(QStringLiteral("OptionsHeading"));
    // Presence is compared in both directions, so a heading too many fails as well as a missing
    // one. As the assertion ends the test, the expected text is not null inside the block.
    ASSERT_EQ(heading != nullptr, c.heading != nullptr);
    if (heading) {
        EXPECT_EQ(heading->text(), QString::fromUtf8(c.heading));
        EXPECT_EQ(heading->palette().color(QPalette::WindowText), kNavy);
    }
    auto* value = page->findChild<QLabel*>(QStringLiteral("Value"));
    ASSERT_EQ(value != nullptr, c.value != nullptr);
    if (value) {
        EXPECT_EQ(value->text(), QString::fromUtf8(c.value));
    }
    auto* list = page->findChild<QListWidget*>(QStringLiteral("Values"));
    ASSERT_EQ(list != nullptr, c.listEntries > 0);
    if (list) {
        // The list must have the expected length before its last entry is fetched.
        ASSERT_EQ(list->count(), c.listEntries);
        EXPECT_EQ(list->item(c.listEntries - 1)->text(), QString::fromUtf8(c.lastEntry));
        for (int i = 0; i < list->count(); ++i)
            EXPECT_EQ(list->item(i)->foreground().color(), kNavy);
        // The list takes the background of a button face, so it looks like part of the page and
        // not like an input field.
        EXPECT_EQ(list->palette().color(QPalette::Base), list->palette().color(QPalette::Button));
    }
    // The pattern takes names with exactly one digit after "Note", so a tenth note would not be
    // counted.
    EXPECT_EQ(int(page->findChildren<QLabel*>(QRegularExpression("^Note\\d$")).size()), c.notes);
}

// Each row starts with the page number, then the number of examples. The first row expects 1
// example, no single value, a list of 6 entries ending in "VendorPreferred", and 3 notes. Pages 4
// and 5 have tags without options, so nothing but the example and its purpose is expected there.
INSTANTIATE_TEST_SUITE_P(
    Pages, XMLFormPages,
    ::testing::Values(PageCase{0, 1, "文の一部を、指定した条件に合う声に変える", "指定できるオプション",
                               nullptr, 6, "VendorPreferred", 3},
                      PageCase{1, 2, "文の一部の音量を変える  [A]", "指定できるオプション", "0から100まで", 0,
                               nullptr, 0},
                      PageCase{2, 4, "文の一部の速さを変える（絶対値）  [A]", "指定できるオプション",
                               "-10から10まで", 0, nullptr, 0},
                      PageCase{3, 4, "文の一部のピッチ（音程）を変える（絶対値）  [A]",
                               "指定できるオプション", "-10から10まで", 0, nullptr, 0},
                      PageCase{4, 1, "文の一部を強調して発音する", nullptr, nullptr, 0, nullptr, 0},
                      PageCase{5, 1, "文の一部のスペルを読む", nullptr, nullptr, 0, nullptr, 0},
                      PageCase{6, 1, "（無音の）間を置く", "指定：", "ミリ秒", 0, nullptr, 0},
                      PageCase{7, 2, "文の一部の読み（発音）を変える  [A]", "指定できるオプション",
                               "Voiceエンジンが識別できる発音表記", 0, nullptr, 0},
                      PageCase{8, 1, "文の一部の（品詞）区分を明示的に指定する", "指定できるオプション",
                               nullptr, 6, "Unknown", 6},
                      PageCase{9, 1, "文の一部のコンテクストを指定する", "指定できるオプション", nullptr, 18,
                               "address", 4}));

TEST_F(XMLFormTest, SampleTextsAsTheyStand)
{
    const QStringList rate = texts(form.Pages->widget(2), QStringLiteral("Example"));
    // The list counts from 0 while the markers start at A, so entry 3 is the example marked [D].
    EXPECT_EQ(rate[3], QStringLiteral("<rate speed=\"2\"/>  [D]"));
    const QStringList context = texts(form.Pages->widget(9), QStringLiteral("Example"));
    EXPECT_EQ(context[0], QStringLiteral("<context id=\"number_digit\">1234</context>"));
    auto* note = form.Pages->widget(8)->findChild<QLabel*>(QStringLiteral("Note5"));
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->text(), QStringLiteral("間投語 (Interjection）　感嘆詞など"));
    auto* voiceNote = form.Pages->widget(0)->findChild<QLabel*>(QStringLiteral("Note3"));
    ASSERT_NE(voiceNote, nullptr);
    EXPECT_EQ(voiceNote->text(), QStringLiteral("（日本語なら411、英語（US）なら409など）"));
}

// The voice example works as it stands: the voice it names is one this system has.
TEST_F(XMLFormTest, TheVoiceExampleNamesAnInstalledVoice)
{
    const QStringList examples = texts(form.Pages->widget(0), QStringLiteral("Example"));
    ASSERT_EQ(examples.size(), 1);
    // Captures what stands between the quotes of the attribute, which is the condition a user
    // would copy from the page.
    const QRegularExpressionMatch required =
        QRegularExpression(QStringLiteral("required=\"([^\"]*)\"")).match(examples[0]);
    // Without a match the captured text would be empty, and the lookup below would no longer be
    // about the example.
    ASSERT_TRUE(required.hasMatch()) << examples[0].toStdString();
    // The condition goes through the voice catalogue, so the result depends on the voices present
    // where the test runs.
    EXPECT_NE(VoiceCatalog::resolveVoice(required.captured(1), QString()), nullptr)
        << required.captured(1).toStdString();
}

// Adjectives and adverbs modify; conjunctions, auxiliaries and pronouns are function words.
TEST_F(XMLFormTest, PartsOfSpeechNameTheWordsTheyHold)
{
    const std::pair<const char*, const char*> notes[] = {
        {"Note3", "修飾語 (Modifier)　形容詞・副詞など"},
        {"Note4", "機能語 (Function)　接続詞・助動詞・代名詞など"},
    };
    for (const auto& [name, text] : notes) {
        // The notes are found by name on page 8, the one for parts of speech; the assertion names
        // the missing note before its text is read.
        auto* note = form.Pages->widget(8)->findChild<QLabel*>(QString::fromLatin1(name));
        ASSERT_NE(note, nullptr) << name;
        EXPECT_EQ(note->text(), QString::fromUtf8(text));
    }
}

} // namespace
