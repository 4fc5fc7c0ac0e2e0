/*
 * Drives the main window through its widgets, as clicks would. connectTo selects a port and
 * presses connect. addModule presses add and finds the new module window by comparing the
 * top-level module windows before and after. The free helpers look up windows and their parts by
 * object name.
 */
#include "console.h"

#include "sim/input_dialog_answerer.h"

#include <QApplication>
#include <QTest>

// Deletes every module window in the application, not only the ones this console opened.
Console::~Console()
{
    // Module windows have no parent; close them so no test leaks into the next.
    for (Window_Sensor_Tof *module : moduleWindows())
        delete module;
}

void Console::connectTo(const QString &name)
{
    ports->addItem(name);
    ports->setCurrentIndex(ports->count() - 1);
    connectButton->click();
}

bool Console::isOpen() const
{
    // Open means all three agree: the button shows its open label, the port list is locked and
    // adding is allowed. While they disagree, isOpen and isClosed are both false.
    return connectButton->text() == QStringLiteral("断开") && !ports->isEnabled() && addButton->isEnabled();
}

bool Console::isClosed() const
{
    return connectButton->text() == QStringLiteral("连接") && ports->isEnabled() && !addButton->isEnabled();
}

Window_Sensor_Tof *Console::addModule(const QString &typed)
{
    const QList<Window_Sensor_Tof *> before = moduleWindows();
    InputDialogAnswerer answerer(typed);
    addButton->click();
    if (!answerer.answered())
        QTest::qFail("the address dialog never showed", __FILE__, __LINE__);
    for (Window_Sensor_Tof *module : moduleWindows()) {
        if (!before.contains(module))
            return module;
    }
    return nullptr;
}

QList<Window_Sensor_Tof *> moduleWindows()
{
    QList<Window_Sensor_Tof *> modules;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *module = qobject_cast<Window_Sensor_Tof *>(widget))
            modules.append(module);
    }
    return modules;
}

QLCDNumber *displayOf(QWidget *module)
{
    return module->findChild<QLCDNumber *>(QStringLiteral("lcdNumber"));
}

QPushButton *button(QWidget *module, const char *name)
{
    return module->findChild<QPushButton *>(QString::fromLatin1(name));
}
