#include "app/StatusPanel.h"

#include <QPainter>
#include <QStyle>
#include <qdrawutil.h>

#include <limits>

TStatusBar::TStatusBar(QWidget* parent) : QWidget(parent) {}

void TStatusBar::addPanel(int width, Qt::Alignment alignment, const QString& text, bool ownerDrawn)
{
    m_panels.push_back({width, alignment, text, ownerDrawn});
    update();
}

void TStatusBar::setPanelText(int panel, const QString& text)
{
    Panel& p = m_panels.at(size_t(panel));
    if (p.text == text)
        return;
    p.text = text;
    update(panelRect(panel));
    emit panelTextChanged(panel, text);
}

QRect TStatusBar::panelRect(int panel) const
{
    int x = 0;
    for (int i = 0; i < panel; ++i)
        x += m_panels[size_t(i)].width + 2;
    return QRect(x, 2, m_panels.at(size_t(panel)).width, height() - 2);
}

void TStatusBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    for (int i = 0; i < panelCount(); ++i) {
        const QRect r = panelRect(i);
        qDrawShadePanel(&painter, r, palette(), true, 1);
        if (m_panels[size_t(i)].ownerDrawn && onDrawPanel)
            onDrawPanel(painter, i, r);
    }
    painter.setPen(palette().color(QPalette::WindowText));
    for (int i = 0; i < panelCount(); ++i) {
        const Panel& p = m_panels[size_t(i)];
        if (!p.ownerDrawn)
            painter.drawText(panelRect(i).adjusted(3, 1, -3, -1), int(p.alignment | Qt::AlignVCenter),
                             p.text);
    }
}

unsigned progressPercent(std::uint64_t consumed, std::uint64_t size)
{
    if (size == 0)
        return 0;
    if (consumed >= size)
        return 100;
    // consumed < size, so consumed * 100 fits whenever size * 100 does.
    if (size <= std::numeric_limits<std::uint64_t>::max() / 100)
        return unsigned(consumed * 100 / size);
    return unsigned(consumed / (size / 100));
}
