// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "speech/engines/EngineSettings.h"

#include <QDialog>

class CMsg;
class QComboBox;
class QLabel;
class QSlider;

// eSpeak NG's settings for all its voices: the pause between words, the
// range of the intonation and how capital letters are marked. OK stores
// them; every voice object speaks with them from its next line on.
class EnginePropertiesDialog : public QDialog {
    Q_OBJECT

public:
    // msg reports a failed save; nullptr reports nothing.
    EnginePropertiesDialog(const QString& title, CMsg* msg, QWidget* parent = nullptr);

    QSlider* wordGapSlider() const { return m_wordGap; }
    QSlider* pitchRangeSlider() const { return m_pitchRange; }
    QComboBox* capitalsBox() const { return m_capitals; }

    EspeakSettings settings() const;
    void showSettings(const EspeakSettings& settings);
    // Stores the settings and closes; a failure is reported and the window stays.
    void accept() override;

private:
    void updateLabels();

    CMsg* m_msg;
    QSlider* m_wordGap;
    QLabel* m_wordGapValue;
    QSlider* m_pitchRange;
    QLabel* m_pitchRangeValue;
    QComboBox* m_capitals;
};
