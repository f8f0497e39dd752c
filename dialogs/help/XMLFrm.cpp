// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/help/XMLFrm.h"

#include "dialogs/help/TabRows.h"

#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>

namespace {

// Builds a fixed-size help dialog from a table of pages, one tab and one stacked page for each
// entry. The constructor creates the tab bar and the stack, lets addPage fill both in the same
// order, and only then measures the wrapped tabs and places what lies below them. Because the
// order matches, a tab's index is also its page's index, and the tab bar's signal can drive the
// stack directly. Example lines are cut into coloured pieces and turned into rich text, while the
// other labels are plain text.
const QColor kGreen(0x00, 0x80, 0x00);
const QColor kNavy(0x00, 0x00, 0x80);
const QColor kBlack(0x00, 0x00, 0x00);

// Pixels. There is no layout manager: the positions below derive from these two sizes and fixed
// offsets, so a longer text or one more line has to be checked against them.
constexpr int kWidth = 470;
constexpr int kPageHeight = 266;

// One table entry. The texts are UTF-8 literals, so they go through QString::fromUtf8 before they
// are shown. A null pointer or an empty vector means that part of the page is left out.
struct HelpPage {
    const char* caption;
    std::vector<const char*> examples; // a marker ends a line when there are several
    std::vector<const char*> purposes;
    const char* heading;            // "指定できるオプション", "指定：" or none
    const char* value;              // the accepted values as a text, or none
    std::vector<const char*> list;  // the accepted values as a list, or none
    std::vector<const char*> notes; // beside the list, or under the value
};

// Built on the first call and kept until the program ends, so references into it stay valid. The
// order of the entries is the order of the tabs.
const std::vector<HelpPage>& helpPages()
{
    static const std::vector<HelpPage> pages = {
        {"<voice>",
         {"<voice required=\"NAME=eSpeak NG Japanese\">hello</voice>"},
         {"文の一部を、指定した条件に合う声に変える"},
         "指定できるオプション",
         nullptr,
         {"Name=", "Vendor=", "Language=", "Age=", "Gender=", "VendorPreferred"},
         {"※ セミコロン（;）で区切って複数指定も可", "※ Language=はLangidで指定する",
          "（日本語なら411、英語（US）なら409など）"}},
        {"<volume>",
         {"<volume level=\"70\">hello</volume>  [A]", "<volume level=\"70\"/>  [B]"},
         {"文の一部の音量を変える  [A]", "ある所から音量を変える  [B]"},
         "指定できるオプション",
         "0から100まで",
         {},
         {}},
        {"<rate>",
         {"<rate absspeed=\"-7\">hello</rate>  [A]", "<rate absspeed=\"-7\"/>  [B]",
          "<rate speed=\"2\">hello</rate>  [C]", "<rate speed=\"2\"/>  [D]"},
         {"文の一部の速さを変える（絶対値）  [A]", "ある所から速さを変える（絶対値）  [B]",
          "文の一部の速さを変える（相対値）  [C]", "ある所から速さを変える（相対値）  [D]"},
         "指定できるオプション",
         "-10から10まで",
         {},
         {}},
        {"<pitch>",
         {"<pitch absmiddle=\"-7\">hello</pitch>  [A]", "<pitch absmiddle=\"-7\"/>  [B]",
          "<pitch middle=\"2\">hello</pitch>  [C]", "<pitch middle=\"2\"/>  [D]"},
         {"文の一部のピッチ（音程）を変える（絶対値）  [A]",
          "ある所からピッチ（音程）を変える（絶対値）  [B]",
          "文の一部のピッチ（音程）を変える（相対値）  [C]",
          "ある所からピッチ（音程）を変える（相対値）  [D]"},
         "指定できるオプション",
         "-10から10まで",
         {},
         {}},
        {"<emph>", {"<emph>hello</emph>"}, {"文の一部を強調して発音する"}, nullptr, nullptr, {}, {}},
        {"<spell>", {"<spell>hello</spell>"}, {"文の一部のスペルを読む"}, nullptr, nullptr, {}, {}},
        {"<silence>", {"<silence msec=\"1000\"/>"}, {"（無音の）間を置く"}, "指定：", "ミリ秒", {}, {}},
        {"<pron>",
         {"<pron sym=\"ヒトトセ\">一年</pron>  [A]", "<pron sym=\"サテ\"/>  [B]"},
         {"文の一部の読み（発音）を変える  [A]", "ある部分に特定の言葉（発音）を入れる  [B]"},
         "指定できるオプション",
         "Voiceエンジンが識別できる発音表記",
         {},
         {}},
        {"<partofsp>",
         {"<partofsp part=\"Noun\">始め</partofsp>"},
         {"文の一部の（品詞）区分を明示的に指定する"},
         "指定できるオプション",
         nullptr,
         {"Noun", "Verb", "Modifier", "Function", "Interjection", "Unknown"},
         {"名詞（Noun）", "動詞（Verb）", "修飾語 (Modifier)　形容詞・副詞など",
          "機能語 (Function)　接続詞・助動詞・代名詞など", "間投語 (Interjection）　感嘆詞など",
          "未定義 (Unknown)"}},
        {"<context>",
         {"<context id=\"number_digit\">1234</context>"},
         {"文の一部のコンテクストを指定する"},
         "指定できるオプション",
         nullptr,
         {"date_mdy", "date_dmy", "date_ymd", "date_ym", "date_my", "date_dm", "date_md", "date_year", "time",
          "number_cardinal", "number_digit", "number_fraction", "number_decimal", "phone_number", "currency",
          "web_url", "e-mail_address", "address"},
         {"例えば、1234を", "千二百三十四と読むか、", "一ニ三四と読むか、", "などを指示する。"}},
    };
    return pages;
}

// Places a label at a fixed point and sizes it to its text with the font it has at that moment; a
// font changed later needs another adjustSize.
QLabel* text(const QString& s, QWidget* parent, int x, int y, const QColor& colour = kBlack)
{
    auto* label = new QLabel(s, parent);
    // Plain text is forced because captions and notes could otherwise be taken for markup by the
    // label's automatic detection.
    label->setTextFormat(Qt::PlainText);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    label->move(x, y);
    label->adjustSize();
    return label;
}

QFrame* sunken(QWidget* parent, int x, int y, int w, int h)
{
    auto* panel = new QFrame(parent);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setGeometry(x, y, w, h);
    return panel;
}

} // namespace

// Walks the line once, gathering characters in run and flushing them with a colour wherever the
// state changes. The rate example with speed 2 gives six pieces: the tag up to and including the
// opening quote in green, 2 in navy, the closing quote and bracket in green, hello in black, the
// end tag in green, and the marker with its blanks in black.
std::vector<TXMLForm::Piece> TXMLForm::examplePieces(const QString& line)
{
    std::vector<Piece> pieces;
    auto add = [&pieces](const QString& s, const QColor& colour) {
        if (s.isEmpty())
            return;
        // Neighbours of one colour are joined. An empty quoted value adds no navy piece, so the
        // green on both sides of it becomes one piece.
        if (!pieces.empty() && pieces.back().colour == colour)
            pieces.back().text += s;
        else
            pieces.push_back({s, colour});
    };
    // Inside a tag everything is green but the quoted value, which is navy.
    bool inTag = false, inValue = false;
    QString run;
    auto flush = [&](const QColor& colour) {
        add(run, colour);
        run.clear();
    };
    for (const QChar c : line) {
        if (!inTag && c == QLatin1Char('<')) {
            flush(kBlack);
            inTag = true;
            run += c;
        } else if (inTag && c == QLatin1Char('"')) {
            if (inValue) {
                // The value is flushed before the closing quote is added, and below the opening
                // quote is added before the flush, so both quotes come out green and only the
                // value is navy.
                flush(kNavy);
                run += c;
            } else {
                run += c;
                flush(kGreen);
            }
            // A bracket between quotes belongs to the value and doesn't end the tag.
            inValue = !inValue;
        } else if (inTag && !inValue && c == QLatin1Char('>')) {
            run += c;
            flush(kGreen);
            inTag = false;
        } else {
            run += c;
        }
    }
    // What is left takes the colour of the state the line ended in, so an unclosed tag is still
    // coloured as a tag.
    flush(inTag ? (inValue ? kNavy : kGreen) : kBlack);
    return pieces;
}

QString TXMLForm::exampleHtml(const QString& line)
{
    QString html;
    // Escaping has to come before the blanks are replaced, or the ampersand of each nbsp would be
    // escaped too. The hard blanks keep the double space before a marker, which rich text would
    // collapse. Both values go in through one arg call, so a percent sign in the text is not taken
    // for a placeholder.
    for (const Piece& piece : examplePieces(line))
        html += QStringLiteral("<span style=\"color:%1\">%2</span>")
                    .arg(piece.colour.name(),
                         piece.text.toHtmlEscaped().replace(QLatin1Char(' '), QStringLiteral("&nbsp;")));
    return html;
}

TXMLForm::TXMLForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("XMLForm"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Orvel - TTS XML"));
    // Set before any label exists, since the labels inherit this font and are measured as they are
    // made.
    if (parent)
        setFont(parent->font());

    auto* heading = text(QStringLiteral("テキストに組み込めるXMLタグの概要 "), this, 10, 8);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    // Bold text is wider than the text the label was first sized for.
    heading->adjustSize();
    heading->setObjectName(QStringLiteral("Heading"));
    auto* note = sunken(this, 8, 32, kWidth - 16, 64);
    note->setObjectName(QStringLiteral("Note"));
    const char* const lines[] = {"Orvelではタグは一行内で完結している必要があります。",
                                 "また、XMLを含むデータを読ませる場合には、声の設定画面で",
                                 "「TTS XMLを解釈する」オプションを指定してください。"};
    for (int i = 0; i < 3; ++i)
        text(QString::fromUtf8(lines[i]), note, 10, 5 + 18 * i);

    PageControl1 = new TabRows(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    // The width must be set before the tabs are added and measured, because the number of rows
    // depends on it; the height follows once they are all in.
    PageControl1->setGeometry(8, 104, kWidth - 16, 0);
    Pages = new QStackedWidget(this);
    Pages->setObjectName(QStringLiteral("Pages"));
    for (int i = 0; i < int(helpPages().size()); ++i)
        addPage(i);
    // The tab rows take the height their wrapping needs at this width.
    PageControl1->resize(kWidth - 16, PageControl1->minimumSizeHint().height());
    // QRect's bottom is the last pixel inside, hence the 1. With tab rows 48 high in all, top is
    // 152, the button sits at 426 and the dialog is 460 high.
    const int top = PageControl1->geometry().bottom() + 1;
    Pages->setGeometry(8, top, kWidth - 16, kPageHeight);
    Pages->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);

    Button1 = new QPushButton(QStringLiteral("閉じる"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(kWidth - 88, top + kPageHeight + 8, 80, 26);
    Button1->setDefault(true);
    setFixedSize(kWidth, top + kPageHeight + 42);

    // The tabs are drawn, not widgets: the row's description names the tab shown.
    PageControl1->setAccessibleName(QStringLiteral("XMLタグ"));
    const auto describeTab = [this](int index) {
        PageControl1->setAccessibleDescription(QStringLiteral("%1（%2/%3）、左右の矢印キーで切り替え")
                                                   .arg(PageControl1->tabText(index))
                                                   .arg(index + 1)
                                                   .arg(PageControl1->count()));
    };
    // addTab made the first tab current without a signal, so its description is set by hand.
    describeTab(0);
    connect(PageControl1, &TabRows::currentChanged, this, describeTab);
    connect(PageControl1, &TabRows::currentChanged, Pages, &QStackedWidget::setCurrentIndex);
    connect(Button1, &QPushButton::clicked, this, &TXMLForm::accept);
    PageControl1->setCurrentIndex(0);
    Pages->setCurrentIndex(0);
}

// Appends one tab and one page, with y running down the page as parts are added. PageControl1 and
// Pages must exist already. The rate page, with four examples and four purposes, is the tall case:
// its frame covers 28 to 109, its heading lands at 217 and its value at 237, within the 266 of the
// page.
void TXMLForm::addPage(int index)
{
    const HelpPage& p = helpPages()[index];
    PageControl1->addTab(QString::fromUtf8(p.caption));
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("Page%1").arg(index + 1));
    // The stack takes ownership, and joining it before the labels are made lets them inherit the
    // dialog's font when they are measured.
    Pages->addWidget(page);

    int y = 8;
    text(QStringLiteral("例"), page, 12, y);
    y += 20;
    auto* examples = sunken(page, 12, y, kWidth - 48, 10 + 18 * int(p.examples.size()));
    examples->setObjectName(QStringLiteral("Examples"));
    for (int i = 0; i < int(p.examples.size()); ++i) {
        auto* line = new QLabel(exampleHtml(QString::fromUtf8(p.examples[i])), examples);
        line->setTextFormat(Qt::RichText);
        line->setObjectName(QStringLiteral("Example%1").arg(i + 1));
        line->move(10, 5 + 18 * i);
        line->adjustSize();
    }
    y = examples->geometry().bottom() + 8;
    text(QStringLiteral("用途："), page, 12, y);
    y += 20;
    for (int i = 0; i < int(p.purposes.size()); ++i)
        text(QString::fromUtf8(p.purposes[i]), page, 24, y + 18 * i)
            ->setObjectName(QStringLiteral("Purpose%1").arg(i + 1));
    y += 18 * int(p.purposes.size()) + 8;
    // Tags without options, such as emph and spell, end here; notes given to such an entry would
    // not be shown.
    if (!p.heading)
        return;
    text(QString::fromUtf8(p.heading), page, 12, y, kNavy)->setObjectName(QStringLiteral("OptionsHeading"));
    y += 20;
    int notesX = 24;
    if (p.value) {
        text(QString::fromUtf8(p.value), page, 24, y)->setObjectName(QStringLiteral("Value"));
        y += 20;
    }
    if (!p.list.empty()) {
        auto* list = new QListWidget(page);
        list->setObjectName(QStringLiteral("Values"));
        list->setAccessibleName(QString::fromUtf8(p.caption) + QStringLiteral("の") +
                                QString::fromUtf8(p.heading));
        list->setEditTriggers(QAbstractItemView::NoEditTriggers);
        QPalette palette = list->palette();
        palette.setColor(QPalette::Base, palette.color(QPalette::Button));
        palette.setColor(QPalette::Text, kNavy);
        list->setPalette(palette);
        for (const char* entry : p.list) {
            auto* item = new QListWidgetItem(QString::fromUtf8(entry), list);
            item->setForeground(kNavy);
        }
        // The height is capped to stay 10 pixels clear of the page's bottom. The context list
        // would need 18 * 18 + 6 = 330 but starts at 129, so it gets 127 and scrolls; six entries
        // fit whole in 114.
        list->setGeometry(24, y, 132, std::min(kPageHeight - y - 10, 18 * int(p.list.size()) + 6));
        // y isn't moved past the list, so the notes start level with its top, 12 pixels to its
        // right. Without a list they start at 24, under the value.
        notesX = 168;
    }
    for (int i = 0; i < int(p.notes.size()); ++i)
        text(QString::fromUtf8(p.notes[i]), page, notesX, y + 18 * i)
            ->setObjectName(QStringLiteral("Note%1").arg(i + 1));
}
