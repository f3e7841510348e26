/*
 * Flashes a firmware image into a board over USB HID from a pool task. download first tries to
 * bring the board into its bootloader, as seen in the lsusb listing, through a "gotoboot" frame on
 * a serial port or through USB bus resets. It then sends "upgrade" to the application-mode HID
 * interface, opens the bootloader interface, reads the image file and sends it in acknowledged
 * chunks. Whatever the outcome, the board is told to reset, its bus is reset, and finished or
 * errorFinished is emitted. A member serial port, its read timer and portOpen form a separate path
 * driven by Qt signals.
 */
#include "firmwareupdate.h"

#include "mcureports.h"
#include "systemroot.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <dirent.h>
#include <fcntl.h>
#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace {

// Both IDs are matched only as text in the lsusb output.
const char *const BootloaderId = "28e9:a7f1";
const char *const SerialPortId = "0483:5740";

// Seconds given to the board after a bus reset or a successful serial handshake before the listing
// is checked again.
constexpr unsigned long PauseAfterResetSec = 5;
// CommandWaitMs spaces the HID commands. ReplyQuietMs is the silence that ends a serial reply and
// the delay of the read timer.
constexpr int CommandWaitMs = 2000;
constexpr int ReplyQuietMs = 200;

struct PipeCloser
{
    // Lets unique_ptr close the popen stream with pclose, which also waits for the command to end.
    void operator()(FILE *pipe) const { pclose(pipe); }
};

bool listed(const std::string &listing, const char *id)
{
    // A plain substring test on the whole listing: an ID counts as present if it appears anywhere
    // in it.
    return listing.find(id) != std::string::npos;
}

void sendCommand(hid_device *device, const char *command)
{
    McuCommandReport report(command);
    hid_send_feature_report(device, report.bytes.data(), report.bytes.size());
}

} // namespace

FirmwareUpdate::FirmwareUpdate(QString filePath, QObject *parent)
    : QObject(parent)
    , filePath(std::move(filePath))
{
    serialPort = std::make_shared<QSerialPort>(this);
    readTimer = std::make_shared<QTimer>(this);
    // Registered so that the error signal can travel through the queued connection below, which
    // has to copy its argument into an event.
    qRegisterMetaType<QSerialPort::SerialPortError>("QSerialPort::SerialPortError");
    connect(serialPort.get(), &QSerialPort::readyRead, this, &FirmwareUpdate::SerialPortReadyRead);
    connect(serialPort.get(), &QSerialPort::errorOccurred, this, &FirmwareUpdate::SerialPortError,
            Qt::QueuedConnection);
    connect(readTimer.get(), &QTimer::timeout, this, &FirmwareUpdate::readReadyTimerOut);
}

// The download task uses this object to the end: let it finish first.
FirmwareUpdate::~FirmwareUpdate()
{
    pool.waitForDone();
}

void FirmwareUpdate::setUsbDevice(UsbDevice device)
{
    usbDevice = std::move(device);
}

void FirmwareUpdate::start()
{
    // The download runs on a pool thread. The destructor's waitForDone keeps this object alive
    // until it returns.
    pool.start([this] { download(); }, 0);
}

QByteArray FirmwareUpdate::bootloaderEntryFrame()
{
    // 17 'U' bytes, one 'V', then "gotoboot": 26 bytes in all, written by portInit.
    return QByteArray(17, 'U') + 'V' + QByteArrayLiteral("gotoboot");
}

// ---- The download task ----

void FirmwareUpdate::download()
{
    // Closed and destroyed when the task ends, on every path.
    QSerialPort port;

    // The download is tried even when the bootloader never showed up.
    reachBootloader(port);

    emit errorMessage(QStringLiteral("start update"));
    sendUpgradeCommands();

    // Without the bootloader's HID interface at this point, nothing is flashed and no reset is
    // sent.
    bootDev = hid_open(BootloaderVendor, BootloaderProduct, nullptr);
    if (!bootDev) {
        emit errorMessage(QStringLiteral("unable to open device"));
        hid_exit();
        emit errorFinished();
        return;
    }

    // A zeroed buffer of ImageBufferSize bytes. readbin returns 0 for any read problem, which is
    // reported as a file read error.
    std::vector<unsigned char> image(ImageBufferSize);
    bool succeeded = false;
    const int length = readbin(filePath, image.data());
    if (length == 0) {
        emit errorMessage(QStringLiteral("file read error"));
    } else if (firmware_updata(bootDev, image.data(), static_cast<uint32_t>(length)) != 0) {
        emit errorMessage(QStringLiteral("write err"));
    } else {
        emit errorMessage(QStringLiteral("write ok"));
        waitMs(CommandWaitMs);
        succeeded = true;
    }

    // Restart the board whatever the outcome, so it never stays in its bootloader.
    sendCommand(bootDev, "reset\r\n");
    emit errorMessage(QStringLiteral("restart mcu"));
    hid_close(bootDev);
    bootDev = nullptr;
    // The bus last given by setUsbDevice is reset so that the board re-enumerates. With no bus or
    // device set, this only logs and returns 1.
    resetusb(usbDevice);
    QThread::sleep(PauseAfterResetSec);

    if (succeeded)
        emit finished();
    else
        emit errorFinished();
    qDebug() << "---------";
}

// Up to ten attempts: the bootloader listed ends them; the application-mode
// serial port listed gets the "gotoboot" handshake; nothing listed gets a
// reset of the bus the serial port was last seen on.
void FirmwareUpdate::reachBootloader(QSerialPort &port)
{
    // When the attempts run out, the loop ends silently and download goes on.
    for (int attempt = 0; attempt < Attempts; ++attempt) {
        if (listed(usbListing(), BootloaderId))
            return;
        if (listed(usbListing(), SerialPortId)) {
            if (searchPort(port)) {
                QThread::sleep(PauseAfterResetSec);
                if (listed(usbListing(), BootloaderId))
                    return;
            }
            // After a failed handshake, or a bootloader that did not appear, the next attempt
            // starts without a bus reset.
            continue;
        }
        // With neither ID listed, every node on the serial port's last known bus is reset and the
        // board is given time to reappear.
        resetusb(usbDevice);
        QThread::sleep(PauseAfterResetSec);
    }
}

// The application-mode interface gets "upgrade" twice, in case it missed
// the first while the board was busy.
void FirmwareUpdate::sendUpgradeCommands()
{
    for (int i = 0; i < 2; ++i) {
        // The device is opened anew for each send. When it cannot be opened, that round is skipped
        // without a wait.
        appDev = hid_open(ApplicationVendor, ApplicationProduct, nullptr);
        if (!appDev)
            continue;
        sendCommand(appDev, "upgrade\r\n");
        hid_close(appDev);
        appDev = nullptr;
        waitMs(CommandWaitMs);
    }
    // A final wait, so at least CommandWaitMs passes before the bootloader interface is opened,
    // even when neither send happened.
    waitMs(CommandWaitMs);
}

void FirmwareUpdate::waitMs(int ms)
{
    QThread::msleep(static_cast<unsigned long>(ms));
}

int FirmwareUpdate::readbin(QString path, unsigned char *buffer)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        emit errorMessage(QStringLiteral("No file"));
        return 0;
    }
    const qint64 size = file.size();
    emit errorMessage(QStringLiteral("filesize=") + QString::number(size));

    // Never more than the buffer holds; an image that large is refused later
    // on its length anyway.
    const qint64 wanted = std::min<qint64>(size, ImageBufferSize);
    qint64 got = 0;
    while (got < wanted) {
        // QFile::read may return fewer bytes than asked. The loop gathers the rest and stops at
        // end of file or on an error (n <= 0).
        const qint64 n = file.read(reinterpret_cast<char *>(buffer) + got, wanted - got);
        if (n <= 0)
            break;
        got += n;
    }
    if (got != wanted) {
        // Sending the rest of the buffer would flash bytes that are not the file's.
        qWarning() << "readbin: read" << got << "of" << wanted << "bytes of" << path;
        return 0;
    }
    return static_cast<int>(std::min<qint64>(size, INT_MAX));
}

int FirmwareUpdate::firmware_updata(hid_device *handle, unsigned char *image, uint32_t length)
{
    // Checked before anything is sent, so an oversized image leaves the bootloader untouched, with
    // progress reset to 0.
    if (length > LargestImage) {
        emit progress(0);
        return 1;
    }

    McuStatusReport status;
    status.prepare();
    // A first status read checks that the interface answers. A negative hidapi result is returned
    // as it is.
    int result = hid_get_feature_report(handle, status.bytes.data(), status.bytes.size());
    if (result < 0)
        return result;

    std::printf("start send\n");
    std::fflush(stdout);
    emit progress(0);
    if (length == 0)
        return 0;

    uint32_t offset = 0;
    uint16_t sequence = 0;
    while (offset < length) {
        // Each chunk is at most McuDataReport::ChunkSize bytes, and the last one carries the
        // remainder. Each report carries the total length, its offset and a sequence number that
        // grows by one per acknowledged chunk.
        const auto chunk = static_cast<uint16_t>(std::min<uint32_t>(length - offset, McuDataReport::ChunkSize));
        McuDataReport report(length, offset, image + offset, chunk, sequence);
        offset += chunk;
        // Progress is the share sent once this chunk goes out: with length 1000 and offset now
        // 250, it reads 25.
        emit progress(static_cast<int>(offset * 100u / length));

        result = hid_send_feature_report(handle, report.bytes.data(), report.bytes.size());
        if (result < 0)
            return result;

        bool acknowledged = false;
        // Up to AckPolls status reads, 1 ms apart. McuStatusReport::acknowledges decides from the
        // reply and its length.
        for (int poll = 0; poll < AckPolls && !acknowledged; ++poll) {
            QThread::msleep(1);
            status.prepare();
            result = hid_get_feature_report(handle, status.bytes.data(), status.bytes.size());
            if (result < 0)
                return result;
            acknowledged = status.acknowledges(result);
        }
        // With no acknowledgement, one more status read is made, progress is reset to 0 and -2 is
        // returned, which stays distinct from hidapi's -1.
        if (!acknowledged) {
            status.prepare();
            result = hid_get_feature_report(handle, status.bytes.data(), status.bytes.size());
            if (result < 0)
                return result;
            emit progress(0);
            return -2;
        }
        ++sequence;
    }
    return 0;
}

// ---- USB devices ----

std::string FirmwareUpdate::execCmd(const char *command)
{
    // The command line is passed through SystemRoot::command before popen. All of its standard
    // output is collected, at most 255 characters per fgets.
    const QByteArray line = SystemRoot::command(QString::fromUtf8(command)).toLocal8Bit();
    std::unique_ptr<FILE, PipeCloser> pipe(popen(line.constData(), "r"));
    // A pipe that cannot be started is thrown. usbListing turns that into an empty listing.
    if (!pipe)
        throw std::runtime_error("popen() failed!");
    std::array<char, 256> buffer;
    std::string result;
    while (std::fgets(buffer.data(), static_cast<int>(buffer.size()), pipe.get()))
        result += buffer.data();
    return result;
}

// lsusb that cannot be started counts as an empty listing: the download
// goes on (and fails on its own terms) instead of ending the program.
std::string FirmwareUpdate::usbListing()
{
    try {
        return execCmd("lsusb");
    } catch (const std::runtime_error &error) {
        qWarning() << "lsusb could not be started:" << error.what();
        return std::string();
    }
}

bool FirmwareUpdate::parseLsusbLine(const std::string &line, UsbDevice &device)
{
    // Matches lines such as "Bus 001 Device 004: ID 1234:abcd". Bus and device stay decimal text
    // with their leading zeros, as the /dev/bus/usb paths need them, while the IDs are parsed as
    // hex.
    static const char *const pattern =
            "Bus\\s+(\\d+)\\s+Device\\s+(\\d+):\\s+ID\\s+([0-9a-fA-F]{4}):([0-9a-fA-F]{4})";
    const std::regex expression(pattern, std::regex::ECMAScript);
    std::smatch match;
    if (!std::regex_search(line, match, expression))
        return false;
    device.bus = match[1].str();
    device.device = match[2].str();
    device.vid = std::stoi(match[3].str(), nullptr, 16);
    device.pid = std::stoi(match[4].str(), nullptr, 16);
    return true;
}

bool FirmwareUpdate::find(int vid, int pid, UsbDevice &device)
{
    std::istringstream listing(usbListing());
    std::string line;
    // The first matching line wins. The device is left unchanged when no line matches.
    while (std::getline(listing, line)) {
        UsbDevice candidate;
        if (parseLsusbLine(line, candidate) && candidate.vid == vid && candidate.pid == pid) {
            device = candidate;
            return true;
        }
    }
    return false;
}

std::vector<std::string> FirmwareUpdate::listUsbDevices(const char *directory)
{
    std::vector<std::string> names;
    DIR *dir = opendir(directory);
    if (!dir) {
        qCritical() << "opendir failed:" << directory;
        return names;
    }
    qDebug() << "Files in" << directory;
    while (const dirent *entry = readdir(dir)) {
        const std::string name = entry->d_name;
        // The folder's own entries are skipped. Every other name is returned bare, in readdir
        // order.
        if (name == "." || name == "..")
            continue;
        qDebug() << " " << name.c_str();
        names.push_back(name);
    }
    closedir(dir);
    return names;
}

int FirmwareUpdate::resetusb(std::string node)
{
    qDebug() << "resetusb" << node.c_str();
    // Each failure logs and returns 1, with the descriptor closed. A reset node may drop off the
    // bus and come back under another number.
    const int fd = ::open(node.c_str(), O_WRONLY);
    if (fd < 0) {
        qCritical() << "Error opening output file";
        return 1;
    }
    qDebug("Resetting USB device %s\n", node.c_str());
    if (ioctl(fd, USBDEVFS_RESET, 0) < 0) {
        qCritical() << "Error in ioctl";
        ::close(fd);
        return 1;
    }
    qDebug("Reset successful\n");
    ::close(fd);
    return 0;
}

// Resets every node of the device's bus, root hub included: the board may
// show up under another device number after its own reset.
int FirmwareUpdate::resetusb(const UsbDevice &device)
{
    if (device.bus.empty() || device.device.empty()) {
        qCritical() << "dev.bus.empty or dev.device.empty";
        return 1;
    }
    // For example, bus "001" gives the folder /dev/bus/usb/001/ under SystemRoot, whose nodes are
    // each reset in turn. Their failures are only logged, and 0 is returned.
    const std::string directory =
            SystemRoot::path(QStringLiteral("/dev/bus/usb/")).toStdString() + device.bus + "/";
    for (const std::string &name : listUsbDevices(directory.c_str()))
        resetusb(directory + name);
    return 0;
}

// ---- Serial bootloader entry ----

bool FirmwareUpdate::serialOPen(QSerialPort *port)
{
    // Closed first, so the settings apply to a fresh open under the current name: 115200 baud,
    // 8N1, no flow control.
    port->close();
    port->setBaudRate(QSerialPort::Baud115200, QSerialPort::AllDirections);
    port->setDataBits(QSerialPort::Data8);
    port->setParity(QSerialPort::NoParity);
    port->setStopBits(QSerialPort::OneStop);
    port->setFlowControl(QSerialPort::NoFlowControl);
    return port->open(QIODevice::ReadWrite);
}

bool FirmwareUpdate::portInit(QSerialPort *port)
{
    port->write(bootloaderEntryFrame());
    // Waits at most ReplyQuietMs for the frame to leave before listening.
    port->waitForBytesWritten(ReplyQuietMs);

    // The reply ends after 200 ms without a byte, or at the latest after the
    // limit, so a port that keeps talking cannot hold the download.
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < ReplyWaitLimitMs && port->waitForReadyRead(ReplyQuietMs)) {
    }

    // Everything gathered in the loop above. A reply containing "$:0" counts as the board
    // accepting, and the reply is kept in rxData.
    rxData = port->readAll();
    qDebug() << "UartProxy ---->" << rxData;
    return rxData.contains("$:0");
}

bool FirmwareUpdate::searchPort(QSerialPort &port)
{
    qDebug() << "----------------searchPort-------------------------";
    // ttyACM0 to ttyACM9 are tried before ttyUSB0 to ttyUSB9. The first port that opens and
    // answers is left open in the caller's port.
    for (const char *family : {"ttyACM%1", "ttyUSB%1"}) {
        for (int number = 0; number < 10; ++number) {
            const QString name = QString::fromLatin1(family).arg(number);
            port.setPortName(SystemRoot::path(QStringLiteral("/dev/") + name));
            if (serialOPen(&port) && portInit(&port)) {
                qDebug() << "portInit true";
                return true;
            }
        }
    }
    qDebug() << "portInit false";
    return false;
}

// ---- The member serial port ----

bool FirmwareUpdate::init(QSerialPort &port)
{
    // portOpen is set only on success here. The port stays open as searchPort left it.
    const bool found = searchPort(port);
    if (found)
        portOpen = true;
    return found;
}

void FirmwareUpdate::port_init()
{
    serialPort->clearError();
    serialPort->setPortName(portName);
    // portOpen is cleared only when the port opens but fails the handshake. A failed open leaves
    // it as it was.
    if (serialOPen(serialPort.get()) && !portInit(serialPort.get())) {
        portOpen = false;
        qDebug() << "port_init" << "portInit-->false";
    }
}

QString FirmwareUpdate::getPortName()
{
    return portOpen ? serialPort->portName() : QString();
}

void FirmwareUpdate::SerialPortReadyRead()
{
    // Each burst of bytes restarts the timer, so the read happens once the line has been quiet for
    // ReplyQuietMs.
    readTimer->start(ReplyQuietMs);
}

void FirmwareUpdate::SerialPortError(QSerialPort::SerialPortError err)
{
    qDebug() << "SerialPortError" << err;
    // Only write and resource errors mark the port as closed. Other errors are only logged.
    if (err == QSerialPort::WriteError || err == QSerialPort::ResourceError)
        portOpen = false;
}

void FirmwareUpdate::readReadyTimerOut()
{
    // Once portOpen is false, bytes stay unread in the port's buffer.
    if (!portOpen)
        return;
    rxData = serialPort->readAll();
    if (!rxData.isEmpty())
        qDebug() << "UartProxy ReadyRead---->" << rxData;
}
