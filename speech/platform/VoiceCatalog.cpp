// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/platform/VoiceCatalog.h"

#include "speech/core/LanguageIds.h"
#include "speech/core/TokenMatch.h"
#include "speech/dictionary/CmuDictionary.h"
#include "speech/engines/EspeakEngine.h"
#include "speech/engines/FliteEngine.h"
#include "speech/text/japanese/EnglishKatakana.h"

#include <QStringList>

#include <algorithm>
#include <set>

namespace VoiceCatalog {
namespace {

// Builds the process-wide list of voice tokens and answers lookups on it. The first call of
// voices() gathers the eSpeak NG and Flite voices, makes their descriptions unique, sorts them for
// the user's locale and marks preferred ones; later calls return the same list. Each token carries
// its engine and numeric language ids beside its text attributes, and engineFor() and
// languagesOf() get them back by a cast to this class. defaultVoice() and resolveVoice() choose
// from the finished list, so its order decides between equal matches.
class VoiceToken : public SpAttributeToken {
public:
    VoiceToken(QString id, QString description, std::vector<int> languages,
               std::shared_ptr<SpeechEngine> engine)
        : SpAttributeToken(std::move(id), std::move(description)), m_languages(std::move(languages)),
          m_engine(std::move(engine))
    {
    }

    const std::vector<int>& languages() const { return m_languages; }
    const std::shared_ptr<SpeechEngine>& engine() const { return m_engine; }
    // Set for the extra female voices made from an installed eSpeak voice; it keeps them from
    // being marked VendorPreferred.
    bool variant = false;

private:
    std::vector<int> m_languages;
    std::shared_ptr<SpeechEngine> m_engine;
};
using VoicePtr = std::shared_ptr<VoiceToken>;

// Ids of a voice's languages, first = primary. A bare secondary language
// ("en" after "en-gb") would widen to another country's id, so it counts
// only when no id of that language is there yet.
std::vector<int> languageIds(const std::vector<std::string>& languages)
{
    std::vector<int> ids;
    std::vector<std::string> ordered = languages;
    // "pt" first and "pt-pt" after it: the specific one is what the voice speaks.
    if (!ordered.empty() && ordered.front().find('-') == std::string::npos) {
        const std::string base = ordered.front();
        // The length test accepts exactly a hyphen and two more characters: for base "pt" it takes
        // "pt-pt" or "pt-br", but not a longer tag such as "pt-latn". The rotation then moves that
        // tag to the front and keeps the others in order, so {"pt", "pt-pt"} becomes {"pt-pt",
        // "pt"}.
        auto specific = std::find_if(ordered.begin() + 1, ordered.end(), [&](const std::string& l) {
            return l.rfind(base + "-", 0) == 0 && l.size() == base.size() + 3;
        });
        if (specific != ordered.end())
            std::rotate(ordered.begin(), specific, specific + 1);
    }
    for (const std::string& language : ordered) {
        const int id = LanguageIds::idForTag(QString::fromStdString(language));
        // An id of 0 stands for a tag without a language id; two tags that map to one id are
        // listed once.
        if (id == 0 || std::find(ids.begin(), ids.end(), id) != ids.end())
            continue;
        const bool bare = language.find('-') == std::string::npos;
        const bool known = std::any_of(ids.begin(), ids.end(), [&](int other) {
            return LanguageIds::primaryLanguage(other) == LanguageIds::primaryLanguage(id);
        });
        if (bare && known)
            continue;
        ids.push_back(id);
    }
    return ids;
}

// "English (America)" + "Female" -> "English (America, Female)".
QString withQualifier(const QString& name, const QString& qualifier)
{
    if (name.endsWith(QLatin1Char(')')))
        return name.left(name.size() - 1) + QStringLiteral(", ") + qualifier + QLatin1Char(')');
    return name + QStringLiteral(" (") + qualifier + QLatin1Char(')');
}

// The Language attribute holds the ids as text for attribute matching, while the token keeps the
// same ids as numbers for languagesOf(); both come from one vector, so they agree.
VoicePtr makeVoice(const QString& id, const QString& name, const QString& description, const QString& vendor,
                   const std::vector<int>& languages, bool female, std::shared_ptr<SpeechEngine> engine)
{
    auto voice = std::make_shared<VoiceToken>(id, description, languages, std::move(engine));
    voice->setAttribute(QStringLiteral("Name"), name);
    voice->setAttribute(QStringLiteral("Vendor"), vendor);
    voice->setAttribute(QStringLiteral("Language"), LanguageIds::toHexList(languages));
    voice->setAttribute(QStringLiteral("Age"), QStringLiteral("Adult"));
    voice->setAttribute(QStringLiteral("Gender"), female ? QStringLiteral("Female") : QStringLiteral("Male"));
    return voice;
}

// Languages that get a female eSpeak voice of their own, and the variant used.
constexpr const char* kFemaleVariant = "f3";
const std::set<std::string> kFemaleLanguages = {"ja", "en-us", "en-gb"};

void addEspeakVoices(std::vector<VoicePtr>& voices)
{
    const QString vendor = QStringLiteral("eSpeak NG");
    const bool hasFemale = EspeakEngine::hasVariant(kFemaleVariant);
    for (const EspeakEngine::VoiceInfo& info : EspeakEngine::installedVoices()) {
        // Without a slash rfind() gives npos, and npos + 1 wraps to 0, so the whole identifier is
        // used. "gmw/en-US" becomes the id "espeak-ng/en-us"; the engine still gets the full
        // identifier.
        const std::string file = info.identifier.substr(info.identifier.rfind('/') + 1);
        const QString id = QStringLiteral("espeak-ng/") + QString::fromStdString(file).toLower();
        const QString name = vendor + QLatin1Char(' ') + QString::fromStdString(info.name);
        const std::vector<int> languages = languageIds(info.languages);
        voices.push_back(makeVoice(id, name, name, vendor, languages, info.female,
                                   std::make_shared<EspeakEngine>(info.identifier, info.sampleRate)));
        // The test looks at the voice's first tag as eSpeak reports it, before languageIds()
        // reorders the tags, so a voice listing "en" first gets no female variant. The variant
        // adds "+f3" to both the token id and the engine identifier.
        if (hasFemale && kFemaleLanguages.count(info.languages.front())) {
            const QString female = withQualifier(name, QStringLiteral("Female"));
            auto voice = makeVoice(
                id + QLatin1Char('+') + QLatin1String(kFemaleVariant), female, female, vendor, languages,
                true,
                std::make_shared<EspeakEngine>(info.identifier + "+" + kFemaleVariant, info.sampleRate));
            voice->variant = true;
            voices.push_back(voice);
        }
    }
}

// The list is fixed, and each entry gets an engine of its own. The first language id matters most:
// awb starts with 0x809, so enumerate() ranks it as British English, while its second id still
// lets a search for 0x409 find it.
void addFliteVoices(std::vector<VoicePtr>& voices)
{
    struct FliteVoice {
        FliteEngine::Voice voice;
        const char* accent;
        std::vector<int> languages;
        bool female;
    };
    // awb is a Scottish speaker reading with the US English lexicon.
    const FliteVoice list[] = {
        {FliteEngine::Slt, "US English", {0x409}, true},
        {FliteEngine::Rms, "US English", {0x409}, false},
        {FliteEngine::Awb, "Scottish English", {0x809, 0x409}, false},
        {FliteEngine::Kal, "US English", {0x409}, false},
        {FliteEngine::Kal16, "US English", {0x409}, false},
    };
    const QString vendor = QStringLiteral("Flite");
    for (const FliteVoice& v : list) {
        const QString short_ = QString::fromLatin1(FliteEngine::voiceName(v.voice));
        const QString name = vendor + QLatin1Char(' ') + short_;
        QString details = QString::fromLatin1(v.accent) + QStringLiteral(", ") +
                          (v.female ? QStringLiteral("Female") : QStringLiteral("Male"));
        if (v.voice == FliteEngine::Kal)
            details += QStringLiteral(", 8 kHz");
        voices.push_back(makeVoice(QStringLiteral("flite/") + short_, name,
                                   name + QStringLiteral(" (") + details + QLatin1Char(')'), vendor,
                                   v.languages, v.female, std::make_shared<FliteEngine>(v.voice)));
    }
}

std::vector<SpTokenPtr> enumerate()
{
    std::vector<VoicePtr> voices;
    addEspeakVoices(voices);
    addFliteVoices(voices);
    // Descriptions go into settings files: they must be unique.
    std::set<QString> seen;
    // The first voice with a description keeps it, and later ones get their id appended. Case
    // folding makes descriptions that differ only in case count as equal. This has to come before
    // the sort, which compares the final descriptions.
    for (VoicePtr& v : voices) {
        if (!seen.insert(v->description().toCaseFolded()).second)
            v->setDescription(v->description() + QStringLiteral(" [") + v->Id() + QLatin1Char(']'));
    }
    // A category never configured speaks the first voice: the user's language
    // comes first, then US English, then the rest; by description within each.
    const int user = LanguageIds::userLocaleId();
    // Only a voice's first language counts here. For a user id of 0xC07 (German, Austria), a 0xC07
    // voice ranks 0, a 0x407 voice 1, a 0x409 voice 2 and a 0x411 voice 3. With no known locale
    // (0), US English comes first.
    const auto rank = [user](const VoicePtr& v) {
        const int id = v->languages().empty() ? 0 : v->languages().front();
        if (user != 0 && id == user)
            return 0;
        if (user != 0 && LanguageIds::primaryLanguage(id) == LanguageIds::primaryLanguage(user))
            return 1;
        return id == 0x409 ? 2 : 3;
    };
    std::stable_sort(voices.begin(), voices.end(), [&rank](const VoicePtr& a, const VoicePtr& b) {
        if (rank(a) != rank(b))
            return rank(a) < rank(b);
        const int c = a->description().compare(b->description(), Qt::CaseInsensitive);
        // Descriptions equal but for case fall back to an exact comparison, so the order doesn't
        // hang on the order of enumeration.
        return c != 0 ? c < 0 : a->description() < b->description();
    });
    // The first voice of each primary language that is not a variant is the preferred one.
    std::set<int> preferred;
    for (VoicePtr& v : voices) {
        // The set is keyed by the whole first id, so 0x409 and 0x809 each get a preferred voice.
        // The insertion stands last in the condition so that a variant can't use up its language's
        // place. It relies on the sort being done.
        if (v->variant || v->languages().empty() || !preferred.insert(v->languages().front()).second)
            continue;
        v->setAttribute(QStringLiteral("VendorPreferred"), QStringLiteral("1"));
    }
    return std::vector<SpTokenPtr>(voices.begin(), voices.end());
}

} // namespace

const std::vector<SpTokenPtr>& voices()
{
    // A function-local static is initialized once even when threads race for it, and the returned
    // reference stays valid until the program's static objects are destroyed.
    static const std::vector<SpTokenPtr> list = [] {
        // English loan words in Japanese text are read with the dictionary the
        // Flite voices speak with.
        EnglishKatakana::useDictionary(cmuDictionary());
        return enumerate();
    }();
    return list;
}

// Searches the list up to three times, from the exact locale id through the same language to US
// English, and then settles for the first voice.
SpTokenPtr defaultVoice()
{
    const std::vector<SpTokenPtr>& list = voices();
    if (list.empty())
        return nullptr;
    const int user = LanguageIds::userLocaleId();
    // Unlike the ranking in enumerate(), this looks at all languages of a token. Tokens are the
    // outer loop, so an earlier voice with a matching second language wins over a later one whose
    // first language matches.
    auto find = [&](auto&& matches) -> SpTokenPtr {
        for (const SpTokenPtr& token : list) {
            for (int id : languagesOf(token)) {
                if (matches(id))
                    return token;
            }
        }
        return nullptr;
    };
    if (user != 0) {
        // The same language in another country ("de_AT") is still the user's language.
        if (SpTokenPtr t = find([&](int id) { return id == user; }))
            return t;
        if (SpTokenPtr t = find([&](int id) {
                return LanguageIds::primaryLanguage(id) == LanguageIds::primaryLanguage(user);
            }))
            return t;
    }
    if (SpTokenPtr t = find([](int id) { return id == 0x409; }))
        return t;
    return list.front();
}

std::shared_ptr<SpeechEngine> engineFor(const SpTokenPtr& token)
{
    // The cast gives null for a null token as well as for a token of another class, so both return
    // nullptr. The engine is shared with the token, not created anew.
    const auto* voice = dynamic_cast<const VoiceToken*>(token.get());
    return voice ? voice->engine() : nullptr;
}

std::vector<int> languagesOf(const SpTokenPtr& token)
{
    const auto* voice = dynamic_cast<const VoiceToken*>(token.get());
    return voice ? voice->languages() : std::vector<int>();
}

SpTokenPtr resolveVoice(const QString& required, const QString& optional)
{
    SpObjectTokens found;
    // A failed match and an empty result look the same to the caller: nullptr, with no fallback to
    // defaultVoice().
    if (Failed(matchTokens(voices(), required, optional, &found)) || found.Count() == 0)
        return nullptr;
    return found.items().front();
}

} // namespace VoiceCatalog
