// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Application.h"

#include "base/CodePage.h"
#include "base/SpError.h"
#include "share/icons/ProgramIcon.h"
#include "speech/core/LanguageIds.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QTranslator>

// Names the application, gives it an icon and Qt's texts, then stands as the last catch for
// exceptions. Events pass through notify, which turns an exception leaving a handler into a modal
// error box and lets the event loop go on. The translator is installed on the running application
// object, so one must exist before installQtTranslations is called.
OrvelApplication::OrvelApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    // No display name: the window system would append it to every title.
    setApplicationName(QStringLiteral("Orvel"));
    setWindowIcon(programIcon());
    installQtTranslations(LanguageIds::userLocaleTag());
}

bool OrvelApplication::installQtTranslations(const QString& localeName)
{
    // The application owns the translator; the pointer only finds it again.
    static QPointer<QTranslator> installed;
    // Comes before the checks, so a call that returns false also takes the earlier translation
    // away.
    delete installed.data(); // a deleted translator is removed from the application
    const QLocale locale(localeName);
    // QLocale falls back to the C locale for a name it cannot parse, so such names end here too.
    if (localeName.isEmpty() || locale.language() == QLocale::C)
        return false;
    auto* translator = new QTranslator(QCoreApplication::instance());
    const QString name = QStringLiteral("qtbase_") + QLocale::languageToCode(locale.language());
    if (!translator->load(name, QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return false;
    }
    installed = translator;
    return true;
}

void OrvelApplication::reportError(const QString& text)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Orvel"), text, QMessageBox::Ok);
    box.exec();
}

bool OrvelApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const SpError& e) {
        reportError(CodePage::toQString(e.text()));
    } catch (const std::exception& e) {
        reportError(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        reportError(QStringLiteral("Unknown error"));
    }
    // Tells the sender that the event was not handled.
    return false;
}
