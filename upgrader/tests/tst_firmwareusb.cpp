// The USB and serial side of the microcontroller download: lsusb parsing,
// device lookup, usbfs resets and the serial "gotoboot" handshake over real
// pty pairs.

#include "firmwareupdate.h"
#include "messagecapture.h"
#include "sandbox.h"
#include "simmcu.h"
#include "withoutpipes.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSerialPort>
#include <QtTest>

// Registers UsbDevice with Qt's meta-type system, so it can be held in a QVariant.
Q_DECLARE_METATYPE(UsbDevice)

class FirmwareUsbTest : public QObject
{
    Q_OBJECT
public:
    explicit FirmwareUsbTest(Sandbox &sandbox) : m_sandbox(sandbox) {}

private slots:
    void parseLsusbLine_data();
    void parseLsusbLine();
    void findReturnsTheFirstMatchingDevice();
    void findWithoutMatchLeavesTheDeviceAlone();
    void lsusbThatCannotStartIsAnEmptyListing();
    void resetTouchesEveryNodeOfTheBus();
    void resetFailures();
    void bootloaderEntryFrameBytes();
    void searchPortTriesAcmBeforeUsb();
    void searchPortAcceptsOnlyDollarColonZero_data();
    void searchPortAcceptsOnlyDollarColonZero();
    void chattyPortIsBounded();

private:
    Sandbox &m_sandbox;
};

void FirmwareUsbTest::parseLsusbLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("parsed");
    QTest::addColumn<QString>("bus");
    QTest::addColumn<QString>("device");
    QTest::addColumn<int>("vid");
    QTest::addColumn<int>("pid");

    // Bus and device stay strings, so leading zeros survive ("003", "007"), while the ids are read
    // as hex numbers (0x0483, 0x5740).
    QTest::newRow("serial port, zeros kept")
            << "Bus 003 Device 007: ID 0483:5740 STMicroelectronics Virtual COM Port" << true << "003" << "007"
            << 0x0483 << 0x5740;
    // The parse must find its fields amid surrounding text, tabs and runs of blanks.
    QTest::newRow("text around, tabs and runs of blanks")
            << "  >> Bus\t 001   Device\t\t012:  \tID 28e9:a7f1 bootloader <<" << true << "001" << "012" << 0x28e9
            << 0xa7f1;
    QTest::newRow("upper-case hex") << "Bus 002 Device 003: ID 28E9:A7FA" << true << "002" << "003" << 0x28e9
                                    << 0xa7fa;
    QTest::newRow("mixed-case hex") << "Bus 002 Device 003: ID 28e9:A7fA" << true << "002" << "003" << 0x28e9
                                    << 0xa7fa;
    // Each of these four rows must fail to parse and leave the device as it was.
    QTest::newRow("no blank before ID") << "Bus 001 Device 002:ID 0483:5740" << false << "" << "" << 0 << 0;
    QTest::newRow("three-digit id") << "Bus 001 Device 002: ID 483:5740" << false << "" << "" << 0 << 0;
    QTest::newRow("not hex") << "Bus 001 Device 002: ID 04g3:5740" << false << "" << "" << 0 << 0;
    QTest::newRow("empty") << "" << false << "" << "" << 0 << 0;
}

void FirmwareUsbTest::parseLsusbLine()
{
    QFETCH(QString, line);
    QFETCH(bool, parsed);
    FirmwareUpdate update(QString{});
    // These sentinel values show that a failed parse writes nothing into the device.
    UsbDevice device{"keep", "this", 1, 2};
    QCOMPARE(update.parseLsusbLine(line.toStdString(), device), parsed);
    if (!parsed) {
        QCOMPARE(device.bus, std::string("keep"));
        QCOMPARE(device.vid, 1);
        return;
    }
    QTEST(QString::fromStdString(device.bus), "bus");
    QTEST(QString::fromStdString(device.device), "device");
    QTEST(device.vid, "vid");
    QTEST(device.pid, "pid");
}

void FirmwareUsbTest::findReturnsTheFirstMatchingDevice()
{
    // The root hub line does not match; both later lines match, and the first, bus 002 device 009,
    // must win. lsusb must run only once.
    m_sandbox.setToolOutput("lsusb", "Bus 001 Device 001: ID 1d6b:0002 Linux Foundation 2.0 root hub\n"
                                     "Bus 002 Device 009: ID 0483:5740 first\n"
                                     "Bus 004 Device 003: ID 0483:5740 second");
    FirmwareUpdate update(QString{});
    UsbDevice device;
    QVERIFY(update.find(0x0483, 0x5740, device));
    QCOMPARE(device.bus, std::string("002"));
    QCOMPARE(device.device, std::string("009"));
    QCOMPARE(m_sandbox.calls("lsusb").size(), 1);
    // Clears the listing again, because the sandbox outlives this test.
    m_sandbox.setToolOutput("lsusb", "");
}

void FirmwareUsbTest::findWithoutMatchLeavesTheDeviceAlone()
{
    // The near misses differ only in pid (5741) or in vid (1483), so neither matches 0483:5740.
    m_sandbox.setToolOutput("lsusb", "Bus 001 Device 004: ID 0483:5741 nearly\nBus 001 Device 005: ID 1483:5740\n");
    FirmwareUpdate update(QString{});
    // Preset values that a failed lookup must leave untouched.
    UsbDevice device{"005", "002", 7, 8};
    QVERIFY(!update.find(0x0483, 0x5740, device));
    QCOMPARE(device.bus, std::string("005"));
    QCOMPARE(device.pid, 8);
    m_sandbox.setToolOutput("lsusb", "");
}

// popen cannot make its pipe: execCmd throws "popen() failed!", but the
// lookup must carry on with an empty listing rather than throw.
void FirmwareUsbTest::lsusbThatCannotStartIsAnEmptyListing()
{
    m_sandbox.setToolOutput("lsusb", "Bus 002 Device 009: ID 0483:5740\n");
    m_sandbox.clearCalls();
    FirmwareUpdate update(QString{});
    MessageCapture log;
    QByteArray thrown;
    // found starts as true, so the check below fails if find never ran.
    bool found = true;
    // Both calls run inside the closure: execCmd's throw is caught here so that find still runs
    // without pipes.
    QVERIFY(runWithoutPipes([&] {
        try {
            update.execCmd("lsusb");
        } catch (const std::runtime_error &error) {
            thrown = error.what();
        }
        UsbDevice device;
        found = update.find(0x0483, 0x5740, device);
    }));

    QCOMPARE(thrown, QByteArray("popen() failed!"));
    QVERIFY(!found);
    QCOMPARE(log.matching("warning: lsusb could not be started").size(), 1);
    // No lsusb call is recorded, since the tool never started.
    QVERIFY(m_sandbox.calls("lsusb").isEmpty());
    m_sandbox.setToolOutput("lsusb", "");
}

void FirmwareUsbTest::resetTouchesEveryNodeOfTheBus()
{
    const QString bus = m_sandbox.path("/dev/bus/usb/007/");
    // Three plain files stand for the bus's nodes; the target device 005 is one of them.
    for (const char *node : {"001", "002", "005"})
        m_sandbox.writeFile(QStringLiteral("/dev/bus/usb/007/") + node, QByteArray());

    FirmwareUpdate update(QString{});
    // The order of this listing is the order in which resetusb is expected to log the nodes below.
    const std::vector<std::string> listing = update.listUsbDevices(bus.toUtf8().constData());
    QCOMPARE(listing.size(), size_t(3));

    MessageCapture log;
    // resetusb returns 0 even though every node fails its ioctl.
    QCOMPARE(update.resetusb(UsbDevice{"007", "005", 0x0483, 0x5740}), 0);
    const QStringList resets = log.matching(QStringLiteral("debug: resetusb "));
    QCOMPARE(resets.size(), 3);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(resets.at(i), QStringLiteral("debug: resetusb ") + bus + QString::fromStdString(listing.at(i)));
    // Plain files take no usbfs request: each node fails alone and is passed over.
    QCOMPARE(log.matching(QStringLiteral("critical: Error in ioctl")).size(), 3);
    QCOMPARE(log.matching(QStringLiteral("debug: Files in ") + bus).size(), 1);
}

void FirmwareUsbTest::resetFailures()
{
    FirmwareUpdate update(QString{});
    MessageCapture log;

    // An empty bus or an empty device returns 1 before any node is touched, so no "resetusb" line
    // appears.
    QCOMPARE(update.resetusb(UsbDevice{}), 1);
    QCOMPARE(update.resetusb(UsbDevice{"001", "", 0, 0}), 1);
    QCOMPARE(log.matching("critical: dev.bus.empty or dev.device.empty").size(), 2);
    QVERIFY(log.matching("resetusb").isEmpty());

    log.clear();
    // A bus directory that does not exist is logged as an opendir failure, yet the result is still
    // 0.
    QCOMPARE(update.resetusb(UsbDevice{"099", "001", 0, 0}), 0);
    QCOMPARE(log.matching("critical: opendir failed: " + m_sandbox.path("/dev/bus/usb/099/")).size(), 1);

    // A node that cannot be opened for writing: a folder.
    QDir().mkpath(m_sandbox.path("/dev/bus/usb/008/003"));
    log.clear();
    // A folder where a node should be cannot be opened for writing. The bus-wide reset logs this
    // and still returns 0, while the reset of that single path returns 1.
    QCOMPARE(update.resetusb(UsbDevice{"008", "003", 0, 0}), 0);
    QCOMPARE(log.matching("critical: Error opening output file").size(), 1);
    QCOMPARE(update.resetusb(m_sandbox.path("/dev/bus/usb/008/003").toStdString()), 1);
}

void FirmwareUsbTest::bootloaderEntryFrameBytes()
{
    // The expected frame is 26 bytes: 17 bytes of one value, one byte of another, then 8 more
    // bytes.
    QCOMPARE(FirmwareUpdate::bootloaderEntryFrame().toHex(),
             QByteArray("5555555555555555555555555555555555" "56" "676f746f626f6f74"));
}

// A silent ttyACM9 is tried, and only then ttyUSB0, which answers; ttyUSB1
// would answer too but is never reached.
void FirmwareUsbTest::searchPortTriesAcmBeforeUsb()
{
    SimMcu board(m_sandbox);
    // ttyACM9 stays silent, while both USB ports reply; the order of attachment is not what
    // decides the search order.
    QVERIFY(board.attachSerialPort("ttyACM9", "silent"));
    QVERIFY(board.attachSerialPort("ttyUSB0", "ok"));
    QVERIFY(board.attachSerialPort("ttyUSB1", "ok"));

    FirmwareUpdate update(QString{});
    QSerialPort port;
    MessageCapture log;
    // On success searchPort leaves the port open on the port that answered, at 115200 baud.
    QVERIFY(update.searchPort(port));
    QVERIFY(port.isOpen());
    QCOMPARE(port.portName(), m_sandbox.path("/dev/ttyUSB0"));
    QCOMPARE(port.baudRate(), 115200);
    port.close();

    const QString frame = QString::fromLatin1(FirmwareUpdate::bootloaderEntryFrame().toHex());
    // Frames are recorded as "name<TAB>frame hex". Only two are recorded, so the search stops at
    // the first port that answers, and ttyUSB1 gets nothing.
    QCOMPARE(board.serialFrames(), QStringList({"ttyACM9\t" + frame, "ttyUSB0\t" + frame}));
    QCOMPARE(log.matching("----------------searchPort").size(), 1);
    QCOMPARE(log.matching("debug: portInit true").size(), 1);
    // There are two proxy lines, as many as the frames sent.
    QCOMPARE(log.matching("UartProxy ---->").size(), 2);
}

void FirmwareUsbTest::searchPortAcceptsOnlyDollarColonZero_data()
{
    // reply is the mode of the simulated port. "ok" puts "$:0" among other bytes, "wrong" sends
    // '$', ':' and '0' apart, and "silent" sends nothing.
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("$:0 amid other bytes") << "ok" << true;
    QTest::newRow("$, : and 0 apart") << "wrong" << false;
    QTest::newRow("silent") << "silent" << false;
}

void FirmwareUsbTest::searchPortAcceptsOnlyDollarColonZero()
{
    QFETCH(QString, reply);
    QFETCH(bool, accepted);
    SimMcu board(m_sandbox);
    QVERIFY(board.attachSerialPort("ttyACM0", reply));

    FirmwareUpdate update(QString{});
    QSerialPort port;
    MessageCapture log;
    QCOMPARE(update.searchPort(port), accepted);
    // Exactly one frame is sent whatever the outcome, so a rejected reply does not make the search
    // retry the port.
    QCOMPARE(board.serialFrames().size(), 1);
    if (!accepted)
        QCOMPARE(log.matching("debug: portInit false").size(), 1);
}

void FirmwareUsbTest::chattyPortIsBounded()
{
    SimMcu board(m_sandbox);
    QVERIFY(board.attachSerialPort("ttyACM0", "chatty"));
    FirmwareUpdate update(QString{});
    QSerialPort port;
    port.setPortName(m_sandbox.path("/dev/ttyACM0"));
    // The port is opened here and portInit is called directly, so only the reply wait is timed.
    QVERIFY(update.serialOPen(&port));

    QElapsedTimer elapsed;
    elapsed.start();
    QVERIFY(!update.portInit(&port));
    // A port that keeps talking is cut off at the limit (under load the
    // peer may fall silent for 200 ms and end the wait earlier); unbounded,
    // the wait would last as long as the peer talks.
    QVERIFY2(elapsed.elapsed() < FirmwareUpdate::ReplyWaitLimitMs + 10000,
             qPrintable(QString::number(elapsed.elapsed())));
}

ZV_SANDBOXED_TEST_MAIN(FirmwareUsbTest, QCoreApplication)
#include "tst_firmwareusb.moc"
