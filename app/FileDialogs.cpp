// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/FileDialogs.h"

#include "base/CodePage.h"
#include "base/Msg.h"
#include "speech/sound/AudioFileType.h"

#include <QFileDialog>
#include <QProcess>
#include <QStandardPaths>

#include <climits>
#include <filesystem>

namespace {

// Runs Qt's file dialogs for opening and saving, and hands files to the desktop's opener. A
// FileVariant becomes a DialogSetup in setupFor, runDialog shows a dialog built from it, and the
// two Choose functions check the returned path before the caller sees it. An empty string means
// that there is nothing to use. OpenInShell is separate and asynchronous: it returns once the
// process is started, and failures arrive later through signals.
struct Filter {
    const char* text;    // what the list shows
    const char* pattern; // what it matches here
};

// The rest of the setup is the same for every variant: runDialog adds the filter for all files
// itself.
struct DialogSetup {
    Filter first;
    const char* defaultSuffix; // nullptr: none
    bool confirmOverwrite;
};

constexpr Filter kAll{"すべて(*.*)", "*"}; // "*.*" would hide names without a dot here

DialogSetup setupFor(FileVariant variant, bool save)
{
    switch (variant) {
    case FileVariant::SettingsFile:
        return {{"設定ファイル(*.ini)", "*.ini"}, save ? "lst" : nullptr, save};
    case FileVariant::InputText:
        return {{"テキスト(*.txt)", "*.txt"}, nullptr, false};
    case FileVariant::LexiconText:
        return {{"テキストファイル(*.txt)", "*.txt"}, save ? "txt" : nullptr, save};
    case FileVariant::WavOutput:
        // No overwrite question for the audio output: runDialog turns it off when saving with
        // confirmOverwrite false.
        return {{"wavファイル(*.wav)", "*.wav"}, "wav", false};
    }
    return {kAll, nullptr, false};
}

// Qt reads the last brackets as the pattern, so "テキスト(*.txt)" with "*.txt" becomes "テキスト(*.txt)
// (*.txt)": the first brackets are only caption.
QString qtFilter(const Filter& filter)
{
    return QString::fromUtf8(filter.text) + QStringLiteral(" (") + QString::fromUtf8(filter.pattern) +
           QLatin1Char(')');
}

// The audio output may also be compressed: a filter for each type, and a
// name typed without an extension takes the chosen filter's.
void addCompressedTypes(QFileDialog* dialog, QStringList* filters)
{
    // Runs parallel to the filter list, which must already hold the WAV filter and the one for all
    // files: those are the two "wav" entries at 0 and 1. The loop appends to both lists, so FLAC
    // is at 2 in each. Adding a filter before this call needs another suffix here.
    QStringList suffixes{QStringLiteral("wav"), QStringLiteral("wav")};
    for (AudioFileType type :
         {AudioFileType::Flac, AudioFileType::Vorbis, AudioFileType::Opus, AudioFileType::Mp3}) {
        const QString pattern = QStringLiteral("*.") + QString::fromUtf8(audioFileExtension(type));
        *filters << QString::fromUtf8(audioFileLabel(type)) + QStringLiteral("(") + pattern +
                        QStringLiteral(") (") + pattern + QLatin1Char(')');
        suffixes << QString::fromUtf8(audioFileExtension(type));
    }
    const QStringList all = *filters;
    QObject::connect(dialog, &QFileDialog::filterSelected, dialog,
                     [dialog, all, suffixes](const QString& filter) {
                         // A filter that is not in the list gives -1, for which value() returns
                         // "wav".
                         const qsizetype i = all.indexOf(filter);
                         dialog->setDefaultSuffix(suffixes.value(i, QStringLiteral("wav")));
                     });
}

// Shows the dialog; empty when cancelled.
QString runDialog(QWidget* owner, FileVariant variant, bool save, const QString& initialName)
{
    const DialogSetup setup = setupFor(variant, save);
    QFileDialog dialog(owner);
    dialog.setObjectName(save ? QStringLiteral("SaveDialog") : QStringLiteral("OpenDialog"));
    // Qt's own dialog: the same everywhere, and tests can drive it.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // The list shows the texts alone; the patterns stay behind them.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (save && !setup.confirmOverwrite)
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    QStringList filters{qtFilter(setup.first), qtFilter(kAll)};
    if (variant == FileVariant::WavOutput)
        addCompressedTypes(&dialog, &filters);
    dialog.setNameFilters(filters);
    dialog.selectNameFilter(filters.first());
    if (setup.defaultSuffix)
        dialog.setDefaultSuffix(QString::fromUtf8(setup.defaultSuffix));
    if (!initialName.isEmpty())
        dialog.selectFile(initialName);
    // Cancelling and accepting without a file look the same to the callers.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().first();
}

// Counts bytes of the converted path, not characters, so a name with multibyte characters reaches
// the limit sooner. PATH_MAX includes the closing null, so a path of exactly that many bytes is
// already too long.
bool tooLong(const QString& path)
{
    return CodePage::fromQString(path).size() >= PATH_MAX;
}

} // namespace

QString ChooseOpenFile(QWidget* owner, FileVariant variant, CMsg* msg, const QString& initialName)
{
    const QString path = runDialog(owner, variant, false, initialName);
    if (!path.isEmpty() && tooLong(path)) {
        msg->ReportUtf8(MSG_ERROR, "ファイル名が無効です");
        return QString();
    }
    return path;
}

QString ChooseSaveFile(QWidget* owner, FileVariant variant, CMsg* msg, const QString& initialName)
{
    const QString path = runDialog(owner, variant, true, initialName);
    if (path.isEmpty() || tooLong(path))
        return QString();
    const std::filesystem::path folder = std::filesystem::path(CodePage::fromQString(path)).parent_path();
    std::error_code ec;
    // A path without a folder part has nothing to create. The error code form keeps a failing
    // lookup from throwing.
    if (!folder.empty() && !std::filesystem::exists(folder, ec)) {
        // Creates missing parent folders as well, before the caller tries to write the file.
        std::filesystem::create_directories(folder, ec);
        if (ec || !std::filesystem::is_directory(folder)) {
            msg->ReportUtf8(MSG_ERROR, "出力先フォルダが作成できません");
            return QString();
        }
    }
    return path;
}

void OpenInShell(const std::string& path, CMsg* msg, QObject* context)
{
    if (path.size() >= PATH_MAX)
        return;
    // Built now and captured by value below, since the path reference may be gone when the process
    // ends.
    const std::string failure = "[ShellExecute] " + CodePage::toUtf8(path) + " が開けません";
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) {
        msg->ReportUtf8(MSG_ERROR, failure);
        return;
    }
    // The desktop's open action says by its exit code whether some program took
    // the file. The process has no parent: closing Orvel must not end it.
    auto* process = new QProcess;
    process->setProgram(opener);
    // The path is passed as one argument, so spaces and quotes in it need no escaping.
    process->setArguments({CodePage::toQString(path)});
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    // With context as receiver, the report is dropped once context is destroyed. msg is a bare
    // pointer and must live as long as context does. The deletion above is tied to the process
    // itself and happens either way.
    QObject::connect(process, &QProcess::finished, context,
                     [msg, failure](int code, QProcess::ExitStatus status) {
                         if (status != QProcess::NormalExit || code != 0)
                             msg->ReportUtf8(MSG_ERROR, failure);
                     });
    QObject::connect(process, &QProcess::errorOccurred, context,
                     [msg, failure, process](QProcess::ProcessError e) {
                         // A process that fails to start never emits finished, so it is deleted
                         // and reported here. Other errors, such as a crash, are followed by
                         // finished and would be reported twice.
                         if (e != QProcess::FailedToStart)
                             return;
                         process->deleteLater();
                         msg->ReportUtf8(MSG_ERROR, failure);
                     });
    process->start();
}
