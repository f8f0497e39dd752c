// SPDX-License-Identifier: GPL-3.0-or-later
// The text front end's tests: no widgets and no speech platform, only the
// front end and the pronouncing dictionary it reads English loan words with.
#include "base/CodePage.h"
#include "speech/dictionary/CmuDictionary.h"
#include "speech/text/japanese/EnglishKatakana.h"
#include "tests/support/UserFolders.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    isolateUserFolders();
    CodePage::initFromLocale();
    // As the speech platform does when it lists its voices.
    EnglishKatakana::useDictionary(cmuDictionary());
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
