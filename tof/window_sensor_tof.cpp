#include "tof/window_sensor_tof.h"
#include "ui_window_sensor_tof.h"

#include "tof/register_map.h"

#include <QInputDialog>

namespace {

constexpr int PollIntervalMs = 100;
// Address, function, byte count, one register, CRC.
constexpr quint16 DistanceReplyLength = 7;

} // namespace

Window_Sensor_Tof::Window_Sensor_Tof(quint8 id, QSerialPort *port)
    : QWidget(nullptr)
    , device_id(id)
    , ui(std::make_unique<Ui::Window_Sensor_Tof>())
    , com(port)
    , modbus(std::make_unique<Modbus_Master>(id, port))
{
    ui->setupUi(this);
    setAttribute(Qt::WA_QuitOnClose, false);
    setAttribute(Qt::WA_DeleteOnClose, true);
    setFixedSize(size());
    setWindowTitle(QStringLiteral("Tof Module ID:0x") + QString::number(id, 16).toUpper());

    // Coarse timers of one period drift onto the same clock boundary, so all
    // windows would poll in one burst and their replies would arrive as one
    // frame; precise timers keep each window on its own phase.
    SensorTimer.setTimerType(Qt::PreciseTimer);
    connect(&SensorTimer, &QTimer::timeout, this, &Window_Sensor_Tof::on_SensorTimer_timerout);
    SensorTimer.start(PollIntervalMs);

    if (com) {
        // From the moment the port closes it is never touched again.
        connect(com, &QIODevice::aboutToClose, this, [this] { SensorTimer.stop(); });
        connect(com, &QIODevice::readyRead, this, &Window_Sensor_Tof::on_com_readyread);
    }
}

Window_Sensor_Tof::~Window_Sensor_Tof()
{
    SensorTimer.stop();
}

bool Window_Sensor_Tof::port_usable() const
{
    return com && com->isOpen();
}

void Window_Sensor_Tof::on_SensorTimer_timerout()
{
    if (!port_usable()) {
        SensorTimer.stop();
        return;
    }
    modbus->read_registers(TofRegisters::Distance, 1);
    expect_len = DistanceReplyLength;
}

void Window_Sensor_Tof::on_com_readyread()
{
    if (!port_usable() || com->bytesAvailable() < expect_len)
        return;
    if (quint8(com->peek(1).at(0)) != device_id)
        return;

    // Everything waiting is taken as this module's frame.
    const QByteArray frame = com->readAll();
    QByteArray data;
    if (modbus->check_reply(frame, data) != Modbus_Master::Reply_Ok)
        return;
    const int value = quint8(data.at(0)) * 256 + quint8(data.at(1));
    ui->lcdNumber->display(value);
}

void Window_Sensor_Tof::on_pushButton_adjust_clicked()
{
    modbus->write_register(TofRegisters::Calibration, TofRegisters::CalibrationStart);
}

void Window_Sensor_Tof::on_pushButton_reboot_clicked()
{
    modbus->write_register(TofRegisters::Control, TofRegisters::ControlRestart);
}

void Window_Sensor_Tof::on_pushButton_reset_clicked()
{
    modbus->write_register(TofRegisters::Control, TofRegisters::ControlFactoryReset);
}

void Window_Sensor_Tof::on_pushButton_setid_clicked()
{
    const QString text = QInputDialog::getText(this, QStringLiteral("设置传感器ID"), QStringLiteral("设置ID:"),
                                               QLineEdit::Normal, QString());
    if (text.size() != 2)
        return;
    bool ok = false;
    const ushort address = text.toUShort(&ok, 16);
    // Two characters that are no hexadecimal number name no address.
    if (!ok)
        return;
    modbus->write_register(TofRegisters::SlaveAddress, quint8(address));
}
