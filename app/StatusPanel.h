// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>

class QPainter;
class QTimer;

// How a note gives way in a panel too short for it: the characters from
// `path` to `kept` stay whole; the first `path` characters (a path) get what
// room is left, losing their middle; what follows `kept` gets the rest,
// losing its end.
struct StatusNoteLayout {
    qsizetype path = 0;
    qsizetype kept = 0;
};

// A status bar of panels, each with its text and alignment; an owner-drawn
// panel is painted by onDrawPanel instead of its text. A panel is as wide as
// designed, or wider when one of the texts it can show needs it; the stretch
// panel gives up what the others take so that all stay inside the bar.
// Assistive technologies see it as a status bar: its accessible name is what
// the owner sets, its description the texts of its panels as they stand.
class TStatusBar : public QWidget {
    Q_OBJECT

public:
    explicit TStatusBar(QWidget* parent = nullptr);

    // texts: every text the panel can show, so it can be made wide enough for each.
    void addPanel(int width, Qt::Alignment alignment, const QString& text, bool ownerDrawn = false,
                  const QStringList& texts = {});
    void setStretchPanel(int panel);
    int panelCount() const { return int(m_panels.size()); }
    QString panelText(int panel) const { return m_panels.at(size_t(panel)).text; }
    void setPanelText(int panel, const QString& text);
    QRect panelRect(int panel) const;
    // Where a panel's text is drawn.
    QRect textRect(int panel) const;
    // The panels' texts as a screen reader reads them, empty ones left out.
    QString accessibleStatus() const;

    std::function<void(QPainter& painter, int panel, const QRect& rect)> onDrawPanel;

    // A passing message shown over the stretch panel for msecs milliseconds or
    // until cleared, and whole as that panel's tooltip.
    void showNote(const QString& text, int msecs, StatusNoteLayout layout = {});
    void clearNote();
    QString note() const { return m_note; }
    // The note as it is drawn in the space there is; empty without a note.
    QString shownNote() const;

signals:
    void panelTextChanged(int panel, const QString& text);
    void noteChanged(const QString& text);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Panel {
        int designWidth;
        Qt::Alignment alignment;
        QString text;
        bool ownerDrawn;
        QStringList texts;
        int width = 0;
    };
    void layoutPanels();

    std::vector<Panel> m_panels;
    int m_stretchPanel = -1;
    QString m_note;
    StatusNoteLayout m_noteLayout;
    QTimer* m_noteTimer;
};

// Percentage of a file read, 0..100, without overflow for any size; 0 for an empty file.
unsigned progressPercent(std::uint64_t consumed, std::uint64_t size);
