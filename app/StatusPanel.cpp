// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/StatusPanel.h"

#include <QAccessibleWidget>
#include <QEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QTimer>
#include <QToolTip>
#include <qdrawutil.h>

#include <algorithm>
#include <limits>

namespace {

// Paints a row of text or owner-drawn panels, with a passing note that covers the stretch panel
// for a while. layoutPanels sets the widths, and panelRect turns them into positions for painting,
// partial updates and tool tips, so a change of panels, font or size has to go through
// layoutPanels first. A note comes in through showNote, is shortened by shownNote at each
// painting, and goes when the timer or a caller runs clearNote. The panel texts also serve screen
// readers as the bar's description.
constexpr int kGap = 2;    // between two panels
constexpr int kMargin = 3; // between a panel's edge and its text

// The progress changes with every line: it is read when asked for, never
// pushed, so a screen reader hears of a reading's states and not of its lines.
class StatusBarAccessible : public QAccessibleWidget {
public:
    explicit StatusBarAccessible(TStatusBar* bar) : QAccessibleWidget(bar, QAccessible::StatusBar) {}

    QString text(QAccessible::Text t) const override
    {
        // A description set on the widget itself wins; the panel texts only fill in when there is
        // none.
        if (t == QAccessible::Description && widget()->accessibleDescription().isEmpty())
            return static_cast<const TStatusBar*>(widget())->accessibleStatus();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* statusBarAccessible(const QString& className, QObject* object)
{
    // The name is compared as text, so renaming the class without changing it here would lose the
    // description without a compile error. A null result leaves the object to Qt's other
    // factories.
    if (className == QLatin1String("TStatusBar") && object && object->isWidgetType())
        return new StatusBarAccessible(static_cast<TStatusBar*>(object));
    return nullptr;
}

} // namespace

TStatusBar::TStatusBar(QWidget* parent) : QWidget(parent), m_noteTimer(new QTimer(this))
{
    m_noteTimer->setSingleShot(true);
    connect(m_noteTimer, &QTimer::timeout, this, &TStatusBar::clearNote);
    // A static initialiser runs once, so the factory is installed a single time however many bars
    // are made.
    static const bool installed = [] {
        QAccessible::installFactory(statusBarAccessible);
        return true;
    }();
    Q_UNUSED(installed);
}

QString TStatusBar::accessibleStatus() const
{
    QStringList texts;
    // The text of an owner-drawn panel is not painted, so it is not read out either.
    for (const Panel& p : m_panels)
        if (!p.ownerDrawn && !p.text.isEmpty())
            texts << p.text;
    return texts.join(QStringLiteral("、"));
}

void TStatusBar::addPanel(int width, Qt::Alignment alignment, const QString& text, bool ownerDrawn,
                          const QStringList& texts)
{
    m_panels.push_back({width, alignment, text, ownerDrawn, texts});
    layoutPanels();
}

void TStatusBar::setStretchPanel(int panel)
{
    m_stretchPanel = panel;
    layoutPanels();
}

void TStatusBar::layoutPanels()
{
    // Glyphs may reach past their advance; the wider of the two must fit.
    const QFontMetrics metrics = fontMetrics();
    int total = 0;
    for (Panel& p : m_panels) {
        // Starts from the design width each time, so a panel squeezed in a narrow window regains
        // its width when there is room again.
        p.width = p.designWidth;
        for (const QString& text : p.texts) {
            const int needed = std::max(metrics.horizontalAdvance(text), metrics.boundingRect(text).width());
            // The margins on both sides count too: a text of 50 pixels in a panel designed for 40
            // gives 56.
            p.width = std::max(p.width, needed + 2 * kMargin);
        }
        total += p.width + kGap;
    }
    // The total includes a gap after the last panel, which is taken off again. Panels of 100, 200
    // and 60 need 364; in a bar of 300 a stretch panel of 200 shrinks by 64 to 136. With room to
    // spare it does not grow.
    if (m_stretchPanel >= 0 && m_stretchPanel < panelCount() && total - kGap > width()) {
        Panel& stretch = m_panels[size_t(m_stretchPanel)];
        stretch.width = std::max(0, stretch.width - (total - kGap - width()));
    }
    update();
}

void TStatusBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutPanels();
}

void TStatusBar::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        layoutPanels();
}

void TStatusBar::setPanelText(int panel, const QString& text)
{
    Panel& p = m_panels.at(size_t(panel));
    // An unchanged text causes neither a repaint nor a signal.
    if (p.text == text)
        return;
    p.text = text;
    // The widths are not worked out again here, so only this panel needs painting. A text longer
    // than those given to addPanel does not widen it.
    update(panelRect(panel));
    emit panelTextChanged(panel, text);
}

void TStatusBar::showNote(const QString& text, int msecs, StatusNoteLayout layout)
{
    m_note = text;
    // The two positions cut the note into path, kept part and rest. Clamping in this order
    // guarantees 0 <= path <= kept <= length, so the parts never overlap: for 10 characters, path
    // 20 and kept 5 both become 10.
    layout.path = std::clamp<qsizetype>(layout.path, 0, text.size());
    layout.kept = std::clamp<qsizetype>(layout.kept, layout.path, text.size());
    m_noteLayout = layout;
    // Starting a running timer restarts it, so a new note gets its full time whatever was left of
    // the previous one.
    m_noteTimer->start(msecs);
    update();
    emit noteChanged(m_note);
}

void TStatusBar::clearNote()
{
    // Needed when a caller clears the note early. Without a note there is no signal, so listeners
    // hear of its end only once.
    m_noteTimer->stop();
    if (m_note.isEmpty())
        return;
    m_note.clear();
    update();
    emit noteChanged(m_note);
}

QString TStatusBar::shownNote() const
{
    if (m_note.isEmpty() || m_stretchPanel < 0)
        return QString();
    const QFontMetrics metrics = fontMetrics();
    const int width = textRect(m_stretchPanel).width();
    if (metrics.horizontalAdvance(m_note) <= width)
        return m_note;
    const QString kept = m_note.mid(m_noteLayout.path, m_noteLayout.kept - m_noteLayout.path);
    const QString rest = m_note.mid(m_noteLayout.kept);
    int room = width - metrics.horizontalAdvance(kept);
    // Even the kept part is too wide, so the path is given up and the end is cut.
    if (room < 0)
        return metrics.elidedText(kept + rest, Qt::ElideRight, width);
    // Each part takes what it needs of the room left, or gives way in it.
    const auto fit = [&](const QString& part, Qt::TextElideMode mode) {
        QString shown = metrics.elidedText(part, mode, room);
        if (metrics.horizontalAdvance(shown) > room)
            shown.clear(); // not even the ellipsis
        room -= metrics.horizontalAdvance(shown);
        return shown;
    };
    // The path is fitted first, in a statement of its own, because fit lowers room for the next
    // call. With a width of 200 and a kept part of 80, a path of 90 fits whole and leaves 30 for
    // the rest.
    const QString path = fit(m_note.left(m_noteLayout.path), Qt::ElideMiddle);
    return path + kept + fit(rest, Qt::ElideRight);
}

bool TStatusBar::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip && !m_note.isEmpty() && m_stretchPanel >= 0) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const QRect panel = panelRect(m_stretchPanel);
        if (panel.contains(help->pos())) {
            // Shows the whole note, which may be shortened in the panel. Passing the panel's
            // rectangle makes the tip go when the mouse leaves it.
            QToolTip::showText(help->globalPos(), m_note, this, panel);
            return true;
        }
    }
    return QWidget::event(event);
}

QRect TStatusBar::panelRect(int panel) const
{
    // Adds up the panels to the left with their gaps: after widths of 100 and 136 the third panel
    // starts at 240.
    int x = 0;
    for (int i = 0; i < panel; ++i)
        x += m_panels[size_t(i)].width + kGap;
    return QRect(x, 2, m_panels.at(size_t(panel)).width, height() - 2);
}

QRect TStatusBar::textRect(int panel) const
{
    // Takes off the same margins that layoutPanels adds, so the widest listed text fits unless the
    // panel was squeezed.
    return panelRect(panel).adjusted(kMargin, 1, -kMargin, -1);
}

void TStatusBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    // -1 matches no panel. Otherwise the note replaces both the owner's drawing and the panel's
    // own text.
    const int notePanel = m_note.isEmpty() ? -1 : m_stretchPanel;
    for (int i = 0; i < panelCount(); ++i) {
        const QRect r = panelRect(i);
        qDrawShadePanel(&painter, r, palette(), true, 1);
        if (m_panels[size_t(i)].ownerDrawn && onDrawPanel && i != notePanel)
            onDrawPanel(painter, i, r);
    }
    // Set after the first loop because onDrawPanel works on the same painter and may leave another
    // pen behind.
    painter.setPen(palette().color(QPalette::WindowText));
    for (int i = 0; i < panelCount(); ++i) {
        const Panel& p = m_panels[size_t(i)];
        if (i == notePanel)
            painter.drawText(textRect(i), int(Qt::AlignLeft | Qt::AlignVCenter), shownNote());
        else if (!p.ownerDrawn)
            painter.drawText(textRect(i), int(p.alignment | Qt::AlignVCenter), p.text);
    }
}

unsigned progressPercent(std::uint64_t consumed, std::uint64_t size)
{
    // Has to come before the next test, which would report 100 for an empty input.
    if (size == 0)
        return 0;
    if (consumed >= size)
        return 100;
    // consumed < size, so consumed * 100 fits whenever size * 100 does.
    if (size <= std::numeric_limits<std::uint64_t>::max() / 100)
        return unsigned(consumed * 100 / size);
    // Dividing first avoids the overflow, and size / 100 cannot be zero for sizes this large. It
    // rounds down, so 100 may be reached just before the end.
    return unsigned(consumed / (size / 100));
}
