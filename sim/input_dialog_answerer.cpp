/*
 * Polls every 5 ms for a visible modal QInputDialog; the polling keeps running inside the dialog's
 * own event loop while the caller is blocked. On finding the dialog it stops polling, records the
 * title and label, types the text, and accepts or rejects the dialog.
 */
#include "sim/input_dialog_answerer.h"

#include <QApplication>
#include <QInputDialog>

InputDialogAnswerer::InputDialogAnswerer(const QString &text, Answer answer)
    : m_text(text)
    , m_answer(answer)
{
    connect(&m_poll, &QTimer::timeout, this, &InputDialogAnswerer::tryAnswer);
    m_poll.start(5);
}

void InputDialogAnswerer::tryAnswer()
{
    auto *dialog = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
    if (!dialog || !dialog->isVisible())
        return;
    m_poll.stop();
    m_title = dialog->windowTitle();
    m_label = dialog->labelText();
    dialog->setTextValue(m_text);
    if (m_answer == Confirm)
        dialog->accept();
    else
        dialog->reject();
    m_answered = true;
}
