// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QDialog>
#include <QString>

#include <vector>

class QLabel;
class QPushButton;
class QStackedWidget;
class TabRows;

// The reference page on the TTS XML tags a text may carry: ten pages of
// examples, what each is for and the values it takes. It only shows and closes.
class TXMLForm : public QDialog {
    Q_OBJECT

public:
    explicit TXMLForm(QWidget* parent = nullptr);

    TabRows* PageControl1; // one tab per tag, in rows
    QStackedWidget* Pages; // the page of the chosen tab
    QPushButton* Button1;  // 閉じる

    // The pieces of an example line and their colours: tags green, the value
    // to replace navy, sample text and markers black.
    struct Piece {
        QString text;
        QColor colour;
    };
    static std::vector<Piece> examplePieces(const QString& line);
    static QString exampleHtml(const QString& line);

private:
    void addPage(int index);
};
