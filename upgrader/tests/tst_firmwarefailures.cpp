// Downloads that fail after the bootloader has opened: each still sends
// "reset", closes the bootloader, resets the bus, and ends with errorFinished.
// Each row takes the full 7 s of the download's waits.

#include "firmwarerun.h"
#include "firmwareupdate.h"
#include "messagecapture.h"
#include "sandbox.h"
#include "simmcu.h"

#include <QtTest>

class FirmwareFailuresTest : public QObject
{
    Q_OBJECT
public:
    explicit FirmwareFailuresTest(Sandbox &sandbox) : m_sandbox(sandbox) {}

private slots:
    void failedDownloadStillRestartsTheBoard_data();
    void failedDownloadStillRestartsTheBoard();

private:
    Sandbox &m_sandbox;
};

void FirmwareFailuresTest::failedDownloadStillRestartsTheBoard_data()
{
    // A size of -1 means the image file is removed and never rewritten, so the download finds no
    // file; 0 writes an empty file, and any other size writes that many 'i' bytes.
    QTest::addColumn<int>("imageSize"); // -1: no file
    // An empty failKey leaves the simulated board without an injected fault; otherwise the key and
    // value are passed to board.set before the download starts.
    QTest::addColumn<QString>("failKey");
    QTest::addColumn<QString>("failValue");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QList<int>>("progress");

    QTest::newRow("image file cannot be opened")
            << -1 << "" << "" << QStringList{"start update", "No file", "file read error", "restart mcu"}
            << QList<int>{};
    QTest::newRow("empty image file")
            << 0 << "" << "" << QStringList{"start update", "filesize=0", "file read error", "restart mcu"}
            << QList<int>{};
    // 4194304 is 4 << 20; this row reports progress 0 before "write err", while the unopenable and
    // empty files fail before any progress.
    QTest::newRow("image one byte too large")
            << 4194304 << "" << "" << QStringList{"start update", "filesize=4194304", "write err", "restart mcu"}
            << QList<int>{0};
    QTest::newRow("status report fails")
            << 100 << "fail" << "get_status"
            << QStringList{"start update", "filesize=100", "write err", "restart mcu"} << QList<int>{};
    QTest::newRow("data report fails")
            << 100 << "fail" << "send_data" << QStringList{"start update", "filesize=100", "write err", "restart mcu"}
            << QList<int>{0, 100};
    // Progress climbs to 100 and then falls back to 0 before the chunk's missing acknowledgement
    // ends the download with "write err".
    QTest::newRow("chunk never acknowledged")
            << 100 << "ack_after" << "never"
            << QStringList{"start update", "filesize=100", "write err", "restart mcu"} << QList<int>{0, 100, 0};
}

void FirmwareFailuresTest::failedDownloadStillRestartsTheBoard()
{
    QFETCH(int, imageSize);
    QFETCH(QString, failKey);
    QFETCH(QString, failValue);

    // The board starts in "boot" mode, so the download meets the bootloader at once.
    SimMcu board(m_sandbox, QStringLiteral("boot"));
    if (!failKey.isEmpty())
        board.set(failKey, failValue);
    const QString image = m_sandbox.path("/media/image.mcu");
    // Clears any image from an earlier row; the sandbox is shared, so without this the -1 row
    // would still find a file.
    QFile::remove(image);
    if (imageSize >= 0)
        m_sandbox.writeFile("/media/image.mcu", QByteArray(imageSize, 'i'));

    MessageCapture log;
    FirmwareUpdate update(image);
    FirmwareRun run(update);
    update.start();
    // The 60 s ceiling is far above the download's own waits, so a timeout here means the run
    // never ended.
    QVERIFY(run.waitForEnd(60000));

    QTEST(run.texts, "texts");
    QTEST(run.progress, "progress");
    QCOMPARE(run.errorFinished, 1);
    QCOMPARE(run.finished, 0);

    QByteArray reset(64, '\0');
    // replace writes 8 bytes, 0x04 followed by the 7 bytes of "reset\r\n", over the first 8 of the
    // 64 zero bytes, and the report stays 64 bytes long.
    reset.replace(0, 8, "\x04reset\r\n");
    const QList<SimMcu::Call> sends = board.calls("send");
    QVERIFY(!sends.isEmpty());
    QCOMPARE(sends.last().data, reset);
    // With the reset as the last send and close as the last call of any kind, nothing reaches the
    // board after the bootloader is closed.
    QCOMPARE(board.calls().last().op, QStringLiteral("close"));
    // No serial device was ever found: the bus reset is refused, and the
    // download ends all the same.
    QCOMPARE(log.matching("critical: dev.bus.empty or dev.device.empty").size(), 1);
}

ZV_SANDBOXED_TEST_MAIN(FirmwareFailuresTest, QCoreApplication)
#include "tst_firmwarefailures.moc"
