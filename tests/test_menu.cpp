// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's menu bar and its settings file commands.
#include "app/MainFrm.h"
#include "app/Startup.h"
#include "base/CodePage.h"
#include "dialogs/help/XMLFrm.h"
#include "dialogs/info/Info2Frm.h"
#include "dialogs/info/InfoFrm.h"
#include "dialogs/options/OptFrm.h"
#include "dialogs/voice/VoiceFrm.h"
#include "reading/FormatCatalog.h"
#include "settings/Ini.h"
#include "speech/core/SpTypes.h"
#include "speech/platform/SpVoice.h"
#include "tests/support/ModalDialogs.h"
#include "tests/support/Recorder.h"
#include "tests/support/VoiceTests.h"
#include "tests/support/WindowTest.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFontInfo>
#include <QGlyphRun>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRawFont>
#include <QTemporaryDir>
#include <QTest>
#include <QTextLayout>
#include <QTimer>

#include <fstream>
#include <functional>
#include <gtest/gtest.h>

namespace {

// The window shown on the settings a test gives.
class MenuTest : public WindowTest {};

} // namespace

// The table carries what is expected of each item: its caption, and whether the lock disables it.
// The test checks the captions first, then the state after lockMenu, then the state after
// unlockMenu for both values of LexiconEnabled.
TEST_F(MenuTest, EveryItemHasItsCaptionAndTheLockSparesTwo)
{
    startShown();
    struct Item {
        QAction* action;
        const char* caption;
        bool locked;
    };
    const Item items[] = {
        {main->File1, "ファイル(&F)", true},      {main->S1, "設定保存(&S)...", false},
        {main->L1, "設定読込(&L)...", false},     {main->Exit1, "終了(&X)", false},
        {main->VInfo1, "Voice(&V)...", true},     {main->AInfo1, "AudioOutput(&A)...", false},
        {main->TTSXML1, "TTS XML(&T)...", false}, {main->Lexicon1, "辞書(&L)", true},
        {main->Other1, "その他(&O)", true}};
    for (const Item& item : items)
        EXPECT_EQ(item.action->text(), QString::fromUtf8(item.caption));
    // The file menu: save, load, a separator, the subtitles check, a separator, end.
    const QList<QAction*> file = main->FileMenu->actions();
    // An assertion that ends the test, because the lines below index entries 2 to 4 and a shorter
    // menu would be read out of range.
    ASSERT_EQ(file.size(), 6);
    EXPECT_TRUE(file[2]->isSeparator());
    EXPECT_EQ(file[3], main->Subtitles1);
    EXPECT_TRUE(main->Subtitles1->isCheckable());
    EXPECT_TRUE(file[4]->isSeparator());
    // Lexicon and other are items of the menu bar itself.
    EXPECT_TRUE(main->menuBar()->actions().contains(main->Lexicon1));
    EXPECT_TRUE(main->menuBar()->actions().contains(main->Other1));

    main->lockMenu();
    for (const Item& item : items) {
        // Save, load and end are left out here: they sit in the file menu, whose own entry File1
        // is expected to be locked. Of the six remaining items, only AInfo1 and TTSXML1 must stay
        // enabled.
        if (item.action != main->S1 && item.action != main->L1 && item.action != main->Exit1) {
            EXPECT_EQ(item.action->isEnabled(), !item.locked) << item.caption;
        }
    }
    // With false, unlocking must leave the lexicon item disabled and enable the other eight; with
    // true, it must enable all nine. The second pass unlocks a menu that is already unlocked, so
    // unlockMenu has to read LexiconEnabled on each call.
    for (bool lexicon : {false, true}) {
        main->LexiconEnabled = lexicon;
        main->unlockMenu();
        for (const Item& item : items)
            EXPECT_EQ(item.action->isEnabled(), item.action == main->Lexicon1 ? lexicon : true)
                << item.caption;
    }
}

namespace {

// The faces a text is drawn in with a font, fallbacks for its script included.
std::vector<QRawFont> facesOf(const QString& text, const QFont& font)
{
    // A layout has no glyph runs until a line has been created between beginLayout and endLayout.
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    std::vector<QRawFont> faces;
    // Mixed text can yield several runs, for example Latin letters in one face and Japanese in a
    // fallback. A face may appear more than once, and an empty text yields no faces at all.
    for (const QGlyphRun& run : layout.glyphRuns())
        faces.push_back(run.rawFont());
    return faces;
}

// Compares the advance widths of a narrow and a wide letter, which are equal in a fixed-pitch
// face. The size is tested first, so a face that gives no two advances counts as not proportional
// instead of being indexed.
bool proportional(const QRawFont& face)
{
    const QList<QPointF> advances =
        face.advancesForGlyphIndexes(face.glyphIndexesForString(QStringLiteral("iM")));
    return advances.size() == 2 && advances[0].x() != advances[1].x();
}

} // namespace

// The popup menus in the window's proportional face, their Japanese included,
// the menus of the edit fields too.
TEST_F(MenuTest, PopupMenusUseTheWindowsProportionalFont)
{
    start();
    // QFontInfo names the family really matched on this system, which can differ from the one
    // requested, so both sides of the comparison go through it.
    const QString family = QFontInfo(main->font()).family();
    // The caller owns the menu that createStandardContextMenu returns, hence the unique_ptr.
    std::unique_ptr<QMenu> editMenu(main->Edit1->createStandardContextMenu());
    // The information menu is the parent of its items.
    QMenu* const menus[] = {main->FileMenu, qobject_cast<QMenu*>(main->VInfo1->parent()), editMenu.get()};
    for (QMenu* menu : menus) {
        // The cast above gives null if the parent of VInfo1 is not a menu.
        ASSERT_NE(menu, nullptr);
        menu->ensurePolished(); // as showing it does
        EXPECT_EQ(QFontInfo(menu->font()).family(), family) << menu->title().toStdString();
        EXPECT_FALSE(QFontInfo(menu->font()).fixedPitch());
    }
    // The font's own family says nothing about fallback faces, so the captions of the two main
    // window menus are laid out and each face really used is measured. For the edit field's menu
    // the font check above is enough.
    for (QMenu* menu : {menus[0], menus[1]}) {
        for (const QAction* action : menu->actions()) {
            if (action->isSeparator())
                continue;
            for (const QRawFont& face : facesOf(action->text(), menu->font()))
                EXPECT_TRUE(proportional(face))
                    << action->text().toStdString() << " in " << face.familyName().toStdString();
        }
    }
}

TEST_F(MenuTest, EndItemClosesTheWindow)
{
    startShown();
    ASSERT_TRUE(main->isVisible());
    main->Exit1->trigger();
    EXPECT_FALSE(main->isVisible());
}

// A round trip: save the starting settings, change the record, the window and the voice, load the
// file, and expect the starting values in all three places. VOLUME1, for example, goes from 35 to
// 90 and back to 35.
TEST_F(MenuTest, SaveThenLoadThroughTheMenu)
{
    startShown(TestSettings()
                   .file("WAV_OUT", false)
                   .file("OUT_WAV", path("a.wav"))
                   .voice("VOICE1", "eSpeak NG Japanese")
                   .voice("VOLUME1", 35)
                   .voice("AUDIO_FORMAT1", "16kHz 16 Bit Mono"));
    // A name without extension gets "lst".
    const auto save = onNextFileDialog([this](QFileDialog* d) { acceptFile(d, dir.filePath("saved")); });
    // The file dialog is modal, so its answer has to be prepared beforehand. Once trigger returns,
    // the dialog is closed and the file can be looked for.
    main->S1->trigger();
    ASSERT_TRUE(QFile::exists(dir.filePath("saved.lst"))) << presenter.dump();
    EXPECT_FALSE(QApplication::overrideCursor());

    // Change the record, the window and the voice, then load the saved file back.
    main->Ini->VOICE1 = "eSpeak NG English (America)";
    main->Ini->VOLUME1 = 90;
    main->Ini->AUDIO_FORMAT1 = "8kHz 8 Bit Mono";
    // Passes the changed record on to the voice, so that the checks on the voice after loading
    // can't succeed merely because it never changed. Voice settings are numbered from 1 but
    // Voice() from 0: VOICE1 is checked on Voice(0).
    main->ApplyVoiceSettings(1);
    main->RadioButton5->click();
    ASSERT_EQ(main->Ini->WAV_OUT, 1);
    // This text is put only in the edit field, so it disappears only if loading refreshes the
    // window as well as the record.
    main->Edit3->setText("changed");

    const auto load = onNextFileDialog([this](QFileDialog* d) {
        d->selectNameFilter(QStringLiteral("すべて(*.*)"));
        acceptFile(d, dir.filePath("saved.lst"));
    });
    main->L1->trigger();
    // Makes sure the load dialog really appeared; otherwise the checks below would fail without
    // showing why.
    ASSERT_TRUE(load.answered());
    EXPECT_TRUE(presenter.messages().empty()) << presenter.dump();
    EXPECT_EQ(main->ChosenSettingsPath, dir.filePath("saved.lst"));
    EXPECT_EQ(main->Ini->VOICE1, "eSpeak NG Japanese");
    EXPECT_EQ(main->Ini->VOLUME1, 35);
    EXPECT_EQ(main->Edit3->text(), QString("eSpeak NG Japanese")) << "the window is refreshed";
    EXPECT_TRUE(main->RadioButton4->isChecked()) << "the output switch follows WAV_OUT";
    EXPECT_EQ(main->Ini->WAV_OUT, 0);
    EXPECT_EQ(voiceDescription(main->Voice(0)), QString("eSpeak NG Japanese")) << "applied at once";
    int volume = 0;
    main->Voice(0)->get_Volume(&volume);
    EXPECT_EQ(volume, 35);
    // 18 is the type expected for the saved "16kHz 16 Bit Mono", in place of the 8kHz format set
    // before loading.
    EXPECT_EQ(FormatCatalog::currentType(main->Voice(0)), 18);
    EXPECT_TRUE(main->ControlArea->isEnabled());
    EXPECT_TRUE(main->File1->isEnabled());
    EXPECT_FALSE(QApplication::overrideCursor());
}

// Rejects the save dialog and then the load dialog. After each one no path may be remembered, no
// wait cursor may be left, and the menu and controls must be usable again.
TEST_F(MenuTest, CancellingTheDialogsChangesNothing)
{
    startShown(TestSettings().voice("VOICE1", "eSpeak NG Japanese"));
    const std::string before = main->Ini->VOICE1;
    for (QAction* item : {main->S1, main->L1}) {
        const auto cancel = onNextFileDialog([](QFileDialog* d) { d->reject(); });
        item->trigger();
        EXPECT_TRUE(main->ChosenSettingsPath.isEmpty());
        EXPECT_FALSE(QApplication::overrideCursor());
        EXPECT_TRUE(main->File1->isEnabled());
        EXPECT_TRUE(main->ControlArea->isEnabled());
    }
    EXPECT_EQ(main->Ini->VOICE1, before);
    // The folder held one file from the start, so a count of 1 shows that the cancelled save
    // created none.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1) << "only start.ini";
    EXPECT_TRUE(presenter.messages().empty()) << presenter.dump();
}

TEST_F(MenuTest, InformationHelpAndOptionItemsShowTheirDialogOnceEach)
{
    startShown(TestSettings().file("MAX_IN_SIZE", 12));
    QStringList titles;
    // Shared by the three information dialogs. It notes the title and then accepts, which ends the
    // modal loop and lets trigger return; the titles therefore stand in the order of the triggers.
    auto closeWith = [&titles](QDialog* d) {
        titles << d->windowTitle();
        EXPECT_TRUE(d->isModal());
        d->accept();
    };
    {
        const auto answer = onNextDialog<TInfoForm>(closeWith);
        main->VInfo1->trigger();
    }
    {
        const auto answer = onNextDialog<TInfo2Form>(closeWith);
        main->AInfo1->trigger();
    }
    {
        const auto answer = onNextDialog<TXMLForm>(closeWith);
        main->TTSXML1->trigger();
    }
    // The option dialog gets its own handler, because it must also carry a value over: MAX_IN_SIZE
    // starts at 12, 20 is typed, and the click on Button2 has to store it in the record.
    const auto options = onNextDialog<TOptForm>([&titles](TOptForm* d) {
        titles << d->windowTitle();
        d->Edit1->setText(QStringLiteral("20"));
        d->Button2->click();
    });
    main->Other1->trigger();
    EXPECT_EQ(titles,
              QStringList({QStringLiteral("Orvel - Voice情報"), QStringLiteral("Orvel - AudioOutput情報"),
                           QStringLiteral("Orvel - TTS XML"), QStringLiteral("Orvel")}));
    EXPECT_EQ(main->Ini->MAX_IN_SIZE, 20);
    // Each was made for its showing and is gone again.
    EXPECT_EQ(main->findChild<TInfoForm*>(), nullptr);
    // findChild searches the whole tree below the window, so a dialog that was only hidden and not
    // deleted would still be found.
    EXPECT_EQ(main->findChild<TInfo2Form*>(), nullptr);
    EXPECT_EQ(main->findChild<TXMLForm*>(), nullptr);
    EXPECT_EQ(main->findChild<TOptForm*>(), nullptr);
    EXPECT_TRUE(presenter.messages().empty()) << presenter.dump();
}
