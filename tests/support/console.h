#pragma once

#include "console/mainwindow.h"
#include "tof/window_sensor_tof.h"

#include <QComboBox>
#include <QLCDNumber>
#include <QPushButton>
#include <QSerialPort>
#include <QTextEdit>

// The main window as the operator sees it, reached by object names.
struct Console
{
    MainWindow window;
    QPushButton *connectButton = window.findChild<QPushButton *>(QStringLiteral("pushButton_com_connect"));
    QPushButton *refreshButton = window.findChild<QPushButton *>(QStringLiteral("pushButton_com_flash"));
    QPushButton *addButton = window.findChild<QPushButton *>(QStringLiteral("pushButton_add_device"));
    QComboBox *ports = window.findChild<QComboBox *>(QStringLiteral("comboBox_com"));
    QComboBox *deviceTypes = window.findChild<QComboBox *>(QStringLiteral("comboBox_device"));
    QTextEdit *log = window.findChild<QTextEdit *>(QStringLiteral("textEdit_log"));

    ~Console();

    void connectTo(const QString &name);
    bool isOpen() const;
    bool isClosed() const;
    int portObjects() const { return window.findChildren<QSerialPort *>().size(); }

    // Registers a module through the address dialog; returns the window it
    // opened, or null when none opened.
    Window_Sensor_Tof *addModule(const QString &typed);
};

// The module windows that are open now, oldest first.
QList<Window_Sensor_Tof *> moduleWindows();

// A module window's display and buttons, by object name.
QLCDNumber *displayOf(QWidget *module);
QPushButton *button(QWidget *module, const char *name);
