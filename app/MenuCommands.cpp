// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's menu bar and its settings file commands.
#include "app/FileDialogs.h"
#include "app/MainFrm.h"
#include "base/CodePage.h"
#include "dialogs/help/XMLFrm.h"
#include "dialogs/info/Info2Frm.h"
#include "dialogs/info/InfoFrm.h"
#include "dialogs/lexicon/LexFrm.h"
#include "dialogs/options/OptFrm.h"
#include "settings/Ini.h"

#include <QApplication>
#include <QMenuBar>

namespace {

// Restores the cursor however the scope is left.
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

} // namespace

void TOrvelMain::createMenu()
{
    // Popup menus are windows of their own and take the application's font,
    // whose Japanese falls back to a fixed-pitch face: they take the window's.
    QApplication::setFont(font(), "QMenu");
    FileMenu = menuBar()->addMenu(QStringLiteral("ファイル(&F)"));
    File1 = FileMenu->menuAction();
    S1 = FileMenu->addAction(QStringLiteral("設定保存(&S)..."));
    L1 = FileMenu->addAction(QStringLiteral("設定読込(&L)..."));
    FileMenu->addSeparator();
    Subtitles1 = FileMenu->addAction(QStringLiteral("字幕ファイル（.srt .lrc）も書き出す(&T)"));
    Subtitles1->setCheckable(true);
    FileMenu->addSeparator();
    Exit1 = FileMenu->addAction(QStringLiteral("終了(&X)"));
    QMenu* info = menuBar()->addMenu(QStringLiteral("情報(&I)"));
    VInfo1 = info->addAction(QStringLiteral("Voice(&V)..."));
    AInfo1 = info->addAction(QStringLiteral("AudioOutput(&A)..."));
    TTSXML1 = info->addAction(QStringLiteral("TTS XML(&T)..."));
    Lexicon1 = menuBar()->addAction(QStringLiteral("辞書(&L)"));
    Other1 = menuBar()->addAction(QStringLiteral("その他(&O)"));
    connect(S1, &QAction::triggered, this, &TOrvelMain::S1Click);
    connect(L1, &QAction::triggered, this, &TOrvelMain::L1Click);
    connect(Subtitles1, &QAction::triggered, this, &TOrvelMain::Subtitles1Click);
    connect(Exit1, &QAction::triggered, this, &TOrvelMain::Button6Click);
    connect(VInfo1, &QAction::triggered, this, &TOrvelMain::VInfo1Click);
    connect(AInfo1, &QAction::triggered, this, &TOrvelMain::AInfo1Click);
    connect(TTSXML1, &QAction::triggered, this, &TOrvelMain::TTSXML1Click);
    connect(Lexicon1, &QAction::triggered, this, &TOrvelMain::Lexicon1Click);
    connect(Other1, &QAction::triggered, this, &TOrvelMain::Other1Click);
}

void TOrvelMain::S1Click()
{
    ChosenSettingsPath.clear();
    ChosenSettingsPath = ChooseSaveFile(this, FileVariant::SettingsFile, Msg.get());
    if (ChosenSettingsPath.isEmpty())
        return;
    WaitCursor wait;
    Ini->WriteIni(CodePage::fromQString(ChosenSettingsPath));
}

void TOrvelMain::L1Click()
{
    ChosenSettingsPath.clear();
    ChosenSettingsPath = ChooseOpenFile(this, FileVariant::SettingsFile, Msg.get());
    if (ChosenSettingsPath.isEmpty())
        return;
    WaitCursor wait;
    const bool read = Ini->ReadIni(CodePage::fromQString(ChosenSettingsPath));
    if (read)
        RefreshSettingsPanel();
    // Nothing may start a reading or change a setting while the voices are set.
    ControlArea->setEnabled(false);
    lockMenu();
    if (read) {
        for (int category = 1; category <= 4; ++category)
            if (!ApplyVoiceSettings(category))
                break;
    }
    unlockMenu();
    ControlArea->setEnabled(true);
}

// Only the user's choice changes the setting: a file that asks for one kind keeps it.
void TOrvelMain::Subtitles1Click(bool checked)
{
    Ini->SUBTITLES = checked ? CIni::SubtitleSrt | CIni::SubtitleLrc : 0;
}

// The information, help and options dialogs are made for one showing each.
void TOrvelMain::VInfo1Click()
{
    TInfoForm form(dialogContext(), this);
    form.exec();
}

void TOrvelMain::AInfo1Click()
{
    TInfo2Form form(dialogContext(), this);
    form.exec();
}

void TOrvelMain::TTSXML1Click()
{
    TXMLForm form(this);
    form.exec();
}

void TOrvelMain::Lexicon1Click()
{
    if (auto* lexicon = findChild<TLexForm*>(QString(), Qt::FindDirectChildrenOnly))
        lexicon->exec();
}

void TOrvelMain::Other1Click()
{
    TOptForm form(dialogContext(), this);
    form.exec();
}
