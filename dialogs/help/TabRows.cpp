// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/help/TabRows.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleOptionTab>
#include <QStylePainter>

#include <algorithm>

// Draws and handles a row-wrapping tab bar without child widgets: texts are kept in a list, and
// their rectangles are worked out on demand. Changes to the tabs, the current tab or the size only
// mark the layout dirty; layoutTabs then rebuilds it when a row, a rectangle, a paint or a click
// next needs it. Mouse and arrow keys both go through setCurrentIndex, which emits the signal a
// page stack can follow.
TabRows::TabRows(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

int TabRows::addTab(const QString& text)
{
    m_texts << text;
    // The first tab becomes current here without currentChanged, so a listener has to set up its
    // own first state.
    if (m_current < 0)
        m_current = 0;
    m_dirty = true;
    updateGeometry();
    update();
    return count() - 1;
}

void TabRows::setCurrentIndex(int index)
{
    // Choosing the current tab again emits nothing, and a bad index leaves the selection alone.
    if (index < 0 || index >= count() || index == m_current)
        return;
    m_current = index;
    // Another current tab can bring another row to the bottom, so the rectangles must be worked
    // out again.
    m_dirty = true;
    update();
    emit currentChanged(index);
}

int TabRows::tabHeight() const
{
    QStyleOptionTab option;
    option.initFrom(this);
    option.text = QStringLiteral("Xg");
    // Padded as QTabBar pads its tabs before the style has its say.
    const QSize text(0, fontMetrics().height() +
                            style()->pixelMetric(QStyle::PM_TabBarTabVSpace, &option, this));
    return style()->sizeFromContents(QStyle::CT_TabBarTab, &option, text, this).height();
}

int TabRows::tabWidth(int index) const
{
    QStyleOptionTab option;
    option.initFrom(this);
    option.text = m_texts.value(index);
    const QSize text(fontMetrics().size(Qt::TextShowMnemonic, option.text).width() +
                         style()->pixelMetric(QStyle::PM_TabBarTabHSpace, &option, this),
                     fontMetrics().height());
    return style()->sizeFromContents(QStyle::CT_TabBarTab, &option, text, this).width();
}

// Const because the getters call it; the placement it fills is a mutable cache. It relies on
// tabWidth and tabHeight not calling back into it.
void TabRows::layoutTabs() const
{
    if (!m_dirty)
        return;
    m_dirty = false;
    m_placed.assign(m_texts.size(), Placed{0, QRect()});
    const int available = std::max(width(), 1);
    // Rows filled left to right, a tab that does not fit starting the next.
    std::vector<std::vector<int>> rows(1);
    int used = 0;
    for (int i = 0; i < count(); ++i) {
        const int w = tabWidth(i);
        // The used > 0 test lets a tab wider than the whole bar have a row to itself instead of
        // leaving an empty row before it.
        if (used > 0 && used + w > available) {
            rows.emplace_back();
            used = 0;
        }
        rows.back().push_back(i);
        used += w;
    }
    // rows starts with one empty row, so having no tabs must be told apart here.
    m_rows = count() ? int(rows.size()) : 0;
    // The current tab's row goes next to the page; the rows after it move up.
    int currentRow = 0;
    for (int r = 0; r < int(rows.size()); ++r)
        if (std::find(rows[r].begin(), rows[r].end(), m_current) != rows[r].end())
            currentRow = r;
    // The order is rotated, not swapped: of rows 0, 1, 2 with the current tab in row 1, the order
    // from the top is 2, 0, 1.
    std::vector<int> order;
    for (int r = currentRow + 1; r < int(rows.size()); ++r)
        order.push_back(r);
    for (int r = 0; r <= currentRow; ++r)
        order.push_back(r);
    const int h = tabHeight();
    for (int shown = 0; shown < int(order.size()); ++shown) {
        const std::vector<int>& row = rows[order[shown]];
        int natural = 0;
        for (int i : row)
            natural += tabWidth(i);
        // Every row but a single one is stretched to the full width.
        const int extra = m_rows > 1 ? std::max(0, available - natural) : 0;
        int x = 0;
        for (int k = 0; k < int(row.size()); ++k) {
            int w = tabWidth(row[k]) + extra / int(row.size());
            // The last tab takes what the division left over: 50 spare pixels among 4 tabs give 12
            // each, and the last one gets 14, so the row ends exactly at the right edge.
            if (k == int(row.size()) - 1 && m_rows > 1)
                w = available - x;
            m_placed[row[k]] = Placed{shown, QRect(x, shown * h, w, h)};
            x += w;
        }
    }
}

int TabRows::rowCount() const
{
    layoutTabs();
    return m_rows;
}

int TabRows::rowOf(int index) const
{
    layoutTabs();
    return index >= 0 && index < count() ? m_placed[index].row : -1;
}

QRect TabRows::tabRect(int index) const
{
    layoutTabs();
    return index >= 0 && index < count() ? m_placed[index].rect : QRect();
}

// The width is that of all tabs in one row, but the height is for the rows at the present width,
// so set the width before asking.
QSize TabRows::sizeHint() const
{
    int w = 0;
    for (int i = 0; i < count(); ++i)
        w += tabWidth(i);
    return {w, std::max(rowCount(), 1) * tabHeight()};
}

QSize TabRows::minimumSizeHint() const
{
    return {0, std::max(rowCount(), 1) * tabHeight()};
}

void TabRows::resizeEvent(QResizeEvent* event)
{
    m_dirty = true;
    QWidget::resizeEvent(event);
}

void TabRows::paintEvent(QPaintEvent*)
{
    layoutTabs();
    QStylePainter painter(this);
    for (int pass = 0; pass < 2; ++pass) {
        // The current tab last, so it overlaps its neighbours.
        for (int i = 0; i < count(); ++i) {
            // Pass 0 skips the current tab and pass 1 skips the others.
            if ((i == m_current) != (pass == 1))
                continue;
            QStyleOptionTab option;
            option.initFrom(this);
            option.shape = QTabBar::RoundedNorth;
            option.text = m_texts[i];
            option.rect = m_placed[i].rect;
            option.row = m_placed[i].row;
            option.state &= ~QStyle::State_HasFocus;
            if (i == m_current) {
                option.state |= QStyle::State_Selected;
                if (hasFocus())
                    option.state |= QStyle::State_HasFocus;
            }
            option.position = QStyleOptionTab::Middle;
            painter.drawControl(QStyle::CE_TabBarTab, option);
        }
    }
}

void TabRows::mousePressEvent(QMouseEvent* event)
{
    layoutTabs();
    for (int i = 0; i < count(); ++i) {
        if (m_placed[i].rect.contains(event->position().toPoint())) {
            // This may make the placements stale, so the loop is left at once.
            setCurrentIndex(i);
            return;
        }
    }
    QWidget::mousePressEvent(event);
}

// At either end the arrow key changes nothing and goes to the base class, as other keys do.
void TabRows::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Left && m_current > 0)
        setCurrentIndex(m_current - 1);
    else if (event->key() == Qt::Key_Right && m_current + 1 < count())
        setCurrentIndex(m_current + 1);
    else
        QWidget::keyPressEvent(event);
}
