#include "console/mainwindow.h"
#include "ui_mainwindow.h"

#include "tof/window_sensor_tof.h"

#include <QInputDialog>
#include <QSerialPort>
#include <QSerialPortInfo>
#include <QTextCursor>

#include <cstdio>
#include <optional>

#ifdef Q_OS_UNIX
#include <poll.h>
#endif

namespace {

// The guard looks at nothing shorter than this and dumps this many bytes.
constexpr qint64 GuardThreshold = 5;

// A module address as the operator types it: hexadecimal, 0 to FF.
std::optional<quint8> parse_address(const QString &text)
{
    bool ok = false;
    const ushort value = text.toUShort(&ok, 16);
    if (!ok || value > 0xFF)
        return std::nullopt;
    return quint8(value);
}

QString hex_upper(quint8 address)
{
    return QString::number(address, 16).toUpper();
}

// Whether the port reports that its line is gone. A pulled adapter (or a
// closed pseudo-terminal master) hangs the tty up: writes then fail with a
// resource error, while reads only see end of file, which Qt reports as a
// plain read error on every turn of the event loop.
bool line_lost(const QSerialPort &port, QSerialPort::SerialPortError error)
{
    if (error == QSerialPort::ResourceError)
        return true;
#ifdef Q_OS_UNIX
    if (error == QSerialPort::ReadError && port.isOpen()) {
        pollfd line{int(port.handle()), POLLIN, 0};
        return ::poll(&line, 1, 0) == 1 && (line.revents & POLLHUP);
    }
#else
    Q_UNUSED(port);
#endif
    return false;
}

} // namespace

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
    , ui(std::make_unique<Ui::MainWindow>())
{
    ui->setupUi(this);
    setFixedSize(size());
    ui->comboBox_device->addItem(QStringLiteral("vl53_tof"));
}

MainWindow::~MainWindow() = default;

void MainWindow::on_pushButton_com_flash_clicked()
{
    ui->comboBox_com->clear();
    const QList<QSerialPortInfo> ports = QSerialPortInfo::availablePorts();
    for (int i = 0; i < ports.size(); ++i)
        ui->comboBox_com->insertItem(i, ports.at(i).portName());
}

void MainWindow::on_pushButton_com_connect_clicked()
{
    if (com_open)
        close_connection(QStringLiteral("串口关闭!\n"));
    else
        open_connection();
}

void MainWindow::open_connection()
{
    serial = new QSerialPort(ui->comboBox_com->currentText(), this);
    serial->setBaudRate(QSerialPort::Baud115200, QSerialPort::AllDirections);
    serial->setDataBits(QSerialPort::Data8);
    serial->setStopBits(QSerialPort::OneStop);
    serial->open(QIODevice::ReadWrite);
    if (serial->error() != QSerialPort::NoError) {
        log(QStringLiteral("串口打开失败!\n"));
        delete serial;
        return;
    }

    ui->pushButton_com_connect->setText(QStringLiteral("断开"));
    log(QStringLiteral("串口打开成功!\n"));
    connect(serial, &QIODevice::readyRead, this, &MainWindow::com_dat_menage);
    // A vanished line (a pulled adapter) fails every later write and read;
    // close it as the operator would, but never inside the port's own signal.
    connect(serial, &QSerialPort::errorOccurred, this,
            [this, port = serial](QSerialPort::SerialPortError error) {
                if (port && port == serial && line_lost(*port, error))
                    close_connection(QStringLiteral("串口异常断开!\n"));
            },
            Qt::QueuedConnection);
    ui->comboBox_com->setEnabled(false);
    ui->pushButton_add_device->setEnabled(true);
    com_open = true;
}

void MainWindow::close_connection(const QString &logLine)
{
    ui->pushButton_com_connect->setText(QStringLiteral("连接"));
    ui->pushButton_add_device->setEnabled(false);
    ui->comboBox_com->setEnabled(true);
    serial->close();
    delete serial;
    log(logLine);
    com_open = false;
}

void MainWindow::on_pushButton_add_device_clicked()
{
    bool confirmed = false;
    const QString text = QInputDialog::getText(this, QStringLiteral("传感器ID"), QStringLiteral("传感器ID:"),
                                               QLineEdit::Normal, QString(), &confirmed);
    if (!confirmed)
        return;

    // Only a real address may open a window: a typo must not become the
    // broadcast address, whose commands would reach every module.
    const std::optional<quint8> address = parse_address(text);
    if (!address) {
        log(QStringLiteral("添加设备失败 ID:") + text + QStringLiteral("\n"));
        return;
    }

    log(QStringLiteral("添加设备成功 ID:0x") + hex_upper(*address) + QStringLiteral("\n"));
    // Closed windows have deleted themselves; drop their entries first.
    device_list.removeAll(nullptr);
    device_list.append(new Window_Sensor_Tof(*address, serial));
    device_list.last()->show();
}

void MainWindow::on_textEdit_log_textChanged()
{
    QTextCursor cursor = ui->textEdit_log->textCursor();
    cursor.movePosition(QTextCursor::End, QTextCursor::MoveAnchor, 1);
    ui->textEdit_log->setTextCursor(cursor);
}

void MainWindow::com_dat_menage()
{
    if (!serial || serial->bytesAvailable() < GuardThreshold)
        return;
    if (is_registered(quint8(serial->peek(1).at(0))))
        return;

    // Nobody claims these bytes: show their head and throw them all away.
    const QByteArray head = serial->peek(GuardThreshold);
    std::fputs("串口数据出错\n", stdout);
    for (const char byte : head)
        std::printf("0x%x ", unsigned(quint8(byte)));
    std::fputs("\n", stdout);
    std::fflush(stdout);
    serial->readAll();
}

void MainWindow::log(const QString &line)
{
    ui->textEdit_log->insertPlainText(line);
}

bool MainWindow::is_registered(quint8 address) const
{
    for (const QPointer<Window_Sensor_Tof> &window : device_list) {
        if (window && window->device_id == address)
            return true;
    }
    return false;
}
