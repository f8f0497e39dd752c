// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>
#include <QWidget>

#include <vector>

// A tab bar that wraps its tabs into as many rows as its width needs, the
// row of the current tab nearest the page, as multi-row tab controls do.
// Tabs of a row share out the row's width.
class TabRows : public QWidget {
    Q_OBJECT

public:
    explicit TabRows(QWidget* parent = nullptr);

    int addTab(const QString& text);
    int count() const { return int(m_texts.size()); }
    QString tabText(int index) const { return m_texts.value(index); }
    int currentIndex() const { return m_current; }
    void setCurrentIndex(int index);
    // Rows of tabs at the present width; the row a tab is in (0 is the top row).
    int rowCount() const;
    int rowOf(int index) const;
    QRect tabRect(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void currentChanged(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Placed {
        int row; // in wrapping order, before the current row is moved down
        QRect rect;
    };
    void layoutTabs() const;
    int tabWidth(int index) const;
    int tabHeight() const;

    QStringList m_texts;
    int m_current = -1;
    mutable std::vector<Placed> m_placed;
    mutable int m_rows = 0;
    mutable bool m_dirty = true;
};
