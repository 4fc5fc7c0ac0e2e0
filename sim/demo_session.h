#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>

class MainWindow;
class ModuleBus;
class QWidget;

// Plays the operator of a first session on a simulated bus: picks the bus's
// port, opens it, and registers each module a little apart in time. Reaches
// the main window only through its widgets, as a person would. The bus's port
// stays offered after every refresh, so the operator can reopen it.
class DemoSession : public QObject
{
    Q_OBJECT

public:
    DemoSession(MainWindow &window, const ModuleBus &bus, QObject *parent = nullptr);

    void start();
    // The main window and the module windows, placed side by side.
    QList<QWidget *> windows() const;

signals:
    // Every module window has shown a distance.
    void valuesShown();

private:
    void offerBusPort();
    void openBusPort();
    void addNextModule();
    void watchDisplays();

    MainWindow &m_window;
    QStringList m_addresses;
    QString m_portPath;
    QList<QPointer<QWidget>> m_modules;
};
