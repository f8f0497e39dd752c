// SPDX-License-Identifier: GPL-3.0-or-later
// orvel-cli lexicon: lists and changes the user lexicon, and exchanges it
// with the lexicon text files the window's lexicon browser saves and loads.
#include "app/cli/LexiconCommand.h"

#include "app/cli/Console.h"

#include "reading/LexiconText.h"
#include "speech/platform/Lexicon.h"

#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace {

// The actions by the groups the usage describes them in.
struct UsageGroup {
    // The names that select this group; isKnownAction and usageOf look them up here. operandCount
    // and the dispatch in lexiconCommand name the actions again, so a new action has to be added
    // in all three places.
    QStringList actions;
    const char* synopsis;
    const char* description;
    // Used only when one action was asked for; the joint usage has a sentence of its own that
    // covers them all.
    const char* exitCodes;
};

// usageOf joins the pieces in this order without separators, so each piece brings its own line
// ends.
const UsageGroup kUsageGroups[] = {
    {{"list"},
     "  orvel-cli lexicon list [--application] [--lang 411|409]\n",
     "list    prints the user lexicon's entries (--application: the shipped ones)\n"
     "        as lines of word TAB part of speech TAB pronunciation.\n",
     "Exit code 0 on success, 1 on failure.\n"},
    {{"add", "remove"},
     "  orvel-cli lexicon add WORD PART-OF-SPEECH PRONUNCIATION [--lang 411|409]\n"
     "  orvel-cli lexicon remove WORD PART-OF-SPEECH PRONUNCIATION [--lang 411|409]\n",
     "add, remove  change the user lexicon. PART-OF-SPEECH is a name the lexicon\n"
     "        window shows (名詞 動詞 修飾語 機能語 間投語 未定義, or Noun Verb\n"
     "        Modifier Function Interjection Unknown); PRONUNCIATION is katakana\n"
     "        with the window's marks, or US English phoneme symbols (\"h eh 1 l ow\").\n",
     "Exit code 0 on success (also when the entry is already there), 1 on failure.\n"},
    {{"import", "export"},
     "  orvel-cli lexicon import FILE [--lang 411|409]\n"
     "  orvel-cli lexicon export FILE [--lang 411|409]\n",
     "import  enters every line of a lexicon text file; export writes the user\n"
     "        lexicon's entries into one (the format of the window's 保存 and 読込).\n",
     "Exit code 0 on success, 1 on failure, 2 when an import left some lines out.\n"},
};

// The usage of one action, or of them all when action is empty.
QByteArray usageOf(const QString& action)
{
    QByteArray synopsis, description;
    const char* exitCodes = "Exit code 0 on success, 1 on failure, 2 when an import left some lines out.\n";
    for (const UsageGroup& g : kUsageGroups) {
        // An empty action takes in every group. An unknown one would match none and leave the
        // synopsis blank, which is why the callers pass an empty string instead of an unknown
        // name.
        if (!action.isEmpty() && !g.actions.contains(action))
            continue;
        synopsis += g.synopsis;
        description += g.description;
        if (!action.isEmpty())
            exitCodes = g.exitCodes;
    }
    return "usage:\n" + synopsis +
           "\n--lang picks the language: 411 Japanese (the default) or 409 English (US).\n" + description +
           exitCodes;
}

using Console::print;

// Used for results as well as failures: lines such as "added to" and "wrote" go to standard error
// too, so redirected output of list holds entries and nothing else.
void fail(const QString& text)
{
    Console::message(text);
}

void printUsage(const QString& action, FILE* to)
{
    print(QString::fromUtf8(usageOf(action)), to);
}

QString describe(HRESULT hr)
{
    // toUpper raises the hex digits but also the "0x", which replace then lowers again: 0x8007000e
    // becomes "0X8007000E" and then "0x8007000E". The description is filled in last so that
    // neither step touches its letters.
    return QStringLiteral("0x%1: %2")
        .arg(unsigned(hr), 8, 16, QChar(u'0'))
        .toUpper()
        .replace(QStringLiteral("0X"), QStringLiteral("0x"))
        .arg(QString::fromStdString(describeResult(hr)));
}

// A name of either language's table, so an English name works for Japanese too.
bool partOfSpeechOf(const QString& name, int* value)
{
    // The value does not depend on which table the name came from, so "noun" finds the same number
    // as its Japanese name. Since 0 is itself a valid value, success is told by the return value
    // alone; *value is left as it was when nothing matches.
    for (int langId : {LexiconText::kJapanese, LexiconText::kEnglishUs}) {
        for (int v : {0x1000, 0x2000, 0x3000, 0x4000, 0x5000, 0}) {
            if (name.compare(LexiconText::partOfSpeechName(langId, v), Qt::CaseInsensitive) == 0) {
                *value = v;
                return true;
            }
        }
    }
    return false;
}

bool languageOf(const QString& text, int* langId)
{
    // 1041 and 1033 are 0x411 and 0x409 in decimal. Lower-casing lets "JA" and "0X411" through as
    // well. An unknown name leaves *langId untouched.
    const QString t = text.toLower();
    if (t == "411" || t == "1041" || t == "0x411" || t == "ja") {
        *langId = LexiconText::kJapanese;
        return true;
    }
    if (t == "409" || t == "1033" || t == "0x409" || t == "en") {
        *langId = LexiconText::kEnglishUs;
        return true;
    }
    return false;
}

QString languageName(int langId)
{
    // Every id but the Japanese one is named English, which holds as long as languageOf yields
    // just these two.
    return langId == LexiconText::kJapanese ? QStringLiteral("Japanese") : QStringLiteral("English (US)");
}

// What the arguments ask for.
struct LexiconRequest {
    QString action;
    int langId = LexiconText::kJapanese;
    bool application = false; // list the shipped entries
    // In the order typed: word, part of speech and pronunciation for add and remove, the file for
    // import and export. The handlers index this list without checking, relying on the count made
    // in parseArguments.
    QStringList operands;
};

bool isKnownAction(const QString& action)
{
    return std::any_of(std::begin(kUsageGroups), std::end(kUsageGroups),
                       [&](const UsageGroup& g) { return g.actions.contains(action); });
}

// How many operands an action takes; -1 for an unknown action.
qsizetype operandCount(const QString& action)
{
    // The -1 is what makes parseArguments report an unknown command; a real action needs a count
    // of 0 or more here.
    return action == "list"                           ? 0
           : action == "add" || action == "remove"    ? 3
           : action == "import" || action == "export" ? 1
                                                      : -1;
}

// Reads the arguments into request; false, with the exit code, when the
// command ends there (help, usage or a wrong argument).
bool parseArguments(const QStringList& args, LexiconRequest* request, int* exitCode)
{
    *exitCode = 1;
    // The exit code is set ahead of each group of checks, so that the early returns need not set
    // it: 1 while the arguments may be missing, 0 while help is answered, then 1 again for
    // whatever is wrong further on.
    if (args.isEmpty()) {
        printUsage(QString(), stderr);
        return false;
    }
    *exitCode = 0;
    // Only the first argument is looked at, so "lexicon --help" gets the joint usage while
    // "lexicon add --help" goes on to the next check and gets the text for add. The temporary
    // usage text lives until the call has returned, which keeps the pointer valid.
    if (Console::answersHelp(args.mid(0, 1), usageOf(QString()).constData()))
        return false;
    const QString action = args[0];
    const bool known = isKnownAction(action);
    if (known && Console::answersHelp(args.mid(1), usageOf(action).constData()))
        return false;
    *exitCode = 1;
    request->action = action;
    for (int i = 1; i < args.size(); ++i) {
        // A --lang with nothing after it fails this test and ends up below as an unexpected
        // argument. When --lang is given twice, the last one counts.
        if (args[i] == "--lang" && i + 1 < args.size()) {
            if (!languageOf(args[++i], &request->langId)) {
                fail(QStringLiteral("unknown language %1 (411 Japanese or 409 English)").arg(args[i]));
                return false;
            }
        } else if (args[i] == "--application" && action == "list") {
            // With an action other than list, --application falls through to the next branch and
            // is refused there.
            request->application = true;
        } else if (args[i].startsWith("--") && args[i].size() > 2) {
            fail(QStringLiteral("unexpected argument %1").arg(args[i]));
            printUsage(known ? action : QString(), stderr);
            return false;
        } else {
            // A bare "--" and words with a single dash arrive here and count as operands.
            request->operands << args[i];
        }
    }
    // Checked after the loop, so a wrong option is reported before an unknown action is.
    const qsizetype wanted = operandCount(action);
    if (wanted < 0) {
        fail(QStringLiteral("unknown lexicon command %1").arg(action));
        printUsage(QString(), stderr);
        return false;
    }
    // "add WORD" has one operand where three are wanted and gets the usage of add. From here on
    // the operand count matches the action.
    if (request->operands.size() != wanted) {
        printUsage(action, stderr);
        return false;
    }
    return true;
}

// The entries of the user lexicon (of the shipped one for --application);
// false, reported, when it cannot be read.
bool readRows(SpLexicon& lexicon, const LexiconRequest& request, std::vector<LexiconText::Row>* rows)
{
    // The path in the message follows the same choice as the lexicon read, so the user is pointed
    // at the file that failed.
    const HRESULT hr =
        LexiconText::listRows(lexicon, request.application ? SLTApp : SLTUser, request.langId, rows);
    if (Failed(hr)) {
        fail(QStringLiteral("%1 cannot be read (%2)")
                 .arg(request.application ? Lexicon::applicationFilePath() : Lexicon::userFilePath(),
                      describe(hr)));
        return false;
    }
    return true;
}

int listEntries(SpLexicon& lexicon, const LexiconRequest& request)
{
    std::vector<LexiconText::Row> rows;
    if (!readRows(lexicon, request, &rows))
        return 1;
    for (const LexiconText::Row& row : rows)
        print(row.word + u'\t' + row.partOfSpeech + u'\t' + row.pronunciation + u'\n', stdout);
    return 0;
}

int exportEntries(SpLexicon& lexicon, const LexiconRequest& request)
{
    std::vector<LexiconText::Row> rows;
    if (!readRows(lexicon, request, &rows))
        return 1;
    const QString& file = request.operands[0];
    // Having nothing to export counts as success, and the file is neither created nor changed.
    if (rows.empty()) {
        fail(QStringLiteral("the user lexicon has no %1 entries; nothing written")
                 .arg(languageName(request.langId)));
        return 0;
    }
    if (!LexiconText::write(file, rows)) {
        fail(QStringLiteral("%1: cannot be written (an entry the locale's character set cannot hold, "
                            "or the file system refused it); an existing file is left as it was")
                 .arg(file));
        return 1;
    }
    fail(QStringLiteral("wrote %1 entries to %2").arg(rows.size()).arg(QFileInfo(file).absoluteFilePath()));
    return 0;
}

int importEntries(SpLexicon& lexicon, const LexiconRequest& request)
{
    const QString& file = request.operands[0];
    std::unique_ptr<SpPhoneConverter> converter;
    // The || stops at a failed create, so the converter is not used before it exists. Its language
    // has to be set before import hands it the pronunciations of the file.
    if (Failed(SpPhoneConverter::create(&converter)) || Failed(converter->put_LanguageId(request.langId))) {
        fail(QStringLiteral("no phone converter for %1").arg(languageName(request.langId)));
        return 1;
    }
    const LexiconText::ImportResult r = LexiconText::import(file, request.langId, lexicon, *converter);
    if (r.readFailed) {
        fail(QStringLiteral("%1: cannot be read").arg(file));
        return 1;
    }
    fail(QStringLiteral("entered %1 of %2 lines into %3")
             .arg(r.processed)
             .arg(r.lines)
             .arg(Lexicon::userFilePath()));
    // With 8 of 10 lines processed, the first message says "entered 8 of 10", the second speaks of
    // 2 lines, and the exit code is 2; the 8 entries stay in the lexicon.
    if (r.processed != r.lines) {
        fail(QStringLiteral("%1 lines could not be processed (fewer than two TABs, a pronunciation %2 "
                            "cannot use, or the lexicon could not be changed)")
                 .arg(r.lines - r.processed)
                 .arg(languageName(request.langId)));
        return 2;
    }
    return 0;
}

// add or remove.
int changeEntry(SpLexicon& lexicon, const LexiconRequest& request)
{
    const QString& word = request.operands[0];
    const QString& pronunciation = request.operands[2];
    int partOfSpeech = 0;
    // Settled before the lexicon is called, so a mistyped name changes nothing.
    if (!partOfSpeechOf(request.operands[1], &partOfSpeech)) {
        fail(QStringLiteral("unknown part of speech %1").arg(request.operands[1]));
        return 1;
    }
    const bool add = request.action == "add";
    // Adding and removing share the switch below; some of its cases concern just one of them, such
    // as an entry already there or one not found.
    const HRESULT hr = add ? lexicon.AddPronunciation(word, request.langId, partOfSpeech, pronunciation)
                           : lexicon.RemovePronunciation(word, request.langId, partOfSpeech, pronunciation);
    const QString userFile = Lexicon::userFilePath();
    switch (hr) {
    case S_OK:
        fail(QStringLiteral("%1 %2").arg(add ? "added to" : "removed from", userFile));
        return 0;
    // The entry asked for is there, so scripts can repeat an add and still get exit code 0.
    case SP_ALREADY_IN_LEX:
        fail(QStringLiteral("already in %1; nothing changed").arg(userFile));
        return 0;
    case SPERR_NOT_IN_LEX:
        fail(QStringLiteral("no such entry in %1").arg(userFile));
        return 1;
    case E_INVALIDARG:
        // The result code does not say which argument was refused, so the cause is worked out by
        // elimination: a blank word first, then a word that does not fit a row, and otherwise the
        // pronunciation. A blank word has to be tested first to get its own message.
        fail(word.trimmed().isEmpty() ? QStringLiteral("the word is blank")
             : !Lexicon::wordFitsARow(word)
                 ? QStringLiteral("a word cannot hold a TAB or a line break (a lexicon text file keeps "
                                  "each entry on one line, its fields apart by TABs)")
                 : QStringLiteral("\"%1\" is not a pronunciation %2 can use")
                       .arg(pronunciation, languageName(request.langId)));
        return 1;
    case SPERR_LEXICON_UNREADABLE:
        fail(QStringLiteral("%1 cannot be parsed; it is left untouched (fix or move it)").arg(userFile));
        return 1;
    default:
        fail(QStringLiteral("%1 cannot be changed (%2)").arg(userFile, describe(hr)));
        return 1;
    }
}

} // namespace

int lexiconCommand(const QStringList& args)
{
    LexiconRequest request;
    int exitCode = 0;
    if (!parseArguments(args, &request, &exitCode))
        return exitCode;
    std::unique_ptr<SpLexicon> lexicon;
    // Opened only after the arguments have passed, so help and usage errors work even where the
    // lexicon cannot be opened.
    if (Failed(SpLexicon::create(&lexicon))) {
        fail(QStringLiteral("the lexicon cannot be opened"));
        return 1;
    }
    if (request.action == "list")
        return listEntries(*lexicon, request);
    if (request.action == "export")
        return exportEntries(*lexicon, request);
    if (request.action == "import")
        return importEntries(*lexicon, request);
    // parseArguments lets through known actions only, so add and remove are what is left here. An
    // action added to the table without a branch above would end up in changeEntry.
    return changeEntry(*lexicon, request);
}
