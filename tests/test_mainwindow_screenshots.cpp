// SPDX-License-Identifier: GPL-3.0-or-later
// Renders the main window (first start, idle with settings, reading, paused), the
// voice settings dialog for each category, every other dialog and the engine
// windows into PNG files:
//   QT_QPA_PLATFORM=offscreen orvel-screenshots [OUTPUT_FOLDER]
#include "app/MainFrm.h"
#include "app/Startup.h"
#include "app/StatusPanel.h"
#include "base/CodePage.h"
#include "base/Msg.h"
#include "dialogs/help/TabRows.h"
#include "dialogs/help/XMLFrm.h"
#include "dialogs/info/Info2Frm.h"
#include "dialogs/info/InfoFrm.h"
#include "dialogs/lexicon/LAdd2Frm.h"
#include "dialogs/lexicon/LAddFrm.h"
#include "dialogs/lexicon/LexFrm.h"
#include "dialogs/lexicon/WordEntryForm.h"
#include "dialogs/options/OptFrm.h"
#include "dialogs/platform/AudioVolumeDialog.h"
#include "dialogs/platform/EnginePropertiesDialog.h"
#include "dialogs/platform/WordWindow.h"
#include "dialogs/voice/VoiceFrm.h"
#include "settings/Ini.h"
#include "speech/core/SpTypes.h"
#include "speech/sound/AudioOutputs.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestSettings.h"
#include "tests/support/WindowTest.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace {

// Shows a dialog without its modal loop, saves its picture and hides it again.
bool shoot(QWidget* dialog, const QString& path)
{
    dialog->show();
    QApplication::processEvents();
    const bool saved = dialog->grab().save(path);
    dialog->hide();
    return saved;
}

// The windows the voice objects show through DisplayUI: the default sink's
// volume, eSpeak NG's settings, the Japanese word window.
bool shootPlatformWindows(TOrvelMain& main, const QString& out)
{
    bool ok = true;
    auto save = [&](QWidget* window, const char* name) {
        ok = shoot(window, out + QLatin1Char('/') + QString::fromLatin1(name)) && ok;
    };
    const SpTokenPtr sink = AudioOutputs::defaultOutput();
    QString description;
    if (sink)
        sink->GetDescription(0, &description);
    AudioVolumeDialog volume(AudioOutputs::sinkName(sink), description + QStringLiteral(" Audio Volume"),
                             &main);
    save(&volume, "platform-audiovolume.png");
    EnginePropertiesDialog engine(QStringLiteral("eSpeak NG Engine Properties"), main.Msg.get(), &main);
    save(&engine, "platform-engineproperties.png");
    WordWindow word(main.dialogContext(), 0x411, QStringLiteral("eSpeak NG Add Remove Word"), &main);
    save(word.form(), "platform-addremoveword.png");
    return ok;
}

// Every dialog but the voice settings one, as the menu and the lexicon browser open them.
bool shootDialogs(TOrvelMain& main, const QString& out)
{
    bool ok = true;
    auto save = [&](QWidget* dialog, const char* name) {
        ok = shoot(dialog, out + QLatin1Char('/') + QString::fromLatin1(name)) && ok;
    };
    TLAddForm japaneseEntry(main.dialogContext(), &main);
    TLAdd2Form englishEntry(main.dialogContext(), &main);
    main.Ini->ENG_LEXICON = 1; // both language tabs
    TLexForm lexicon(main.dialogContext(), &japaneseEntry, &englishEntry, &main);
    // The application lexicon, which has words even for a new user.
    lexicon.show();
    lexicon.RadioButton2->click();
    save(&lexicon, "lexform.png");
    save(&japaneseEntry, "laddform.png");
    save(&englishEntry, "ladd2form.png");
    TInfoForm voiceInfo(main.dialogContext(), &main);
    save(&voiceInfo, "infoform.png");
    TInfo2Form outputInfo(main.dialogContext(), &main);
    save(&outputInfo, "info2form.png");
    TOptForm options(main.dialogContext(), &main);
    save(&options, "optform.png");
    TXMLForm help(&main);
    for (int page = 0; page < help.PageControl1->count(); ++page) {
        help.PageControl1->setCurrentIndex(page);
        save(&help, QStringLiteral("xmlform-%1.png").arg(page + 1).toLatin1().constData());
    }
    return shootPlatformWindows(main, out) && ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    CodePage::initFromLocale();
    // The lexicon browser lists an empty user lexicon, not the one of whoever
    // runs this, and no engine settings of theirs change the voices.
    QTemporaryDir userData;
    qputenv("XDG_DATA_HOME", QFile::encodeName(userData.filePath(QStringLiteral("data"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(userData.filePath(QStringLiteral("config"))));
    QApplication app(argc, argv);
    const QString out = QDir(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".")).absolutePath();
    QDir().mkpath(out);
    spSetEventDispatcher([&app](std::function<void()> call) {
        QMetaObject::invokeMethod(&app, std::move(call), Qt::QueuedConnection);
    });

    CStderrPresenter presenter;
    bool ok = true;
    {
        // A first start without settings: every setting still to be given is marked.
        QTemporaryDir empty;
        StartOptions options;
        options.programFolder = empty.path();
        options.presenter = &presenter;
        const StartedWindow first = startWindow(options);
        first.main->show();
        app.processEvents();
        ok = first.main->grab().save(out + QStringLiteral("/orvel-defaults.png"));
    }

    QTemporaryDir dir;
    const std::string text = dir.filePath("sample.txt").toStdString();
    writeFile(text, "これは本文の一行目です。\r\n//コメント行です。\r\n二行目の本文を読みます。\r\n"
                    "The third line is English.\r\n最後の行です。\r\n");
    const QString ini = dir.filePath("shot.ini");
    writeFile(ini, TestSettings()
                       .file("IN_TEXT", text)
                       .file("OUT_WAV", dir.filePath("sample.wav").toStdString())
                       .file("LINENO_PRE", "第")
                       .file("LINENO_SLNCE", 200)
                       .file("EOF_MESSAGE", "ファイルの終わりです。")
                       .file("WAV_OUT", true)
                       .file("COMMENT", true)
                       .file("COMMENT_TYPE", 0)
                       .file("IN_CMNT", "//")
                       .file("LINENO", true)
                       .file("EOFMSG", false)
                       .voice("VOICE1", "eSpeak NG Japanese")
                       .voice("VOICE2", "eSpeak NG English (America)")
                       .voice("VOICE3", "eSpeak NG Japanese")
                       .voice("AUDIO_FORMAT1", "22kHz 16 Bit Mono")
                       .voice("AUDIO_FORMAT2", "16kHz 16 Bit Mono")
                       .voice("AUDIO_FORMAT3", "22kHz 16 Bit Mono")
                       .voice("XML1", true)
                       .voice("PRESIST_XML1", true)
                       .voice("VOLUME2", 80)
                       .voice("RATE2", 2)
                       .text());

    StartOptions options;
    options.arguments = {ini};
    options.programFolder = dir.path();
    options.presenter = &presenter;
    Startup::setFailureMark(0);
    const StartedWindow window = startWindow(options);
    TOrvelMain& main = *window.main;
    TVoiceForm& voiceForm = *window.voiceForm;
    if (Startup::failureMark())
        return 1;
    main.show();
    app.processEvents();

    ok = main.grab().save(out + QStringLiteral("/orvel-idle.png")) && ok;
    // The voice settings dialog, one page per category.
    for (int category = 1; category <= 4; ++category) {
        voiceForm.Category = category;
        voiceForm.show();
        app.processEvents();
        ok = voiceForm.grab().save(out + QStringLiteral("/voiceform-%1.png").arg(category)) && ok;
        voiceForm.hide();
    }
    ok = shootDialogs(main, out) && ok;
    bool shot = false;
    QObject::connect(main.StatusBar1, &TStatusBar::panelTextChanged, &main,
                     [&](int panel, const QString& value) {
                         if (shot || panel != 3 || value != QStringLiteral("3行目"))
                             return;
                         shot = true;
                         // After this paint: the picture shows the bar drawn for this line.
                         QTimer::singleShot(0, &main, [&] {
                             ok = main.grab().save(out + QStringLiteral("/orvel-reading.png")) && ok;
                             main.Button8Click(); // pause, for the third picture
                             ok = main.grab().save(out + QStringLiteral("/orvel-paused.png")) && ok;
                             main.Button7Click(); // stop
                         });
                     });
    main.Button7Click();
    spSetEventDispatcher(nullptr);
    std::printf(
        "%s\n",
        qPrintable(out +
                   QStringLiteral(
                       "/orvel-{defaults,idle,reading,paused}.png, voiceform-{1,2,3,4}.png, "
                       "lexform.png, ladd{,2}form.png, info{,2}form.png, optform.png, "
                       "xmlform-{1..10}.png, platform-{audiovolume,engineproperties,addremoveword}.png")));
    return ok && shot ? 0 : 1;
}
