/*
 * Drives the console as a scripted operator, taking one step every StepMs through single-shot
 * timers. start hooks the refresh button so the bus's pseudo-terminal is offered again after each
 * refresh. openBusPort refreshes and connects. addNextModule registers one address per step
 * through an answered input dialog and places each new module window to the right of the main
 * window. Once all modules are added, watchDisplays polls until every display is nonzero and then
 * emits valuesShown.
 */
#include "sim/demo_session.h"

#include "console/mainwindow.h"
#include "sim/input_dialog_answerer.h"
#include "sim/module_bus.h"
#include "tof/window_sensor_tof.h"

#include <QApplication>
#include <QComboBox>
#include <QLCDNumber>
#include <QPushButton>
#include <QTimer>

namespace {

// An operator's pace between steps.
constexpr int StepMs = 700;
constexpr int WindowGap = 34;

template<typename T>
T *widget(const QWidget &window, const char *name)
{
    return window.findChild<T *>(QString::fromLatin1(name));
}

} // namespace

DemoSession::DemoSession(MainWindow &window, const ModuleBus &bus, QObject *parent)
    : QObject(parent)
    , m_window(window)
    , m_portPath(bus.portPath())
{
    for (const quint8 address : bus.addresses())
        m_addresses.append(QString::number(address, 16).toUpper());
}

void DemoSession::start()
{
    // Runs after the window's own refresh, which lists only the system's ports.
    connect(widget<QPushButton>(m_window, "pushButton_com_flash"), &QPushButton::clicked, this,
            &DemoSession::offerBusPort);
    QTimer::singleShot(StepMs, this, &DemoSession::openBusPort);
}

QList<QWidget *> DemoSession::windows() const
{
    QList<QWidget *> all{&m_window};
    for (const QPointer<QWidget> &module : m_modules) {
        if (module)
            all.append(module);
    }
    return all;
}

void DemoSession::offerBusPort()
{
    // A pseudo-terminal is no port the system lists: offer it as an
    // adapter's name would be offered.
    auto *ports = widget<QComboBox>(m_window, "comboBox_com");
    // setCurrentText below makes the pseudo-terminal the port that connect will open.
    if (ports->findText(m_portPath) < 0)
        ports->addItem(m_portPath);
    ports->setCurrentText(m_portPath);
}

void DemoSession::openBusPort()
{
    // Refresh runs the window's own slot first and then offerBusPort, so the combo box ends on the
    // bus's port before connect reads it.
    widget<QPushButton>(m_window, "pushButton_com_flash")->click();
    widget<QPushButton>(m_window, "pushButton_com_connect")->click();
    QTimer::singleShot(StepMs, this, &DemoSession::addNextModule);
}

void DemoSession::addNextModule()
{
    if (m_modules.size() == m_addresses.size()) {
        watchDisplays();
        return;
    }
    // The number of windows found so far picks the next address, so an add that opens no window is
    // retried with the same address on the next step.
    const QString address = m_addresses.at(m_modules.size());
    // Windows that exist before the click are remembered, so the new module window can be told
    // apart from them.
    const QWidgetList before = QApplication::topLevelWidgets();
    // The answerer must exist before the click, because the dialog blocks inside click until
    // someone answers it.
    InputDialogAnswerer answerer(address);
    widget<QPushButton>(m_window, "pushButton_add_device")->click();

    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (qobject_cast<Window_Sensor_Tof *>(window) && !before.contains(window)) {
            const QRect main = m_window.frameGeometry();
            // Example: with windows 200 high, the third module goes 2 × 234 = 468 pixels below the
            // main window's top.
            window->move(main.right() + WindowGap, main.top() + m_modules.size() * (window->height() + WindowGap));
            m_modules.append(window);
        }
    }
    QTimer::singleShot(StepMs, this, &DemoSession::addNextModule);
}

void DemoSession::watchDisplays()
{
    auto *watch = new QTimer(this);
    connect(watch, &QTimer::timeout, this, [this, watch] {
        // A closed module window, or one still showing 0, ends this tick early; the timer keeps
        // polling every 100 ms.
        for (const QPointer<QWidget> &module : std::as_const(m_modules)) {
            if (!module || widget<QLCDNumber>(*module, "lcdNumber")->intValue() == 0)
                return;
        }
        watch->deleteLater();
        emit valuesShown();
    });
    watch->start(100);
}
