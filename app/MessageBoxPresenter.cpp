// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/MessageBoxPresenter.h"

#include "base/CodePage.h"

#include <QFont>
#include <QMessageBox>
#include <QPushButton>

namespace {

QMessageBox::Icon iconOf(int kind)
{
    switch (kind) {
    case MSG_WARNING:
        return QMessageBox::Warning;
    case MSG_ERROR:
        return QMessageBox::Critical;
    default:
        return QMessageBox::Information;
    }
}

// A box shows in its window's font; one without a window takes the proportional
// Japanese face where the default font would fall back to a fixed-pitch one.
void useWindowFont(QMessageBox& box, QWidget* parent)
{
    if (parent) {
        box.setFont(parent->window()->font());
        return;
    }
    QFont font = box.font();
    font.setFamilies({font.family(), QStringLiteral("IPAPGothic")});
    box.setFont(font);
}

} // namespace

void MessageBoxPresenter::show(int kind, const std::string& text)
{
    QMessageBox box(iconOf(kind), QString::fromUtf8(msgCaption(kind)), CodePage::toQString(text),
                    QMessageBox::NoButton, m_parent);
    useWindowFont(box, m_parent);
    box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.exec();
}

int MessageBoxPresenter::ask(int kind, const std::string& text)
{
    QMessageBox box(iconOf(kind), QString::fromUtf8(msgCaption(kind)), CodePage::toQString(text),
                    QMessageBox::NoButton, m_parent);
    useWindowFont(box, m_parent);
    QPushButton* yes = box.addButton(QStringLiteral("はい(&Y)"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("いいえ(&N)"), QMessageBox::NoRole);
    box.setDefaultButton(yes);
    // The window's close button and Escape answer No.
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes ? MSG_YES : MSG_NO;
}
