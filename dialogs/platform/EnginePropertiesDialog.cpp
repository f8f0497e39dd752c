// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/platform/EnginePropertiesDialog.h"

#include "base/Msg.h"
#include "dialogs/platform/WindowTitle.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

namespace {
// Edits the eSpeak NG settings through two sliders and a list. The constructor builds the controls
// and loads the current settings with showSettings; settings() reads the controls back into a
// value. Nothing is stored until accept() saves that value, so Cancel needs no undo and the
// defaults button merely refills the controls. Values pass through bounded() in both directions.
QSlider* slider(int maximum, int step, QWidget* parent)
{
    auto* s = new QSlider(Qt::Horizontal, parent);
    s->setRange(0, maximum);
    s->setPageStep(step);
    s->setTickInterval(step);
    s->setTickPosition(QSlider::TicksBelow);
    s->setMinimumWidth(220);
    return s;
}
} // namespace

EnginePropertiesDialog::EnginePropertiesDialog(const QString& title, CMsg* msg, QWidget* parent)
    : QDialog(parent), m_msg(msg)
{
    setWindowTitle(platformWindowTitle(title, "音声エンジンの設定"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // The program's font, as its dialogs take it: a window does not inherit it.
    if (parent)
        setFont(parent->font());

    auto* grid = new QGridLayout;
    // Puts the caption in column 0 of the field's row and ties the two together: as buddy for the
    // keyboard, as accessible name for screen readers.
    const auto caption = [this, grid](const QString& text, QWidget* field, int row) {
        auto* label = new QLabel(text, this);
        label->setBuddy(field);
        field->setAccessibleName(text);
        grid->addWidget(label, row, 0);
    };
    // From 0 to 50 in units of 10 ms, so the label beside it runs from 0 ms to 500 ms.
    m_wordGap = slider(50, 5, this);
    caption(QStringLiteral("単語の間の休止"), m_wordGap, 0);
    m_wordGap->setObjectName(QStringLiteral("WordGapSlider"));
    grid->addWidget(m_wordGap, 0, 1);
    m_wordGapValue = new QLabel(this);
    m_wordGapValue->setAccessibleDescription(QStringLiteral("単語の間の休止の値"));
    grid->addWidget(m_wordGapValue, 0, 2);

    m_pitchRange = slider(100, 10, this);
    caption(QStringLiteral("抑揚の幅"), m_pitchRange, 1);
    m_pitchRange->setObjectName(QStringLiteral("PitchRangeSlider"));
    grid->addWidget(m_pitchRange, 1, 1);
    m_pitchRangeValue = new QLabel(this);
    m_pitchRangeValue->setAccessibleDescription(QStringLiteral("抑揚の幅の値"));
    grid->addWidget(m_pitchRangeValue, 1, 2);

    m_capitals = new QComboBox(this);
    caption(QStringLiteral("大文字の示し方"), m_capitals, 2);
    m_capitals->setObjectName(QStringLiteral("CapitalsBox"));
    // In the order of EspeakSettings::Capitals.
    m_capitals->addItems({QStringLiteral("示さない"), QStringLiteral("効果音を鳴らす"),
                          QStringLiteral("「capital」と読む"), QStringLiteral("声を高くする")});
    // Spans columns 1 and 2, because a list needs no value label beside it.
    grid->addWidget(m_capitals, 2, 1, 1, 2);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setDefault(true);
    buttons->addButton(QStringLiteral("キャンセル"), QDialogButtonBox::RejectRole);
    // A button with ResetRole triggers neither accepted nor rejected, so the window stays open
    // after it.
    QPushButton* defaults =
        buttons->addButton(QStringLiteral("デフォルトに戻す"), QDialogButtonBox::ResetRole);
    defaults->setObjectName(QStringLiteral("DefaultsButton"));

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    auto* note =
        new QLabel(QStringLiteral("eSpeak NG のすべての音声に、次に読み上げる行から使われます。"), this);
    layout->addWidget(note);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    showSettings(EngineSettings::current()->espeak);
    connect(m_wordGap, &QSlider::valueChanged, this, &EnginePropertiesDialog::updateLabels);
    connect(m_pitchRange, &QSlider::valueChanged, this, &EnginePropertiesDialog::updateLabels);
    connect(defaults, &QPushButton::clicked, this, [this] { showSettings(EspeakSettings()); });
    connect(buttons, &QDialogButtonBox::accepted, this, &EnginePropertiesDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// The list's row is cast straight to the enum, so the order of the rows must stay that of the
// enum's values.
EspeakSettings EnginePropertiesDialog::settings() const
{
    EspeakSettings s;
    s.wordGap = m_wordGap->value();
    s.pitchRange = m_pitchRange->value();
    s.capitals = EspeakSettings::Capitals(m_capitals->currentIndex());
    return s.bounded();
}

// Fills the controls only; used for the current settings at start and for a default EspeakSettings
// from the defaults button.
void EnginePropertiesDialog::showSettings(const EspeakSettings& settings)
{
    const EspeakSettings s = settings.bounded();
    m_wordGap->setValue(s.wordGap);
    m_pitchRange->setValue(s.pitchRange);
    m_capitals->setCurrentIndex(int(s.capitals));
    // Called directly because a slider emits valueChanged only when its value really changes, and
    // because the constructor calls this method before it connects the signals.
    updateLabels();
}

void EnginePropertiesDialog::updateLabels()
{
    // Steps of 10 ms at normal speed.
    m_wordGapValue->setText(QString::number(m_wordGap->value() * 10) + QStringLiteral(" ms"));
    m_pitchRangeValue->setText(QString::number(m_pitchRange->value()));
}

void EnginePropertiesDialog::accept()
{
    // Saved before closing: on failure the return skips QDialog::accept, so the window stays with
    // the user's values and can be tried again or cancelled.
    if (Failed(EngineSettings::saveEspeak(settings()))) {
        if (m_msg)
            m_msg->ReportUtf8(MSG_ERROR,
                              ("設定ファイルに書き込めません: " + EngineSettings::filePath()).toStdString());
        return;
    }
    QDialog::accept();
}
