// SPDX-License-Identifier: GPL-3.0-or-later
// What the main window tells assistive technologies: names of the controls
// whose captions do not say what they are, descriptions of the buttons, and
// the reading's phase on the status bar.
#include "app/Controls.h"
#include "app/MainFrm.h"
#include "app/StatusPanel.h"
#include "base/CodePage.h"
#include "settings/Ini.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

namespace {

const char* const kCategoryNames[] = {"本文", "コメント行", "行番号", "EOF通知"};

QString u8(const char* text)
{
    return QString::fromUtf8(text);
}

} // namespace

void TOrvelMain::describeControls()
{
    Edit1->setAccessibleName(u8("入力テキストファイル"));
    Button1->setAccessibleDescription(u8("読み上げるテキストファイルを選ぶ"));
    Button2->setAccessibleDescription(u8("入力テキストファイルをエディタで開く"));
    Edit5->setAccessibleName(u8("出力WAVファイル"));
    RadioButton5->setAccessibleName(u8("WAVファイルに出力"));
    Button5->setAccessibleDescription(u8("書き出すWAVファイルを選ぶ"));
    RadioButton4->setAccessibleDescription(u8("音声デバイスに出力"));

    QLineEdit* const summaries[] = {Edit3, Edit4, Edit6, Edit10};
    QLabel* const labels[] = {Label3, Label4, Label6, Label10};
    QCheckBox* const boxes[] = {CheckBox2, CheckBox3, CheckBox1, CheckBox4};
    const char* const boxNames[] = {"本文を読む", "コメント行を読む", "行番号を読み上げる", "EOFを通知する"};
    for (int i = 0; i < 4; ++i) {
        const QString category = u8(kCategoryNames[i]);
        // The summaries show values: their names say whose, their texts are the values.
        summaries[i]->setAccessibleName(category + u8("の声"));
        labels[i]->setAccessibleDescription(category + u8("の形式/音量/速度"));
        boxes[i]->setAccessibleName(u8(boxNames[i]));
    }

    Panel2->setAccessibleName(Label1->text());
    RadioButton6->setAccessibleDescription(u8("本文とコメント行を区別しない"));
    RadioButton7->setAccessibleDescription(u8("本文とコメント行を区別して読む"));

    Button9->setAccessibleDescription(u8("今の行をもう一度読む"));
    Button10->setAccessibleDescription(u8("今の行を飛ばして次の行へ進む"));
    Button8->setAccessibleDescription(u8("読み上げを一時停止する、または再開する"));
    Button7->setAccessibleDescription(u8("読み上げを始める、または中止する"));
    Button6->setAccessibleDescription(u8("Orvelを終了する"));
    announceReadingPhase();
}

void TOrvelMain::describeCategories()
{
    TButton* const buttons[] = {Button3, Button4, Button12, Button13};
    for (int n = 1; n <= 4; ++n) {
        const QString category = u8(kCategoryNames[n - 1]);
        const QString voice = CodePage::toQString(Ini->voiceOf(n));
        const QString now = voice.isEmpty() ? u8("未設定") : voice + u8("、") + summaryText(n);
        buttons[n - 1]->setAccessibleDescription(category + u8("の声を設定する（現在: ") + now + u8("）"));
    }
}

QString TOrvelMain::readingPhaseText() const
{
    switch (m_runState) {
    case RunState::Speaking:
    case RunState::Writing:
    case RunState::Searching:
        // Passing over lines is part of the reading: no phase of its own.
        return Ini && Ini->WAV_OUT ? u8("WAVファイルに書き出し中") : u8("読み上げ中");
    case RunState::Paused:
        return u8("一時停止中");
    case RunState::Idle:
        break;
    }
    switch (m_outcome) {
    case ReadingOutcome::Finished:
        return u8("最後まで読み終えました");
    case ReadingOutcome::Stopped:
        return u8("中止しました");
    case ReadingOutcome::Failed:
        return u8("エラーで中断しました");
    case ReadingOutcome::None:
        break;
    }
    return u8("待機中");
}

void TOrvelMain::announceReadingPhase()
{
    // Every setting of a name is an event a screen reader hears, even of the
    // same name; the state flips between lines read and lines passed over.
    const QString name = u8("読み上げの状態: ") + readingPhaseText();
    if (StatusBar1->accessibleName() != name)
        StatusBar1->setAccessibleName(name);
}
