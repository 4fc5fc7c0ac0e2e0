#pragma once

#include "modbus/modbus_master.h"

#include <QPointer>
#include <QSerialPort>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace Ui {
class Window_Sensor_Tof;
}

// The window of one time-of-flight module: polls its distance register every
// 100 ms over the shared line, shows the value, and sends the module commands.
// It borrows the port and stops for good once the port closes.
class Window_Sensor_Tof : public QWidget
{
    Q_OBJECT

public:
    Window_Sensor_Tof(quint8 id, QSerialPort *port);
    ~Window_Sensor_Tof() override;

    const quint8 device_id;

public slots:
    void on_com_readyread();

private slots:
    void on_SensorTimer_timerout();
    void on_pushButton_adjust_clicked();
    void on_pushButton_reboot_clicked();
    void on_pushButton_reset_clicked();
    void on_pushButton_setid_clicked();

private:
    bool port_usable() const;

    std::unique_ptr<Ui::Window_Sensor_Tof> ui;
    // Owned by the main window, which deletes it when the connection ends.
    const QPointer<QSerialPort> com;
    QTimer SensorTimer;
    const std::unique_ptr<Modbus_Master> modbus;
    quint16 expect_len = 7;
};
