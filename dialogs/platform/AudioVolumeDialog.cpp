// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/platform/AudioVolumeDialog.h"

#include "dialogs/platform/WindowTitle.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

namespace {
// Shows one sink's volume and mute state and writes the user's changes straight back to it. The
// constructor builds the controls, opens the sink and fills in its current state. After that,
// input runs from the slider and the box through volumeChanged and muteToggled to the sink, while
// the server's reports are queued to the window's thread and reach the controls through showState.
// That method blocks the controls' signals, so a report is never sent back as a change.
QString percentText(int percent)
{
    return QString::number(percent) + QStringLiteral(" %");
}
} // namespace

AudioVolumeDialog::AudioVolumeDialog(const std::string& sinkName, const QString& title, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(platformWindowTitle(title, "音量"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // The program's font, as its dialogs take it: a window does not inherit it.
    if (parent)
        setFont(parent->font());

    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    auto* caption = new QLabel(QStringLiteral("音量"), this);
    row->addWidget(caption);
    m_slider = new QSlider(Qt::Horizontal, this);
    caption->setBuddy(m_slider);
    m_slider->setAccessibleName(caption->text());
    m_slider->setRange(0, SinkVolume::kMaxPercent);
    m_slider->setPageStep(10);
    m_slider->setTickInterval(10);
    m_slider->setTickPosition(QSlider::TicksBelow);
    m_slider->setMinimumWidth(240);
    m_slider->setObjectName(QStringLiteral("VolumeSlider"));
    row->addWidget(m_slider, 1);
    m_value = new QLabel(percentText(SinkVolume::kMaxPercent), this);
    // Taken while the label still holds the maximum's text, its widest, so the slider does not
    // change length as the number loses digits.
    m_value->setMinimumWidth(m_value->sizeHint().width());
    m_value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_value->setAccessibleDescription(QStringLiteral("音量の値"));
    row->addWidget(m_value);
    layout->addLayout(row);
    m_mute = new QCheckBox(QStringLiteral("ミュート"), this);
    m_mute->setObjectName(QStringLiteral("MuteBox"));
    layout->addWidget(m_mute);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* close = buttons->addButton(QStringLiteral("閉じる"), QDialogButtonBox::AcceptRole);
    close->setDefault(true);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The server reports on its own thread, under its lock, which the sink's
    // destruction takes too: the window is there for every report.
    m_result = SinkVolume::open(
        sinkName,
        [this](const SinkVolume::State& state) {
            // Queued, because widgets may only be touched on the window's own thread. The state is
            // captured by value, since the reference need not live until the queued call runs.
            QMetaObject::invokeMethod(
                this, [this, state] { showState(state); }, Qt::QueuedConnection);
        },
        &m_sink);
    if (m_sink)
        showState(m_sink->state());
    // Without a sink the whole window is disabled, and m_result holds the reason for the caller.
    setEnabled(m_sink != nullptr);
    connect(m_slider, &QSlider::valueChanged, this, &AudioVolumeDialog::volumeChanged);
    connect(m_mute, &QCheckBox::toggled, this, &AudioVolumeDialog::muteToggled);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
}

AudioVolumeDialog::~AudioVolumeDialog() = default;

void AudioVolumeDialog::showState(const SinkVolume::State& state)
{
    m_value->setText(percentText(state.percent));
    // Not while the user drags it: the server's echo of an earlier step would pull it back.
    if (!m_slider->isSliderDown()) {
        // Keeps setValue from emitting valueChanged, which would send the server's own value back
        // to it through volumeChanged.
        const QSignalBlocker blocker(m_slider);
        m_slider->setValue(state.percent);
    }
    const QSignalBlocker blocker(m_mute);
    m_mute->setChecked(state.muted);
}

// Sets the number itself instead of waiting for the server's report, so it keeps up with a drag.
void AudioVolumeDialog::volumeChanged(int percent)
{
    m_value->setText(percentText(percent));
    if (m_sink)
        m_sink->setPercent(percent);
}

void AudioVolumeDialog::muteToggled(bool muted)
{
    if (m_sink)
        m_sink->setMuted(muted);
}
