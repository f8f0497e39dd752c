// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/info/InfoListDialog.h"

#include "dialogs/info/InfoFields.h"
#include "reading/ReadingSession.h"
#include "speech/platform/SpVoice.h"

#include <QLabel>
#include <QListWidget>
#include <QShowEvent>

// Lists the voices or audio outputs of the reading session and makes the chosen entry current on
// the session's spare voice object. The constructor fills the list and leaves it without a current
// row; showing the dialog selects the first row and calls the subclass's showInformation, and
// later row changes call it again. Subclasses use selectOnSpare to turn a row into a token.
// Without a session the list stays empty and the spare object is null.
InfoListDialog::InfoListDialog(const DialogContext& context, Kind kind, int listHeight, QWidget* parent)
    : QDialog(parent), m_context(context), m_kind(kind)
{
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    if (parent)
        setFont(parent->font());

    ListBox1 = new QListWidget(this);
    ListBox1->setGeometry(8, 8, 236, listHeight);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    Label7 = InfoFields::caption(QString(), this, 10, listHeight + 14);
    Label7->resize(236, 18);
    Label7->setObjectName(QStringLiteral("Label7"));

    const bool voices = kind == Kind::Voice;
    const QStringList entries = !m_context.session ? QStringList()
                                : voices           ? m_context.session->lists().voices
                                                   : m_context.session->lists().outputs;
    const QSignalBlocker quiet(ListBox1);
    ListBox1->addItems(entries);
    // No row may become current yet: showInformation is pure virtual here, and the subclass has
    // not created its fields.
    ListBox1->setCurrentRow(-1);
    Label7->setText(InfoFields::countLabel(ListBox1->count(), voices ? QStringLiteral("Voice")
                                                                     : QStringLiteral("Audio Output")));
    connect(ListBox1, &QListWidget::currentRowChanged, this, &InfoListDialog::ListBox1Click);
}

void InfoListDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, as when a minimised window is restored; the
    // user's selection is kept then.
    if (!event->spontaneous())
        FormShow();
}

void InfoListDialog::FormShow()
{
    if (ListBox1->count() == 0)
        return;
    {
        // Blocked so that the fields are filled once, by the call below. That call is needed
        // anyway, since no signal comes when row 0 is already current.
        const QSignalBlocker quiet(ListBox1);
        ListBox1->setCurrentRow(0);
    }
    showInformation();
}

void InfoListDialog::ListBox1Click()
{
    showInformation();
}

SpVoice* InfoListDialog::spare() const
{
    return m_context.session ? m_context.session->spareVoice() : nullptr;
}

bool InfoListDialog::selectOnSpare(int index)
{
    SpVoice* voice = spare();
    if (!voice || index < 0)
        return false;
    SpObjectTokens tokens;
    SpTokenPtr token;
    // The row number serves as the token's position, so the list must have the order in which the
    // voice object enumerates with empty filters. The chain stops at the first failure, before the
    // spare object is changed.
    if (m_kind == Kind::Voice)
        return Succeeded(voice->GetVoices(QString(), QString(), &tokens)) &&
               Succeeded(tokens.Item(index, &token)) && Succeeded(voice->putref_Voice(token));
    return Succeeded(voice->GetAudioOutputs(QString(), QString(), &tokens)) &&
           Succeeded(tokens.Item(index, &token)) && Succeeded(voice->putref_AudioOutput(token));
}
