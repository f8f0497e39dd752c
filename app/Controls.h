#pragma once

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
