// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/SpResult.h"
#include "dialogs/DialogContext.h"

#include <QDialog>
#include <QString>

#include <memory>

class QLabel;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTreeWidget;
class SpLexicon;
class TLAdd2Form;
class TLAddForm;
class WordEntryForm;

// The lexicon browser: lists the user and the application lexicon per
// language, adds, modifies and deletes user words, and exchanges the listed
// rows with a lexicon text file. Created once at start-up, after the voice
// settings dialog has found the installed voices; shown modally from the menu.
class TLexForm : public QDialog {
    Q_OBJECT

public:
    // The entry dialogs are the program's own, created before the browser.
    TLexForm(const DialogContext& context, TLAddForm* japaneseEntry, TLAdd2Form* englishEntry,
             QWidget* parent = nullptr);
    ~TLexForm() override;

    static constexpr int kJapanese = 1041;
    static constexpr int kEnglish = 1033;

    // The part-of-speech value of a name shown on a tab of the language;
    // anything but the five named parts gives 0.
    static int PartOfSpeechFromName(int langId, const QString& name);
    // The name a tab of the language shows for a value ("未定義"/"Unknown" for any other).
    static QString PartOfSpeechName(int langId, int partOfSpeech);

    QTabWidget* PageControl1;   // the language tabs
    QWidget* TabSheet1;         // 日本語
    QWidget* TabSheet2;         // 英語(US)
    QRadioButton* RadioButton1; // Japanese tab: user lexicon
    QRadioButton* RadioButton2; // Japanese tab: application lexicon
    QRadioButton* RadioButton3; // English tab: user lexicon
    QRadioButton* RadioButton4; // English tab: application lexicon
    QLabel* Label1;             // Japanese row count
    QLabel* Label2;             // English row count
    QTreeWidget* ListView1;     // Japanese words
    QTreeWidget* ListView2;     // English words
    QPushButton* Button1;       // 閉じる
    QPushButton* Button2;       // 保存
    QPushButton* Button3;       // 読込
    QPushButton* Button4;       // 追加
    QPushButton* Button5;       // 修正
    QPushButton* Button6;       // 削除

    int CurrentLangId = kJapanese;
    QString LexFileName;
    // The lexicon kind a list shows: 1 user, 2 application.
    static int ListedKind(const QTreeWidget* list);

    void FormShow();
    void PageControl1Change();
    void ListWords(QTreeWidget* list);
    void RadioButton1Click();
    void RadioButton3Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button5Click();
    void Button6Click();
    void ListView1DblClick();
    void ListView2DblClick();
    void ListView1KeyDown(int key);
    void ListView2KeyDown(int key);
    void ModifySelectedWords(QTreeWidget* list);
    void DeleteSelectedWords(QTreeWidget* list);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createTab(QWidget* page, QRadioButton** user, QRadioButton** application, QLabel** count,
                   QTreeWidget** list, const char* const columns[3], const int widths[3]);
    void FormCreate();
    void FormDestroy();
    void nameControls();
    void describeControls();
    QTreeWidget* activeList() const;
    int langIdOf(const QTreeWidget* list) const;
    WordEntryForm* entryFor(const QTreeWidget* list) const;
    bool runEntry(WordEntryForm* entry, int mode, QString* word, int* partOfSpeech, QString* pronunciation);
    void setEditButtonsEnabled(bool enabled);
    bool ensureLexicon();
    HRESULT addPronunciation(const QString& word, int partOfSpeech, const QString& pronunciation);
    HRESULT removePronunciation(const QString& word, int partOfSpeech, const QString& pronunciation);
    void reportWordFailure(const QTreeWidget* list, const QString& word, const char* failure);

    DialogContext m_context;
    TLAddForm* m_japaneseEntry;
    TLAdd2Form* m_englishEntry;
    std::unique_ptr<SpLexicon> m_lexicon;
};
