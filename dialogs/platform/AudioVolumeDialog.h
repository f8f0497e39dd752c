// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "speech/sound/SinkVolume.h"

#include <QDialog>

#include <memory>

class QCheckBox;
class QLabel;
class QSlider;

// A sink's volume and mute, changed at once on the sound server; changes
// other programs make while it is open move its controls too.
class AudioVolumeDialog : public QDialog {
    Q_OBJECT

public:
    // Opens the sink; result() tells whether that worked.
    AudioVolumeDialog(const std::string& sinkName, const QString& title, QWidget* parent = nullptr);
    ~AudioVolumeDialog() override;

    HRESULT result() const { return m_result; }

    QSlider* volumeSlider() const { return m_slider; }
    QCheckBox* muteBox() const { return m_mute; }

private:
    void showState(const SinkVolume::State& state);
    void volumeChanged(int percent);
    void muteToggled(bool muted);

    HRESULT m_result = S_OK;
    // Destroyed before the window's own object: no report arrives after it.
    std::unique_ptr<SinkVolume> m_sink;
    QSlider* m_slider;
    QLabel* m_value;
    QCheckBox* m_mute;
};
