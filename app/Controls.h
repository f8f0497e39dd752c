// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

// A push button with a tag; the main window's run buttons show its run state in theirs.
class TButton : public QPushButton {
    Q_OBJECT

public:
    using QPushButton::QPushButton;
    int Tag = 0;
};

// The purple rectangle behind a button that marks a setting still to be
// given: filled, or clear (nothing drawn).
class TShape : public QWidget {
    Q_OBJECT

public:
    explicit TShape(QWidget* parent = nullptr);
    void setFilled(bool filled);
    bool filled() const { return m_filled; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_filled = false;
};

// A read-only field whose text may be longer than the field: it shows the
// start of the text with "…" at its end, and the whole text as its tooltip.
class TSummaryField : public QLineEdit {
    Q_OBJECT

public:
    using QLineEdit::QLineEdit;
    // The text as the field shows it.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect textRect() const;
};
