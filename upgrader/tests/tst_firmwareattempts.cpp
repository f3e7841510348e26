// The slow road into the bootloader: neither the bootloader nor the serial
// port is listed, so each of the ten attempts resets the USB bus and pauses
// 5 s (about a minute in all). The "upgrade" command then brings the board
// into its bootloader all the same.

#include "firmwarerun.h"
#include "firmwareupdate.h"
#include "messagecapture.h"
#include "sandbox.h"
#include "simmcu.h"

#include <QtTest>

class FirmwareAttemptsTest : public QObject
{
    Q_OBJECT
public:
    explicit FirmwareAttemptsTest(Sandbox &sandbox) : m_sandbox(sandbox) {}

private slots:
    void tenResetsThenUpgradeCommand();

private:
    Sandbox &m_sandbox;
};

void FirmwareAttemptsTest::tenResetsThenUpgradeCommand()
{
    SimMcu board(m_sandbox, QStringLiteral("app"));
    board.set("serial", "0");
    m_sandbox.writeFile("/media/image.pga", QByteArray(5000, 'p'));
    m_sandbox.clearCalls();

    MessageCapture log;
    FirmwareUpdate update(m_sandbox.path("/media/image.pga"));
    update.setUsbDevice(UsbDevice{"001", "004", 0x0483, 0x5740});
    FirmwareRun run(update);
    update.start();
    QVERIFY(run.waitForEnd(120000));

    QCOMPARE(run.finished, 1);
    QCOMPARE(run.texts, QStringList({"start update", "filesize=5000", "write ok", "restart mcu"}));
    QCOMPARE(board.flash(), QByteArray(5000, 'p'));

    // Each attempt looks for the bootloader, then for the serial port, then
    // resets the bus and pauses 5 s before the next.
    const QList<Sandbox::Call> lsusb = m_sandbox.calls("lsusb");
    QCOMPARE(lsusb.size(), 2 * FirmwareUpdate::Attempts);
    for (int attempt = 1; attempt < FirmwareUpdate::Attempts; ++attempt) {
        const double pause = lsusb.at(2 * attempt).time - lsusb.at(2 * attempt - 1).time;
        QVERIFY2(pause >= 5.0, qPrintable(QString::number(pause)));
    }

    // Ten resets of every node of bus 001, and the one after the download.
    const QString bus = m_sandbox.path("/dev/bus/usb/001/");
    QCOMPARE(log.matching("debug: Files in " + bus).size(), FirmwareUpdate::Attempts + 1);
    QCOMPARE(log.matching("debug: resetusb " + bus).size(), 4 * (FirmwareUpdate::Attempts + 1));
    QVERIFY(log.matching("searchPort").isEmpty());

    const QList<SimMcu::Call> upgrade = board.calls("send");
    QVERIFY(!upgrade.isEmpty());
    QCOMPARE(upgrade.first().device, QStringLiteral("28e9:a7fa"));
    QCOMPARE(upgrade.first().data.left(11), QByteArray("\x04upgrade\r\n\0", 11));
}

ZV_SANDBOXED_TEST_MAIN(FirmwareAttemptsTest, QCoreApplication)
#include "tst_firmwareattempts.moc"
