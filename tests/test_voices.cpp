// SPDX-License-Identifier: GPL-3.0-or-later
// Voice tokens of the installed engines, attribute matching and language ids.
#include "speech/core/LanguageIds.h"
#include "speech/core/TokenMatch.h"
#include "speech/platform/VoiceCatalog.h"
#include "tests/support/TestVoices.h"
#include "tests/support/VoiceTests.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

namespace {

// The value starts as "unset", so a token that returns S_OK without writing anything is told apart
// from one that clears the value.
QString attribute(const SpTokenPtr& token, const char* name)
{
    QString value = QStringLiteral("unset");
    EXPECT_EQ(token->GetAttribute(QString::fromLatin1(name), &value), S_OK);
    return value;
}

// Like attribute(), it uses EXPECT because a function that returns a value cannot contain ASSERT.
// A failure is recorded and the caller goes on with an empty text.
QString description(const SpTokenPtr& token)
{
    QString d;
    EXPECT_EQ(token->GetDescription(0, &d), S_OK);
    return d;
}

// Runs this test program again with the given environment; it prints its
// voice list and default voice (see ChildProcess.PrintVoices).
QStringList childOutput(const std::map<QString, QString>& env)
{
    // A new process is needed for each locale because the catalogue is enumerated once per
    // process.
    QProcess child;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    // The locale of the machine running the tests must not leak in. With these removed, an empty
    // env really means that no locale is set.
    for (const char* name : {"LANG", "LC_ALL", "LC_MESSAGES", "LANGUAGE"})
        e.remove(QString::fromLatin1(name));
    for (const auto& [k, v] : env)
        e.insert(k, v);
    // This variable lets PrintVoices run instead of skipping. Together with the filter it limits
    // the child to that one test, so the child starts no children of its own.
    e.insert(QStringLiteral("ORVEL_PRINT_VOICES"), QStringLiteral("1"));
    child.setProcessEnvironment(e);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=ChildProcess.PrintVoices")});
    // Waits up to 60 seconds. On a timeout the failure is recorded and the lines read so far are
    // returned, which is why the callers check the size.
    EXPECT_TRUE(child.waitForFinished(60000));
    QStringList lines;
    // The test framework writes to standard output too, so only lines with one of the two tags are
    // kept, in the order printed.
    for (const QString& line : QString::fromUtf8(child.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("VOICE\t")) || line.startsWith(QLatin1String("DEFAULT\t")))
            lines << line;
    }
    return lines;
}

} // namespace

TEST(ChildProcess, PrintVoices)
{
    // In an ordinary run the variable is not set and this is skipped.
    if (qEnvironmentVariableIsEmpty("ORVEL_PRINT_VOICES"))
        GTEST_SKIP() << "only run as a child of the tests below";
    // The fields are separated by tabs: tag, id, description. VoiceOrder takes the id from field
    // 1.
    for (const SpTokenPtr& t : VoiceCatalog::voices())
        printf("VOICE\t%s\t%s\n", qPrintable(t->Id()), description(t).toUtf8().constData());
    // Printed after the voices, as the readers of childOutput() take the last line for the
    // default. No default voice gives an empty id.
    const SpTokenPtr d = VoiceCatalog::defaultVoice();
    printf("DEFAULT\t%s\n", d ? qPrintable(d->Id()) : "");
}

TEST(VoiceCatalog, FindsJapaneseEnglishAndFemaleVoices)
{
    const auto& voices = VoiceCatalog::voices();
    ASSERT_FALSE(voices.empty());
    // The language is written as in the token's attribute: hexadecimal ids without 0x, separated
    // by ";" where a voice has more than one.
    struct Expected {
        const char* id;
        const char* vendor;
        const char* language;
        const char* gender;
    };
    const Expected expected[] = {
        {"espeak-ng/ja", "eSpeak NG", "411", "Male"},    {"espeak-ng/ja+f3", "eSpeak NG", "411", "Female"},
        {"espeak-ng/en-us", "eSpeak NG", "409", "Male"}, {"espeak-ng/en-us+f3", "eSpeak NG", "409", "Female"},
        {"espeak-ng/en", "eSpeak NG", "809", "Male"},    {"flite/slt", "Flite", "409", "Female"},
        {"flite/rms", "Flite", "409", "Male"},           {"flite/awb", "Flite", "809;409", "Male"},
        {"flite/kal", "Flite", "409", "Male"},           {"flite/kal16", "Flite", "409", "Male"},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.id);
        const SpTokenPtr t = voiceById(QString::fromLatin1(e.id));
        // Stops here when a voice is not installed, since the helpers below use the token without
        // a test.
        ASSERT_TRUE(t);
        EXPECT_EQ(attribute(t, "Vendor"), QString::fromLatin1(e.vendor));
        EXPECT_EQ(attribute(t, "Language"), QString::fromLatin1(e.language));
        EXPECT_EQ(attribute(t, "Gender"), QString::fromLatin1(e.gender));
        EXPECT_EQ(attribute(t, "Age"), QStringLiteral("Adult"));
        EXPECT_FALSE(attribute(t, "Name").isEmpty());
        EXPECT_TRUE(VoiceCatalog::engineFor(t));
    }
    EXPECT_EQ(description(voiceById(QStringLiteral("espeak-ng/ja"))), QStringLiteral("eSpeak NG Japanese"));
    EXPECT_EQ(description(voiceById(QStringLiteral("espeak-ng/ja+f3"))),
              QStringLiteral("eSpeak NG Japanese (Female)"));
    EXPECT_EQ(description(voiceById(QStringLiteral("flite/slt"))),
              QStringLiteral("Flite slt (US English, Female)"));
    // The order of the ids counts: 0x809 comes first and is the voice's primary language in the
    // tests below.
    EXPECT_EQ(VoiceCatalog::languagesOf(voiceById(QStringLiteral("flite/awb"))),
              (std::vector<int>{0x809, 0x409}));
}

TEST(VoiceCatalog, EveryVoiceIsWellFormed)
{
    // insert().second is false for a value already present. Descriptions are folded first because
    // VoiceOrder compares them without regard to case and expects no ties.
    std::set<QString> descriptions, ids;
    // Counts the preferred voices under the first language of each: a voice with "809;409" counts
    // for 0x809 only.
    std::map<int, int> preferred;
    for (const SpTokenPtr& t : VoiceCatalog::voices()) {
        SCOPED_TRACE(t->Id().toStdString());
        EXPECT_TRUE(descriptions.insert(description(t).toCaseFolded()).second) << "duplicate description";
        EXPECT_TRUE(ids.insert(t->Id()).second) << "duplicate id";
        EXPECT_FALSE(t->Id().startsWith(QLatin1String("espeak-ng/mb-"))) << "mbrola is not installed here";
        const QString gender = attribute(t, "Gender");
        EXPECT_TRUE(gender == QLatin1String("Male") || gender == QLatin1String("Female"));
        // An attribute the token lacks still gives S_OK, with an empty value. The "unset" in
        // attribute() would show if the value were left alone.
        EXPECT_EQ(attribute(t, "NoSuchAttribute"), QString());
        // The attribute text and the ids the voice object uses agree.
        EXPECT_EQ(attribute(t, "Language"), LanguageIds::toHexList(VoiceCatalog::languagesOf(t)));
        const QString vp = attribute(t, "VendorPreferred");
        if (!vp.isEmpty()) {
            // front() below needs at least one language.
            ASSERT_FALSE(VoiceCatalog::languagesOf(t).empty());
            ++preferred[VoiceCatalog::languagesOf(t).front()];
        }
    }
    // Languages without a preferred voice are not in the map and pass; one with two preferred
    // voices fails.
    for (const auto& [language, count] : preferred)
        EXPECT_EQ(count, 1) << std::hex << language;
    // The loop above cannot notice a language that is missing, so Japanese is asked for by itself.
    EXPECT_EQ(preferred.count(0x411), 1u);
    EXPECT_GT(VoiceCatalog::voices().size(), 100u) << "every installed eSpeak NG voice";
}

// The name becomes part of the test's name, so it may hold only letters, digits and underscores.
// user and first differ when the country has no voice of its own: for Austria 0xc07 against 0x407.
struct OrderCase {
    const char* name;
    std::map<QString, QString> env;
    int user;  // the id of the locale; 0: none
    int first; // the language of the first voice
};

class VoiceOrder : public ::testing::TestWithParam<OrderCase> {};

// A category left unconfigured speaks the first voice: the user's own
// language first, then US English, then the rest, by description in each.
TEST_P(VoiceOrder, UserLanguageThenUsEnglishThenByDescriptionAndStableAcrossRuns)
{
    const OrderCase& c = GetParam();
    // The order is read from a child, as the catalogue of this process follows the locale it was
    // started with.
    const QStringList run = childOutput(c.env);
    // Also ensures that front() and the removal of the last line below have something to work on.
    ASSERT_GT(run.size(), 100);
    EXPECT_EQ(childOutput(c.env), run) << "the same order on every run";

    // The first id decides the place of a voice; one without a language counts as 0 and falls into
    // the last group.
    const auto primary = [](const SpTokenPtr& t) {
        const std::vector<int> ids = VoiceCatalog::languagesOf(t);
        return ids.empty() ? 0 : ids.front();
    };
    // The rank of a voice, lowest first. For a British user 0x809 gives 0, 0x409 gives 1 as the
    // same language of another country, and 0x411 gives 3. For a Japanese user 0x411 gives 0,
    // 0x409 gives 2 and 0x809 gives 3. With no locale only 2 and 3 occur.
    const auto group = [&c, &primary](const SpTokenPtr& t) {
        const int id = primary(t);
        if (c.user != 0 && id == c.user)
            return 0;
        if (c.user != 0 && LanguageIds::primaryLanguage(id) == LanguageIds::primaryLanguage(c.user))
            return 1;
        return id == 0x409 ? 2 : 3;
    };
    std::vector<SpTokenPtr> order;
    for (const QString& line : run.mid(0, run.size() - 1)) { // the last is the default voice
        // The ids are looked up in this process to get at languages and descriptions; the order
        // stays that of the child.
        order.push_back(voiceById(line.section(QLatin1Char('\t'), 1, 1)));
        ASSERT_TRUE(order.back()) << line.toStdString();
    }
    // The same number of voices in both processes: a locale changes the order but drops none.
    EXPECT_EQ(order.size(), VoiceCatalog::voices().size());
    // Compares addresses: both calls must return the same list.
    EXPECT_EQ(&VoiceCatalog::voices(), &VoiceCatalog::voices()) << "enumerated once per process";
    EXPECT_EQ(primary(order.front()), c.first) << description(order.front()).toStdString();
    // Comparing neighbours is enough, since an order that holds for each pair holds for the whole
    // list.
    for (std::size_t i = 1; i < order.size(); ++i) {
        const SpTokenPtr& a = order[i - 1];
        const SpTokenPtr& b = order[i];
        ASSERT_LE(group(a), group(b))
            << description(a).toStdString() << " / " << description(b).toStdString();
        if (group(a) == group(b)) {
            // Strictly less, so two equal descriptions in a group fail as well; their order would
            // not be determined.
            EXPECT_LT(description(a).compare(description(b), Qt::CaseInsensitive), 0)
                << description(a).toStdString() << " / " << description(b).toStdString();
        }
    }
}

// Each case sets LANG alone or nothing. "C" must behave like an unset locale: user id 0 and US
// English first.
INSTANTIATE_TEST_SUITE_P(Locales, VoiceOrder,
                         ::testing::Values(OrderCase{"Japanese", {{"LANG", "ja_JP.UTF-8"}}, 0x411, 0x411},
                                           OrderCase{"Unset", {}, 0, 0x409},
                                           OrderCase{"C", {{"LANG", "C"}}, 0, 0x409},
                                           OrderCase{"British", {{"LANG", "en_GB.UTF-8"}}, 0x809, 0x809},
                                           OrderCase{"Austrian", {{"LANG", "de_AT.UTF-8"}}, 0xc07, 0x407}),
                         [](const auto& info) { return std::string(info.param.name); });

// expected is the id of a voice, without the DEFAULT tag that the child prints before it.
struct DefaultCase {
    std::map<QString, QString> env;
    const char* expected;
};

class DefaultVoice : public ::testing::TestWithParam<DefaultCase> {};

TEST_P(DefaultVoice, FirstVoiceOfTheLocaleLanguageElseUsEnglish)
{
    const QStringList out = childOutput(GetParam().env);
    // last() needs a line to return.
    ASSERT_FALSE(out.isEmpty());
    EXPECT_EQ(out.last(), QStringLiteral("DEFAULT\t") + QString::fromLatin1(GetParam().expected));
}

// The last two cases fix the precedence of the variables: LC_ALL wins over LANG, and so does
// LC_MESSAGES.
INSTANTIATE_TEST_SUITE_P(
    Locales, DefaultVoice,
    ::testing::Values(DefaultCase{{{"LANG", "ja_JP.UTF-8"}}, "espeak-ng/ja"},
                      DefaultCase{{{"LANG", "en_GB.UTF-8"}}, "espeak-ng/en"},
                      DefaultCase{{{"LANG", "de_AT.UTF-8"}}, "espeak-ng/de"}, // same language, other country
                      DefaultCase{{{"LANG", "C"}}, "espeak-ng/en-us"}, DefaultCase{{}, "espeak-ng/en-us"},
                      DefaultCase{{{"LANG", "tlh_XX.UTF-8"}}, "espeak-ng/en-us"}, // no voice, no id
                      DefaultCase{{{"LANG", "en_US.UTF-8"}, {"LC_ALL", "ja_JP.UTF-8"}}, "espeak-ng/ja"},
                      DefaultCase{{{"LANG", "ja_JP.UTF-8"}, {"LC_MESSAGES", "fr_FR.UTF-8"}},
                                  "espeak-ng/fr"}));

// A fixed set of tokens, so every expected order is exact.
class FakeToken : public SpObjectToken {
public:
    FakeToken(QString id, std::map<QString, QString> attributes)
        : m_id(std::move(id)), m_attributes(std::move(attributes))
    {
    }
    // The id serves as the description too; the tests with these tokens look only at ids and
    // attributes.
    QString Id() const override { return m_id; }
    HRESULT GetDescription(int, QString* d) const override
    {
        *d = m_id;
        return S_OK;
    }
    // Follows the rule that EveryVoiceIsWellFormed checks for real tokens: an unknown attribute is
    // S_OK with an empty value.
    HRESULT GetAttribute(const QString& name, QString* value) const override
    {
        value->clear();
        // Goes through all entries because names are compared without regard to case, which a
        // lookup in the map would not do. "NAME" finds "Name".
        for (const auto& [k, v] : m_attributes) {
            if (k.compare(name, Qt::CaseInsensitive) == 0)
                *value = v;
        }
        return S_OK;
    }

private:
    QString m_id;
    std::map<QString, QString> m_attributes;
};

// required filters the tokens; optional only moves those that match towards the front. Both are
// lists of conditions separated by ";".
struct MatchCase {
    const char* required;
    const char* optional;
    const char* expected; // ids joined by " "
};

class TokenMatching : public ::testing::TestWithParam<MatchCase> {
protected:
    static std::vector<SpTokenPtr> tokens()
    {
        // VendorPreferred is left empty for C, D and E. Asking for the bare attribute must then
        // select A and B only, so an empty value counts as absent.
        auto t = [](const char* id, const char* name, const char* lang, const char* gender,
                    const char* vp = "") {
            return std::make_shared<FakeToken>(
                QString::fromLatin1(id),
                std::map<QString, QString>{
                    {"Name", name}, {"Language", lang}, {"Gender", gender}, {"VendorPreferred", vp}});
        };
        // The order A to E is part of the expected results: tokens that match equally well keep
        // it.
        return {t("A", "eSpeak NG Japanese", "411", "Male", "1"), t("B", "Flite slt", "409", "Female", "1"),
                t("C", "Flite awb", "809;409", "Male"),
                t("D", "eSpeak NG Japanese (Female)", "411", "Female"), t("E", "Flite rms", "409", "Male")};
    }
};

TEST_P(TokenMatching, SelectsAndOrders)
{
    // An empty selection is a success as well: S_OK is demanded even where no ids are expected.
    SpObjectTokens out;
    ASSERT_EQ(matchTokens(tokens(), QString::fromLatin1(GetParam().required),
                          QString::fromLatin1(GetParam().optional), &out),
              S_OK);
    // Joining the ids checks the selection and the order in one comparison.
    QStringList ids;
    for (const SpTokenPtr& t : out.items())
        ids << t->Id();
    EXPECT_EQ(ids.join(QLatin1Char(' ')), QString::fromLatin1(GetParam().expected));
}

// For "Language=411;Gender=Female" as optional, D meets both conditions, A the language, B the
// gender, and C and E neither. With equals in their old order this gives D A B C E.
INSTANTIATE_TEST_SUITE_P(
    Cases, TokenMatching,
    ::testing::Values(MatchCase{"", "", "A B C D E"}, // empty selects all, order kept
                      MatchCase{"Language=411", "", "A D"},
                      MatchCase{"Language=409", "", "B C E"},  // any id of a list
                      MatchCase{"language=0409", "", "B C E"}, // ids compare as numbers
                      MatchCase{"Name=Flite slt;Language=409", "", "B"},
                      MatchCase{"NAME=flite SLT", "", "B"},                     // letter case is ignored
                      MatchCase{"Name=Flite", "", ""},                          // whole values only
                      MatchCase{"Language=412", "", ""},                        // no match is an empty list
                      MatchCase{"Language=409", "Gender=Male", "C E B"},        // optional ones go first
                      MatchCase{"", "Language=411;Gender=Female", "D A B C E"}, // more optional matches first
                      MatchCase{"VendorPreferred", "", "A B"},                  // present, no value asked
                      MatchCase{"Language=411;409", "", "A B C D E"}));         // either language

TEST(TokenMatching, RealCatalogByLanguage)
{
    SpObjectTokens out;
    ASSERT_EQ(matchTokens(VoiceCatalog::voices(), QStringLiteral("Language=411"), QString(), &out), S_OK);
    // At least the plain voice and its female variant.
    ASSERT_GE(out.Count(), 2);
    for (const SpTokenPtr& t : out.items())
        EXPECT_EQ(VoiceCatalog::languagesOf(t).front(), 0x411) << t->Id().toStdString();
    // The plain voice comes first because its description is the beginning of the variant's,
    // "eSpeak NG Japanese (Female)", and sorts before it.
    EXPECT_EQ(out.items().front()->Id(), QStringLiteral("espeak-ng/ja"));
}

// What a voice tag picks among the installed voices.
struct TagCase {
    // The same two kinds of condition as in MatchCase, here applied to the installed voices.
    const char* required;
    const char* optional;
    const char* id; // "": none
};

class CatalogVoiceTag : public ::testing::TestWithParam<TagCase> {};

TEST_P(CatalogVoiceTag, PicksTheFirstInstalledVoiceWithTheAttributes)
{
    const TagCase& c = GetParam();
    const SpTokenPtr t =
        VoiceCatalog::resolveVoice(QString::fromLatin1(c.required), QString::fromLatin1(c.optional));
    // No match gives a null token, which is turned into an empty id to compare with the "" of the
    // table.
    EXPECT_EQ(t ? t->Id() : QString(), QString::fromLatin1(c.id));
}

// With no required attribute all voices remain, and the optional language still brings the
// Japanese one to the front. A required name that no voice has gives none, not a default.
INSTANTIATE_TEST_SUITE_P(Tags, CatalogVoiceTag,
                         ::testing::Values(TagCase{"Name=eSpeak NG Japanese", "", "espeak-ng/ja"},
                                           TagCase{"Language=411;Gender=Female", "", "espeak-ng/ja+f3"},
                                           TagCase{"Language=411", "", "espeak-ng/ja"},
                                           TagCase{"", "Language=411", "espeak-ng/ja"},
                                           TagCase{"Name=nobody", "", ""}));

// The text front end's tests stand in for these voices: they must be as installed.
TEST(TestVoices, AreAsTheInstalledVoices)
{
    for (const SpTokenPtr& stand : TestVoices::all()) {
        const SpTokenPtr installed = voiceById(stand->Id());
        ASSERT_TRUE(installed) << stand->Id().toStdString();
        for (const char* name : {"Name", "Language", "Gender", "Age"})
            EXPECT_EQ(attribute(stand, name), attribute(installed, name))
                << stand->Id().toStdString() << " " << name;
        EXPECT_EQ(description(stand), description(installed));
    }
    // In the catalogue's order, so that a tag picks the same voice among them.
    const std::vector<SpTokenPtr>& catalogue = VoiceCatalog::voices();
    // The position of a voice in the catalogue; an id that is not there would give the catalogue's
    // size.
    auto at = [&](const QString& id) {
        return std::find_if(catalogue.begin(), catalogue.end(),
                            [&](const SpTokenPtr& t) { return t->Id() == id; }) -
               catalogue.begin();
    };
    // Starts at 1 because each voice is compared with the one before it.
    for (size_t i = 1; i < TestVoices::all().size(); ++i) {
        const SpTokenPtr& before = TestVoices::all()[i - 1];
        const SpTokenPtr& after = TestVoices::all()[i];
        // Only neighbours with the same languages are compared. How the languages follow one
        // another depends on the locale of the run, so it cannot be fixed here.
        if (LanguageIds::languagesOf(before) == LanguageIds::languagesOf(after)) {
            EXPECT_LT(at(before->Id()), at(after->Id())) << before->Id().toStdString();
        }
    }
}

// id is the numeric language id; 0 means that the tag has none.
struct IdCase {
    const char* tag;
    int id;
};

class LanguageIdTable : public ::testing::TestWithParam<IdCase> {};

TEST_P(LanguageIdTable, FromTag)
{
    EXPECT_EQ(LanguageIds::idForTag(QString::fromLatin1(GetParam().tag)), GetParam().id) << GetParam().tag;
}

// A tag may be a language tag or a POSIX locale name: case, "-" or "_", the character set and
// "@euro" make no difference. The bare "en" gives 0x409, although the voice espeak-ng/en carries
// 809, so the id of a voice cannot be derived from the end of its name.
INSTANTIATE_TEST_SUITE_P(Tags, LanguageIdTable,
                         ::testing::Values(IdCase{"ja", 0x411}, IdCase{"ja-JP", 0x411},
                                           IdCase{"en-us", 0x409}, IdCase{"en", 0x409},
                                           IdCase{"en-gb", 0x809}, IdCase{"en_GB.UTF-8@euro", 0x809},
                                           IdCase{"en-gb-x-rp", 0x809}, IdCase{"pt-pt", 0x816},
                                           IdCase{"cmn", 0x804}, // override table
                                           IdCase{"yue", 0xc04}, IdCase{"ar-EG", 0xc01}, IdCase{"C", 0},
                                           IdCase{"", 0}, IdCase{"tlh", 0}));

TEST(LanguageIds, NamesAndHexLists)
{
    // The second argument is the language in which the name is written, not the one being named.
    EXPECT_EQ(LanguageIds::displayName(0x411, QStringLiteral("en")), QStringLiteral("Japanese (Japan)"));
    EXPECT_EQ(LanguageIds::displayName(0x411, QStringLiteral("ja")), QStringLiteral("日本語 (日本)"));
    // An id without a known language gives this fixed text, and so does 0.
    EXPECT_EQ(LanguageIds::displayName(0x7ff0), QStringLiteral("<unknown>"));
    EXPECT_EQ(LanguageIds::displayName(0), QStringLiteral("<unknown>"));
    EXPECT_EQ(LanguageIds::tagForId(0x809), QStringLiteral("en-GB"));
    // The order is kept and the ids are written without 0x, the form of the Language attribute.
    EXPECT_EQ(LanguageIds::toHexList({0x809, 0x409}), QStringLiteral("809;409"));
    // Reading is lenient: of the four pieces "809", " 409", "" and "zz", the blank is trimmed from
    // the second, and the empty and the non-hexadecimal one are dropped.
    EXPECT_EQ(LanguageIds::fromHexList(QStringLiteral("809; 409;;zz")), (std::vector<int>{0x809, 0x409}));
}
