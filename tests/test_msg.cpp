// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Application.h"
#include "app/FileDialogs.h"
#include "app/MessageBoxPresenter.h"
#include "base/CodePage.h"
#include "base/Msg.h"
#include "base/SpError.h"
#include "tests/support/ModalDialogs.h"
#include "tests/support/Recorder.h"
#include "tests/support/UserFolders.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

namespace {

// What a message box showed, copied out because the box is closed by the time the test compares
// it.
struct SeenBox {
    QString title;
    QString text;
    QStringList buttons;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList families;
};

// Acts on the next modal message box once it is shown, after noting what it shows.
[[nodiscard]] ModalAnswer onNextBox(SeenBox* seen, std::function<void(QMessageBox*)> act)
{
    // The handler keeps only the pointer, so the SeenBox must outlive the answer. Everything is
    // noted before act runs, since act closes the box.
    return onNextDialog<QMessageBox>([seen, act = std::move(act)](QMessageBox* box) {
        seen->title = box->windowTitle();
        seen->text = box->text();
        seen->icon = box->icon();
        seen->families = box->font().families();
        // Captions are appended while the other fields are overwritten. Check the buttons before
        // the same SeenBox serves a second box, as the tests below do.
        for (QAbstractButton* b : box->buttons())
            seen->buttons << b->text();
        act(box);
    });
}

TEST(Msg, DisabledReporterShowsNothingAndAnswersNo)
{
    RecordingPresenter presenter;
    CMsg msg(&presenter);
    presenter.answerNext(MSG_YES);
    EXPECT_EQ(msg.Ask(MSG_WARNING, "q"), MSG_YES);
    msg.enabled = false;
    // A yes is waiting at the presenter, yet the answer must be no: a disabled reporter decides by
    // itself without asking. The one recorded message at the end is the question put while it was
    // enabled.
    presenter.answerNext(MSG_YES);
    EXPECT_EQ(msg.Ask(MSG_WARNING, "q"), MSG_NO);
    msg.Report(MSG_ERROR, "e");
    EXPECT_EQ(presenter.messages().size(), 1u);
}

TEST(MessageBoxes, ErrorShowsOneOkButtonWithCaptionAndIcon)
{
    MessageBoxPresenter presenter;
    SeenBox seen;
    // The click has to be arranged before show is called, because show returns only after the box
    // is closed.
    const auto error = onNextBox(&seen, [](QMessageBox* box) { box->buttons().first()->click(); });
    presenter.show(MSG_ERROR, CodePage::fromUtf8("書けません"));
    EXPECT_EQ(seen.title, QString::fromUtf8("エラー"));
    EXPECT_EQ(seen.text, QString::fromUtf8("書けません"));
    EXPECT_EQ(seen.buttons, QStringList{"OK"});
    EXPECT_EQ(seen.icon, QMessageBox::Critical);

    const auto info = onNextBox(&seen, [](QMessageBox* box) { box->buttons().first()->click(); });
    presenter.show(MSG_INFO, "x");
    EXPECT_EQ(seen.title, QString::fromUtf8("情報"));
    EXPECT_EQ(seen.icon, QMessageBox::Information);
    // Japanese in a proportional face, not the fixed-pitch fallback.
    EXPECT_TRUE(seen.families.contains("IPAPGothic")) << seen.families.join(',').toStdString();

    QWidget window;
    window.setFont(QFont(QStringLiteral("ＭＳ Ｐゴシック")));
    MessageBoxPresenter inWindow(&window);
    // Without a window the box chooses its own font families; with one it must take over exactly
    // those of the window.
    const auto inWindowBox = onNextBox(&seen, [](QMessageBox* box) { box->buttons().first()->click(); });
    inWindow.show(MSG_INFO, "x");
    EXPECT_EQ(seen.families, window.font().families());
}

TEST(MessageBoxes, QuestionAnswersYesOrNoAndCloseCountsAsNo)
{
    MessageBoxPresenter presenter;
    SeenBox seen;
    // Picks the button by its caption, so the test doesn't depend on the order in which the
    // platform lays out yes and no.
    const auto yes = onNextBox(&seen, [](QMessageBox* box) {
        for (QAbstractButton* b : box->buttons())
            if (b->text() == QString::fromUtf8("はい(&Y)"))
                b->click();
    });
    EXPECT_EQ(presenter.ask(MSG_WARNING, "overwrite?"), MSG_YES);
    EXPECT_EQ(seen.title, QString::fromUtf8("警告"));
    EXPECT_EQ(seen.icon, QMessageBox::Warning);
    EXPECT_TRUE(seen.buttons.contains(QString::fromUtf8("はい(&Y)")));
    EXPECT_TRUE(seen.buttons.contains(QString::fromUtf8("いいえ(&N)")));
    EXPECT_EQ(seen.buttons.size(), 2);

    // Closes the box without pressing a button; the caller must still get a definite answer, and
    // it is no.
    const auto closed = onNextBox(&seen, [](QMessageBox* box) { box->close(); });
    EXPECT_EQ(presenter.ask(MSG_WARNING, "overwrite?"), MSG_NO);
}

TEST(PlatformError, TextNamesCallDescriptionSourceAndLine)
{
    // SP_CHECK stands two lines below this one and reports its own line, so keep that distance
    // when editing here.
    const int line = __LINE__ + 2;
    try {
        SP_CHECK(HRESULT(0x80045012u));
        FAIL() << "no error raised";
    } catch (const SpError& e) {
        EXPECT_EQ(e.code(), HRESULT(0x80045012u));
        EXPECT_EQ(e.source(), "test_msg.cpp");
        // The quoted part is the checked expression exactly as written in the source, and the file
        // is named without its folder.
        const std::string expected =
            "'HRESULT(0x80045012u)': The speech engine failed on its input. @ test_msg.cpp/" +
            std::to_string(line);
        EXPECT_EQ(e.text(), expected);
    }
}

TEST(PlatformError, UnknownCodeUsesHexAndDecimalForm)
{
    const SpError e =
        SpError::fromCall("voice->Speak(text)", HRESULT(0x80049999u), "/src/speech/SpVoice.cpp", 42);
    // A code without a known description appears as hex and as a signed 32-bit number: 0x80049999
    // is 2147785113, and minus 4294967296 that gives -2147182183.
    EXPECT_EQ(e.text(), "(voice->Speak(text)) Error: 80049999 (-2147182183) @ SpVoice.cpp/42");
    EXPECT_EQ(SP_CHECK(S_FALSE), S_FALSE); // success codes pass through
}

// Stands in for any handler that lets an error escape: a User event throws, other events are
// handled as usual.
class Thrower : public QObject {
public:
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::User)
            throw SpError::fromCall("call()", E_FAIL, "x.cpp", 1);
        return QObject::event(e);
    }
};

TEST(GeneralErrorReport, ErrorLeavingAHandlerIsShownTitledOrvelAndTheProgramGoesOn)
{
    Thrower thrower;
    SeenBox seen;
    const auto report = onNextBox(&seen, [](QMessageBox* box) { box->buttons().first()->click(); });
    QEvent event(QEvent::User);
    // sendEvent delivers at once and doesn't take ownership, so the event can live on the stack.
    // The exception must not come out of this call; it has to end in the message box.
    QCoreApplication::sendEvent(&thrower, &event);
    EXPECT_EQ(seen.title, QString("Orvel"));
    EXPECT_EQ(seen.text, QString("'call()': Unspecified error. @ x.cpp/1"));
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
    EXPECT_EQ(seen.buttons.size(), 1);
}

TEST(Application, WindowTitlesAreExactlyTheGivenTexts)
{
    // The window system appends a display name set on the application to
    // every title ("情報 — Orvel"); unset, the display name follows the name.
    const QString name = QCoreApplication::applicationName();
    EXPECT_EQ(name, QString("Orvel"));
    // A display name set explicitly would stay as it is when the name changes. That it turns into
    // "probe" shows that none is set.
    QCoreApplication::setApplicationName("probe");
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QString("probe"));
    // The name belongs to the whole process, so it is put back for the other tests.
    QCoreApplication::setApplicationName(name);
}

// U+3000 lies below kana and kanji and far above Latin letters, so "Cancel" gives false and one
// kana is enough for true.
bool hasJapanese(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x3000; });
}

// The texts of the next file dialog: title, buttons, labels.
QStringList fileDialogTexts()
{
    QStringList texts;
    // Collects the button captions and the file name label, then rejects, so that ChooseSaveFile
    // below returns and nothing is saved.
    const auto answer = onNextFileDialog([&texts](QFileDialog* dialog) {
        for (QAbstractButton* b : dialog->findChild<QDialogButtonBox*>()->buttons())
            texts << b->text();
        texts << dialog->findChild<QLabel*>("fileNameLabel")->text();
        dialog->reject();
    });
    RecordingPresenter presenter;
    CMsg msg(&presenter);
    ChooseSaveFile(nullptr, FileVariant::WavOutput, &msg);
    return texts;
}

TEST(Application, QtDialogsSpeakTheLanguageOfTheLocale)
{
    ASSERT_TRUE(OrvelApplication::installQtTranslations("ja_JP.UTF-8"))
        << "qt6-translations-l10n installs them";
    const QStringList japanese = fileDialogTexts();
    // Two buttons and one label are expected. Without the count, an empty list would pass the loop
    // below unnoticed.
    ASSERT_EQ(japanese.size(), 3) << japanese.join('|').toStdString();
    for (const QString& text : japanese)
        EXPECT_TRUE(hasJapanese(text)) << text.toStdString();

    // No translation is loaded for "C", hence false, but the call must also remove the Japanese
    // one installed above, or the next dialog would still be Japanese.
    EXPECT_FALSE(OrvelApplication::installQtTranslations("C"));
    const QStringList english = fileDialogTexts();
    ASSERT_EQ(english.size(), 3);
    for (const QString& text : english)
        EXPECT_FALSE(hasJapanese(text)) << text.toStdString();
    EXPECT_TRUE(english.contains("Cancel")) << english.join('|').toStdString();
}

} // namespace

int main(int argc, char** argv)
{
    // Comes first, before the application object or a test can look up the user's folders.
    isolateUserFolders();
    CodePage::initFromLocale();
    // The tests need this class and not a plain QApplication: they rely on its error report and
    // its application name.
    OrvelApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
