#include "app/Application.h"

#include "base/CodePage.h"
#include "base/SpError.h"

#include <QMessageBox>

OrvelApplication::OrvelApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Orvel"));
    setApplicationDisplayName(QStringLiteral("Orvel"));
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
    return false;
}
