// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "dialogs/DialogContext.h"
#include "reading/VoiceSetup.h"

#include <QDialog>

#include <string>

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class SpVoice;

// Which language flag a voice's "Language" attribute sets: the part before
// the first ";" is "411" (Japanese) or "409" (English, US).
enum class VoiceLanguage { Other, Japanese, English };
VoiceLanguage voiceLanguageOf(const QString& attribute);

// The voice settings dialog: created once at start-up, after the main window;
// edits one category's voice settings per showing. Its start-up fills the
// session's voice and output lists and configures the four category voices.
class TVoiceForm : public QDialog {
    Q_OBJECT

public:
    explicit TVoiceForm(const DialogContext& context, QWidget* parent = nullptr);

    // The category whose voice is being set: 2, 3, 4; anything else is 1.
    int Category = 1;
    // The platform's default voice in the voice list, for the reset button.
    int DefaultVoiceIndex = 0;
    // The voice list holds a Japanese, an English (US) voice.
    bool HasJapaneseVoice = false;
    bool HasEnglishVoice = false;

    // Voice page.
    QFrame* Panel_Voice;        // every category's voice, volume, rate and output
    QComboBox* ComboBox1;       // voice
    QCheckBox* CheckBox2;       // punctuation
    QRadioButton* RadioButton1; // TTS XMLを解釈しない
    QRadioButton* RadioButton2; // TTS XMLを解釈する
    QCheckBox* CheckBox1;       // persist XML
    QPushButton* Button5;       // back to the default voice settings
    QSlider* TrackBar1;         // volume
    QLabel* Panel1;             // the volume as a number
    QSlider* TrackBar2;         // rate
    QLabel* Panel2;             // the rate as a number
    QComboBox* ComboBox2;       // audio output
    QComboBox* ComboBox3;       // format
    // Comment page.
    QFrame* Panel_Comment; // shown for category 2
    QLineEdit* Edit2;      // comment marker (IN_CMNT)
    // Line-number page.
    QFrame* Panel_LineNo; // shown for category 3
    QPushButton* Button3; // 試聴: preview the line number
    QLineEdit* Edit7;     // prefix (LINENO_PRE)
    QLineEdit* Edit8;     // suffix (LINENO_SUF)
    QLineEdit* Edit9;     // silence after the number in ms (LINENO_SLNCE)
    QSlider* TrackBar3;   // line number pitch
    QLabel* Panel6;       // the pitch as a number
    // EOF page.
    QFrame* Panel_Eof;    // shown for category 4
    QPushButton* Button4; // 試聴: preview the EOF notice
    QSlider* TrackBar4;   // EOF notice pitch
    QLabel* Panel8;       // the pitch as a number
    QLineEdit* Edit11;    // EOF message
    // Button bar.
    QFrame* Panel_Button; // OK and Cancel
    QPushButton* Button1; // OK
    QPushButton* Button2; // Cancel

    // The voice and audio output lists' texts, handed to the session that
    // configures the voice objects by them.
    VoiceLists lists() const;

    bool FillVoiceList();
    bool FillAudioOutputList();
    void FillFormatList();
    void SelectFormatOfVoice();
    // The silence field as a number; false (with its message) when it is not one.
    bool ReadSilenceField(int* value);

    void FormShow();
    void Button1Click();
    void ComboBox1Change();
    void RadioButton1Click();
    void Button5Click();
    void Button3Click(); // the preview, on both pages
    void TrackBar1Change();
    void TrackBar2Change();
    void TrackBar3Change();
    void TrackBar4Change();

    bool previewRunning() const { return m_previewing; }

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void FormCreate();
    void createVoicePage();
    void createCommentPage();
    void createLineNoPage();
    void createEofPage();
    void createButtonBar();
    void nameControls();
    int category() const;
    void selectText(QComboBox* list, const std::string& text);
    bool storeFields();
    bool runPreview(int category);

    DialogContext m_context;
    bool m_previewing = false;
    // OK or Cancel pressed while a preview speaks, carried out when it has ended.
    enum class Pending { None, Ok, Cancel };
    Pending m_pending = Pending::None;
};
