// SPDX-License-Identifier: GPL-3.0-or-later
// Every test runs with a QApplication on the offscreen platform, so units
// that touch widgets or the event loop can be tested alike.
#include "base/CodePage.h"
#include "speech/dictionary/CmuDictionary.h"
#include "speech/text/japanese/EnglishKatakana.h"
#include "tests/support/UserFolders.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    isolateUserFolders();
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    CodePage::initFromLocale();
    // As the speech platform does: English loan words read with the CMU dictionary.
    EnglishKatakana::useDictionary(cmuDictionary());
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
