// Renders the main window (first start, idle with settings, reading, paused), the
// voice settings dialog for each category and the engine windows into PNG files:
//   QT_QPA_PLATFORM=offscreen orvel-screenshots [OUTPUT_FOLDER]
#include "app/MainFrm.h"
#include "app/Startup.h"
#include "app/StatusPanel.h"
#include "base/CodePage.h"
#include "base/Msg.h"
#include "dialogs/lexicon/WordEntryForm.h"
#include "dialogs/platform/AudioVolumeDialog.h"
#include "dialogs/platform/EnginePropertiesDialog.h"
#include "dialogs/platform/WordWindow.h"
#include "dialogs/voice/VoiceFrm.h"
#include "speech/AudioOutputs.h"
#include "speech/SpTypes.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <fstream>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    CodePage::initFromLocale();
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
        TOrvelMain main(options);
        TVoiceForm voiceForm(main.dialogContext(), &main);
        main.show();
        app.processEvents();
        ok = main.grab().save(out + QStringLiteral("/orvel-defaults.png"));
    }

    QTemporaryDir dir;
    const std::string text = dir.filePath("sample.txt").toStdString();
    std::ofstream(text, std::ios::binary) << "これは本文の一行目です。\r\n//コメント行です。\r\n"
                                             "二行目の本文を読みます。\r\nThe third line is English.\r\n"
                                             "最後の行です。\r\n";
    const QString ini = dir.filePath("shot.ini");
    std::ofstream(ini.toStdString(), std::ios::binary)
        << "[File]\r\nIN_TEXT=" << text << "\r\nOUT_WAV=" << dir.filePath("sample.wav").toStdString()
        << "\r\nLINENO_PRE=第\r\nLINENO_SLNCE=200\r\nEOF_MESSAGE=ファイルの終わりです。"
        << "\r\nWAV_OUT=ON\r\nCOMMENT=ON\r\nCOMMENT_TYPE=0\r\nIN_CMNT=//\r\nLINENO=ON\r\nEOFMSG=OFF\r\n"
        << "[Voice]\r\nVOICE1=eSpeak NG Japanese\r\nVOICE2=eSpeak NG English (America)\r\n"
        << "VOICE3=eSpeak NG Japanese\r\nAUDIO_FORMAT1=22kHz 16 Bit Mono\r\nAUDIO_FORMAT2=16kHz 16 Bit "
           "Mono\r\n"
        << "AUDIO_FORMAT3=22kHz 16 Bit Mono\r\nXML1=ON\r\nPRESIST_XML1=ON\r\nVOLUME2=80\r\nRATE2=2\r\n";

    StartOptions options;
    options.arguments = {ini};
    options.programFolder = dir.path();
    options.presenter = &presenter;
    Startup::setFailureMark(0);
    TOrvelMain main(options);
    TVoiceForm voiceForm(main.dialogContext(), &main);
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
    // The windows the voice objects show: the default sink's volume, eSpeak NG's
    // settings, the Japanese word window.
    const auto shoot = [&](QWidget* window, const char* name) {
        window->show();
        app.processEvents();
        ok = window->grab().save(out + QLatin1Char('/') + QLatin1String(name)) && ok;
        window->hide();
    };
    {
        const SpTokenPtr sink = AudioOutputs::defaultOutput();
        QString description;
        if (sink)
            sink->GetDescription(0, &description);
        AudioVolumeDialog volume(AudioOutputs::sinkName(sink), description + QStringLiteral(" Audio Volume"),
                                 &main);
        shoot(&volume, "platform-audiovolume.png");
        EnginePropertiesDialog engine(QStringLiteral("eSpeak NG Engine Properties"), main.Msg.get(), &main);
        shoot(&engine, "platform-engineproperties.png");
        WordWindow word(main.dialogContext(), 0x411, QStringLiteral("eSpeak NG Add Remove Word"), &main);
        shoot(word.form(), "platform-addremoveword.png");
    }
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
        qPrintable(out + QStringLiteral("/orvel-{defaults,idle,reading,paused}.png, voiceform-{1,2,3,4}.png, "
                                        "platform-{audiovolume,engineproperties,addremoveword}.png")));
    return ok && shot ? 0 : 1;
}
