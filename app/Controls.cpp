#include "app/Controls.h"

#include <QPainter>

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
