// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/TestVoices.h"

#include "speech/core/TokenMatch.h"

#include <memory>

namespace TestVoices {
namespace {

// Builds a fixed set of voice tokens and looks them up. The token helper turns plain strings into
// attributes, all() makes the list once, and byId() and resolve() both search that list, so the
// same voice is the same shared object wherever it is found.
SpTokenPtr token(const char* id, const char* name, const char* description, const char* language,
                 const char* gender)
{
    auto t = std::make_shared<SpAttributeToken>(QString::fromLatin1(id), QString::fromLatin1(description));
    t->setAttribute(QStringLiteral("Name"), QString::fromLatin1(name));
    t->setAttribute(QStringLiteral("Language"), QString::fromLatin1(language));
    t->setAttribute(QStringLiteral("Gender"), QString::fromLatin1(gender));
    t->setAttribute(QStringLiteral("Age"), QStringLiteral("Adult"));
    return t;
}

} // namespace

const std::vector<SpTokenPtr>& all()
{
    // Made at the first call and kept until the process ends. The order matters: byId() takes the
    // first match, and resolve() depends on the order in which the matcher returns tokens.
    static const std::vector<SpTokenPtr> tokens = {
        token("espeak-ng/ja", "eSpeak NG Japanese", "eSpeak NG Japanese", "411", "Male"),
        token("espeak-ng/ja+f3", "eSpeak NG Japanese (Female)", "eSpeak NG Japanese (Female)", "411",
              "Female"),
        token("espeak-ng/en-us", "eSpeak NG English (America)", "eSpeak NG English (America)", "409", "Male"),
        token("flite/slt", "Flite slt", "Flite slt (US English, Female)", "409", "Female"),
        token("flite/awb", "Flite awb", "Flite awb (Scottish English, Male)", "809;409", "Male"),
    };
    return tokens;
}

SpTokenPtr byId(const QString& id)
{
    for (const SpTokenPtr& t : all())
        if (t->Id() == id)
            return t;
    return nullptr;
}

SpTokenPtr resolve(const QString& required, const QString& optional)
{
    SpObjectTokens found;
    // A failed match and an empty result both become nullptr, which also keeps front() from being
    // called on an empty list.
    if (Failed(matchTokens(all(), required, optional, &found)) || found.Count() == 0)
        return nullptr;
    return found.items().front();
}

} // namespace TestVoices
