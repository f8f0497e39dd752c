#pragma once

#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>

class QPainter;

// A status bar of fixed-width panels, each with its text and alignment; an
// owner-drawn panel is painted by onDrawPanel instead of its text.
class TStatusBar : public QWidget {
    Q_OBJECT

public:
    explicit TStatusBar(QWidget* parent = nullptr);

    void addPanel(int width, Qt::Alignment alignment, const QString& text, bool ownerDrawn = false);
    int panelCount() const { return int(m_panels.size()); }
    QString panelText(int panel) const { return m_panels.at(size_t(panel)).text; }
    void setPanelText(int panel, const QString& text);
    QRect panelRect(int panel) const;

    std::function<void(QPainter& painter, int panel, const QRect& rect)> onDrawPanel;

signals:
    void panelTextChanged(int panel, const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Panel {
        int width;
        Qt::Alignment alignment;
        QString text;
        bool ownerDrawn;
    };
    std::vector<Panel> m_panels;
};

// Percentage of a file read, 0..100, without overflow for any size; 0 for an empty file.
unsigned progressPercent(std::uint64_t consumed, std::uint64_t size);
