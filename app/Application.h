// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QApplication>

// The application: shows any error that leaves an event handler in an error
// box titled "Orvel", and goes on.
class OrvelApplication : public QApplication {
public:
    OrvelApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

    // The general error report, also used for errors raised during start-up.
    static void reportError(const QString& text);
    // Qt's own texts (file dialogs, standard buttons) in the language of a
    // locale name such as "ja_JP.UTF-8"; replaces the ones installed before.
    // False when Qt has no translation for it (the texts stay English).
    static bool installQtTranslations(const QString& localeName);
};
