#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

// Answers the next modal QInputDialog as an operator would: types the text
// and confirms, or cancels. Create it before the click that opens the dialog.
class InputDialogAnswerer : public QObject
{
    Q_OBJECT

public:
    enum Answer { Confirm, Cancel };

    explicit InputDialogAnswerer(const QString &text, Answer answer = Confirm);

    bool answered() const { return m_answered; }
    QString title() const { return m_title; }
    QString label() const { return m_label; }

private:
    void tryAnswer();

    QTimer m_poll;
    QString m_text;
    Answer m_answer;
    bool m_answered = false;
    QString m_title;
    QString m_label;
};
