// Whole microcontroller downloads against the simulated board: the road
// through the serial "gotoboot" handshake, the "upgrade" command after
// attempts that find no answering port, and a bootloader that cannot be opened.

#include "firmwarerun.h"
#include "firmwareupdate.h"
#include "messagecapture.h"
#include "sandbox.h"
#include "simmcu.h"
#include "waitceiling.h"

#include <QtTest>

// The pause of the download after a reset of the bus or the handshake.
constexpr double PauseSec = 5.0;

class FirmwareTaskTest : public QObject
{
    Q_OBJECT
public:
    explicit FirmwareTaskTest(Sandbox &sandbox) : m_sandbox(sandbox) {}

private slots:
    void init();
    void successThroughGotoboot();
    void silentSerialPortThenUpgradeCommand();
    void bootloaderThatCannotBeOpened();

private:
    QString writeImage(int size)
    {
        QByteArray image(size, Qt::Uninitialized);
        for (int i = 0; i < size; ++i)
            image[i] = static_cast<char>(i * 7 + 3);
        m_image = image;
        m_sandbox.writeFile("/media/mcu.pga", image);
        return m_sandbox.path("/media/mcu.pga");
    }
    static QByteArray command(const char *text)
    {
        QByteArray report(64, '\0');
        report[0] = 0x04;
        report.replace(1, int(qstrlen(text)), text);
        return report;
    }
    static QList<SimMcu::Call> commands(const SimMcu &board)
    {
        QList<SimMcu::Call> result;
        for (const SimMcu::Call &call : board.calls("send")) {
            if (call.data.startsWith('\x04'))
                result.append(call);
        }
        return result;
    }

    Sandbox &m_sandbox;
    QByteArray m_image;
};

void FirmwareTaskTest::init()
{
    m_sandbox.clearCalls();
}

// The board answers "gotoboot" on ttyACM0 and comes back as the bootloader
// after the 5 s pause; the image goes over and the board is restarted.
void FirmwareTaskTest::successThroughGotoboot()
{
    SimMcu board(m_sandbox, QStringLiteral("app"));
    QVERIFY(board.attachSerialPort("ttyACM0"));
    MessageCapture log;
    FirmwareUpdate update(writeImage(10000));
    update.setUsbDevice(UsbDevice{"001", "004", 0x0483, 0x5740});
    FirmwareRun run(update);
    update.start();
    QVERIFY(run.waitForEnd(60000));

    QCOMPARE(run.texts, QStringList({"start update", "filesize=10000", "write ok", "restart mcu"}));
    QCOMPARE(run.progress, QList<int>({0, 40, 81, 100}));
    QCOMPARE(run.finished, 1);
    QCOMPARE(run.errorFinished, 0);
    QCOMPARE(board.flash(), m_image);
    QCOMPARE(board.serialFrames().size(), 1);

    // Listed: nothing of the bootloader, then the serial port; after the
    // handshake and a 5 s pause, the bootloader.
    const QList<Sandbox::Call> lsusb = m_sandbox.calls("lsusb");
    QCOMPARE(lsusb.size(), 3);
    const double pause = lsusb.at(2).time - lsusb.at(1).time;
    QVERIFY2(pause >= PauseSec, qPrintable(QString::number(pause)));

    // The application interface went with the handshake: no "upgrade" is sent;
    // the bootloader gets "reset" and is closed; then the bus is reset once.
    QCOMPARE(commands(board).size(), 1);
    QCOMPARE(commands(board).at(0).device, QStringLiteral("28e9:a7f1"));
    QCOMPARE(commands(board).at(0).data, command("reset\r\n"));
    QCOMPARE(board.calls().last().op, QStringLiteral("close"));
    QCOMPARE(board.value("mode"), QStringLiteral("app"));
    QCOMPARE(log.matching("debug: Files in " + m_sandbox.path("/dev/bus/usb/001/")).size(), 1);
    QCOMPARE(log.messages().count("debug: ---------"), 1);
}

// The serial port is listed but nothing answers: each of the ten attempts
// ends at once, without a pause. The application interface then takes
// "upgrade" and turns into the bootloader.
void FirmwareTaskTest::silentSerialPortThenUpgradeCommand()
{
    SimMcu board(m_sandbox, QStringLiteral("app"));
    MessageCapture log;
    FirmwareUpdate update(writeImage(4080));
    FirmwareRun run(update);
    update.start();
    QVERIFY(run.waitForEnd(WaitCeilingMs));

    // Each attempt lists the devices twice. Between two attempts there is
    // only the search for a port that is not there; a pause would make the
    // gap at least as long as the pause itself.
    const QList<Sandbox::Call> lsusb = m_sandbox.calls("lsusb");
    QCOMPARE(lsusb.size(), 2 * FirmwareUpdate::Attempts);
    for (int attempt = 1; attempt < FirmwareUpdate::Attempts; ++attempt) {
        const double gap = lsusb.at(2 * attempt).time - lsusb.at(2 * attempt - 1).time;
        QVERIFY2(gap < PauseSec, qPrintable(QStringLiteral("%1 s before attempt %2").arg(gap).arg(attempt + 1)));
    }
    QCOMPARE(log.matching("debug: portInit false").size(), FirmwareUpdate::Attempts);

    const QList<SimMcu::Call> sent = commands(board);
    QCOMPARE(sent.size(), 2);
    QCOMPARE(sent.at(0).device, QStringLiteral("28e9:a7fa"));
    QCOMPARE(sent.at(0).data, command("upgrade\r\n"));
    QCOMPARE(sent.at(1).data, command("reset\r\n"));
    // The second "upgrade" finds the interface gone.
    const QList<SimMcu::Call> opens = board.calls("open");
    QCOMPARE(opens.size(), 3);
    QCOMPARE(opens.at(1).device, QStringLiteral("28e9:a7fa"));
    QCOMPARE(opens.at(1).result, -1);

    QCOMPARE(run.texts, QStringList({"start update", "filesize=4080", "write ok", "restart mcu"}));
    QCOMPARE(run.finished, 1);
    QCOMPARE(board.flash(), m_image);
    // The serial device was never looked up: there is no bus to reset.
    QCOMPARE(log.matching("critical: dev.bus.empty or dev.device.empty").size(), 1);
}

void FirmwareTaskTest::bootloaderThatCannotBeOpened()
{
    SimMcu board(m_sandbox, QStringLiteral("boot"));
    board.set("fail", "open_boot");
    MessageCapture log;
    FirmwareUpdate update(writeImage(100));
    update.setUsbDevice(UsbDevice{"001", "004", 0x0483, 0x5740});
    FirmwareRun run(update);
    update.start();
    QVERIFY(run.waitForEnd(30000));

    QCOMPARE(run.texts, QStringList({"start update", "unable to open device"}));
    QCOMPARE(run.errorFinished, 1);
    QCOMPARE(run.finished, 0);
    QCOMPARE(m_sandbox.calls("lsusb").size(), 1);
    QVERIFY(board.calls("send").isEmpty());
    QCOMPARE(board.calls("exit").size(), 1);
    QVERIFY(log.matching("resetusb").isEmpty());
    QCOMPARE(log.messages().count("debug: ---------"), 0);
}

ZV_SANDBOXED_TEST_MAIN(FirmwareTaskTest, QCoreApplication)
#include "tst_firmwaretask.moc"
