// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Controls.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

// Paints two widgets by hand: a rectangle that appears only while its flag is set, and a line edit
// that draws a shortened text when its own does not fit. The line edit measures and draws with the
// same textRect, so the cut matches the space it is drawn in.
TShape::TShape(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TShape::setFilled(bool filled)
{
    if (m_filled == filled)
        return;
    m_filled = filled;
    update();
}

void TShape::paintEvent(QPaintEvent*)
{
    if (!m_filled)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), QColor(128, 0, 128));
}

QRect TSummaryField::textRect() const
{
    QStyleOptionFrame option;
    initStyleOption(&option);
    // The line edit's own margin inside its contents, as it draws its text.
    return style()->subElementRect(QStyle::SE_LineEditContents, &option, this).adjusted(2, 0, -2, 0);
}

QString TSummaryField::shownText() const
{
    return fontMetrics().elidedText(text(), Qt::ElideRight, textRect().width());
}

void TSummaryField::paintEvent(QPaintEvent* event)
{
    const QString shown = shownText();
    // An unchanged text fits, so the ordinary painting will do.
    if (shown == text()) {
        QLineEdit::paintEvent(event);
        return;
    }
    QPainter painter(this);
    QStyleOptionFrame option;
    initStyleOption(&option);
    // The base class is not called on this path, so the frame and background must be drawn here,
    // before the text.
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &option, &painter, this);
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
    painter.drawText(textRect(), Qt::AlignLeft | Qt::AlignVCenter, shown);
}
