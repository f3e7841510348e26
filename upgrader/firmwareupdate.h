#ifndef FIRMWAREUPDATE_H
#define FIRMWAREUPDATE_H

#include "usbdevice.h"

#include <hidapi/hidapi.h>

#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QString>
#include <QThreadPool>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Downloads one firmware image into the microcontroller board: brings the
// board into its USB HID bootloader (serial "gotoboot" handshake or a USB
// reset), asks its application-mode interface to "upgrade", sends the image
// in HID feature reports and restarts the board. The download runs as one
// task on the object's own pool and reports through the signals; every run
// ends with exactly one of finished() and errorFinished().
class FirmwareUpdate : public QObject
{
    Q_OBJECT
public:
    static constexpr int BootloaderVendor = 0x28e9;
    static constexpr int BootloaderProduct = 0xa7f1;
    static constexpr int ApplicationVendor = 0x28e9;
    static constexpr int ApplicationProduct = 0xa7fa;
    static constexpr int SerialVendor = 0x0483;
    static constexpr int SerialProduct = 0x5740;

    static constexpr int Attempts = 10;
    static constexpr uint32_t ImageBufferSize = 20 * 1024 * 1024;
    static constexpr uint32_t LargestImage = 0x3FFFFF;
    static constexpr int AckPolls = 1000;
    // Longest wait for the end of a "gotoboot" reply: a port that never falls
    // silent must not hold the download.
    static constexpr int ReplyWaitLimitMs = 2000;

    FirmwareUpdate(QString filePath, QObject *parent = nullptr);
    ~FirmwareUpdate() override;

    void setUsbDevice(UsbDevice device);
    void start();

    int readbin(QString path, unsigned char *buffer);
    int firmware_updata(hid_device *handle, unsigned char *image, uint32_t length);

    // USB and serial helpers of the download.
    std::string execCmd(const char *command);
    bool parseLsusbLine(const std::string &line, UsbDevice &device);
    bool find(int vid, int pid, UsbDevice &device);
    std::vector<std::string> listUsbDevices(const char *directory);
    int resetusb(std::string node);
    int resetusb(const UsbDevice &device);
    bool serialOPen(QSerialPort *port);
    bool portInit(QSerialPort *port);
    bool searchPort(QSerialPort &port);

    // The member serial port (unused by the download).
    bool init(QSerialPort &port);
    void port_init();
    QString getPortName();

    static QByteArray bootloaderEntryFrame();

signals:
    void progress(int percent);
    void errorMessage(QString str);
    void errorFinished();
    void finished();

private slots:
    void SerialPortReadyRead();
    void SerialPortError(QSerialPort::SerialPortError err);
    void readReadyTimerOut();

private:
    void download();
    void reachBootloader(QSerialPort &port);
    void sendUpgradeCommands();
    std::string usbListing();
    static void waitMs(int ms);

    QString filePath;
    hid_device *bootDev = nullptr;
    hid_device *appDev = nullptr;
    std::shared_ptr<QSerialPort> serialPort;
    std::shared_ptr<QTimer> readTimer;
    QByteArray rxData;
    bool portOpen = false;
    QString portName;
    QThreadPool pool;
    UsbDevice usbDevice;
};

#endif // FIRMWAREUPDATE_H
