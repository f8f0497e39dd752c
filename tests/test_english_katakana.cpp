// SPDX-License-Identifier: GPL-3.0-or-later
// English words as Japanese loan-word katakana: the phoneme rules on their
// own, and with the CMU pronouncing dictionary of Flite behind them.
#include "speech/text/japanese/EnglishKatakana.h"

#include <gtest/gtest.h>

#include <sstream>
#include <thread>

namespace {

std::vector<std::string> phones(const char* text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string p; in >> p;)
        out.push_back(p);
    return out;
}

struct Rule {
    const char* word;
    const char* phones; // ARPAbet with stress digits, as the dictionary gives them
    const char* katakana;
};
class EnglishKatakanaRule : public ::testing::TestWithParam<Rule> {};

TEST_P(EnglishKatakanaRule, GivesTheLoanWordForm)
{
    const Rule& r = GetParam();
    EXPECT_EQ(EnglishKatakana::fromPhones(phones(r.phones), r.word).toStdString(), r.katakana) << r.word;
}

INSTANTIATE_TEST_SUITE_P(
    Table, EnglishKatakanaRule,
    ::testing::Values(
        // Long vowels: stressed iy, uw, er, ao, and a final er.
        Rule{"meeting", "m iy1 t ih0 ng", "ミーティング"}, Rule{"tool", "t uw1 l", "ツール"},
        Rule{"server", "s er1 v er0", "サーバー"}, Rule{"support", "s ax0 p ao1 r t", "サポート"},
        Rule{"all", "ao1 l", "オール"}, Rule{"soft", "s aa1 f t", "ソフト"},
        // Diphthongs: ay, ey (エイ at the end and before k, エー elsewhere), ow.
        Rule{"time", "t ay1 m", "タイム"}, Rule{"make", "m ey1 k", "メイク"},
        Rule{"game", "g ey1 m", "ゲーム"}, Rule{"day", "d ey1", "デイ"}, Rule{"home", "hh ow1 m", "ホーム"},
        Rule{"info", "ih1 n f ow0", "インフォ"},
        // The spelling colours what the phonemes leave open.
        Rule{"python", "p ay1 th aa0 n", "パイソン"}, Rule{"version", "v er1 zh ax0 n", "バージョン"},
        Rule{"example", "ih0 g z ae1 m p ax0 l", "イグザンプル"},
        Rule{"message", "m eh1 s ax0 jh", "メッセージ"},
        // Small ッ after a short vowel before a final stop, or a doubled letter.
        Rule{"push", "p uh1 sh", "プッシュ"}, Rule{"cat", "k ae1 t", "キャット"},
        Rule{"match", "m ae1 ch", "マッチ"}, Rule{"edge", "eh1 jh", "エッジ"},
        Rule{"cats", "k ae1 t s", "キャッツ"}, Rule{"apple", "ae1 p ax0 l", "アップル"},
        Rule{"setting", "s eh1 t ih0 ng", "セッティング"}, Rule{"help", "hh eh1 l p", "ヘルプ"},
        Rule{"text", "t eh1 k s t", "テクスト"},
        // ng, and a consonant before its vowel.
        Rule{"think", "th ih1 ng k", "シンク"}, Rule{"singer", "s ih1 ng er0", "シンガー"},
        Rule{"thing", "th ih1 ng", "シング"},
        // f, v, th, dh, w, y-glides.
        Rule{"five", "f ay1 v", "ファイブ"}, Rule{"method", "m eh1 th ax0 d", "メソッド"},
        Rule{"weather", "w eh1 dh er0", "ウェザー"}, Rule{"watch", "w aa1 ch", "ウォッチ"},
        Rule{"you", "y uw1", "ユー"}, Rule{"music", "m y uw1 z ih0 k", "ミュージック"},
        Rule{"computer", "k ax0 m p y uw1 t er0", "コンピューター"}, Rule{"new", "n uw1", "ニュー"},
        // r after a vowel.
        Rule{"care", "k eh1 r", "ケア"}, Rule{"sure", "sh uh1 r", "シュア"},
        // Letter-to-sound vowels may come without stress digits.
        Rule{"dish", "d ih sh", "ディッシュ"}));

struct Word {
    const char* word;
    const char* katakana;
};
class EnglishKatakanaDictionary : public ::testing::TestWithParam<Word> {};

// Through Flite's dictionary, and its letter-to-sound rules for what it lacks.
TEST_P(EnglishKatakanaDictionary, ReadsTheWord)
{
    EXPECT_EQ(EnglishKatakana::reading(GetParam().word).toStdString(), GetParam().katakana);
}

INSTANTIATE_TEST_SUITE_P(Words, EnglishKatakanaDictionary,
                         ::testing::Values(Word{"meeting", "ミーティング"}, Word{"python", "パイソン"},
                                           Word{"site", "サイト"}, Word{"push", "プッシュ"},
                                           Word{"support", "サポート"}, Word{"version", "バージョン"},
                                           Word{"schedule", "スケジュール"}, Word{"subject", "サブジェクト"},
                                           Word{"device", "デバイス"}));

TEST(EnglishKatakana, OnlyPlainLowerCaseWordsAreLookedUp)
{
    bool inDictionary = true;
    EXPECT_FALSE(EnglishKatakana::phonesOf("python", &inDictionary).empty());
    EXPECT_TRUE(inDictionary);
    EXPECT_FALSE(EnglishKatakana::phonesOf("zorbleflat", &inDictionary).empty());
    EXPECT_FALSE(inDictionary);
    for (const char* bad : {"", "Python", "c++", "naïve", "a b"})
        EXPECT_TRUE(EnglishKatakana::reading(bad).isEmpty()) << bad;
}

TEST(EnglishKatakana, ManyThreadsReadTheSame)
{
    const std::vector<std::string> words = {"meeting", "support", "zorbleflat", "quixotic", "version"};
    std::vector<QString> expected;
    for (const std::string& w : words)
        expected.push_back(EnglishKatakana::fromPhones(EnglishKatakana::phonesOf(w), w));
    std::vector<std::thread> threads;
    std::vector<int> wrong(4, 0);
    for (std::size_t t = 0; t < wrong.size(); ++t)
        threads.emplace_back([&, t] {
            for (int k = 0; k < 200; ++k) {
                const std::size_t i = std::size_t(k + int(t)) % words.size();
                // Past the cache too: a fresh look-up every time.
                wrong[t] +=
                    EnglishKatakana::fromPhones(EnglishKatakana::phonesOf(words[i]), words[i]) != expected[i];
                wrong[t] += EnglishKatakana::reading(words[i]) != expected[i];
            }
        });
    for (std::thread& t : threads)
        t.join();
    for (int w : wrong)
        EXPECT_EQ(w, 0);
}

} // namespace
