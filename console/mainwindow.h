#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QVector>

#include <memory>

class QSerialPort;
class Window_Sensor_Tof;

namespace Ui {
class MainWindow;
}

// The operator's console: picks and opens the serial line, registers module
// windows by slave address, and throws away input that no module claims.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

private slots:
    void on_pushButton_com_flash_clicked();
    void on_pushButton_com_connect_clicked();
    void on_pushButton_add_device_clicked();
    void on_textEdit_log_textChanged();
    void com_dat_menage();

private:
    void open_connection();
    void close_connection(const QString &logLine);
    void log(const QString &line);
    bool is_registered(quint8 address) const;

    std::unique_ptr<Ui::MainWindow> ui;
    // A child of this window, alive exactly while a connection is open.
    QPointer<QSerialPort> serial;
    bool com_open = false;
    // Module windows delete themselves when closed; the guarded pointers
    // turn null then, so a closed window is never reached through the list.
    QVector<QPointer<Window_Sensor_Tof>> device_list;
};
