// Reading the image and sending it to the simulated bootloader in HID
// feature reports, checked on the reports the board received.

#include "firmwareupdate.h"
#include "sandbox.h"
#include "simmcu.h"

#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QtTest>

class FirmwareDataTest : public QObject
{
    Q_OBJECT
public:
    explicit FirmwareDataTest(Sandbox &sandbox) : m_sandbox(sandbox) {}

private slots:
    void init();
    void cleanup();
    void oneChunkReportByteForByte();
    void secondChunkCarriesOffsetLengthAndSequence();
    void largestImageGoesInSequence();
    void tooLargeImageIsRefusedUnsent();
    void emptyImageSendsNothing();
    void acknowledgement_data();
    void acknowledgement();
    void transferErrorsAreReturnedUnchanged_data();
    void transferErrorsAreReturnedUnchanged();
    void readbinReports_data();
    void readbinReports();
    void readbinNeverWritesPastTheBuffer();

private:
    // Seeding with the size gives the same bytes for the same size on every run, so a failing
    // comparison reproduces.
    static QByteArray randomImage(int size)
    {
        QByteArray image(size, Qt::Uninitialized);
        QRandomGenerator generator(size);
        for (char &byte : image)
            byte = static_cast<char>(generator.bounded(256));
        return image;
    }
    static QList<int> values(const QSignalSpy &spy)
    {
        QList<int> result;
        for (const QList<QVariant> &arguments : spy)
            result.append(arguments.at(0).toInt());
        return result;
    }
    // Sends the image to the bootloader; keeps the progress values in m_progress.
    int send(QByteArray image)
    {
        // The path is left empty because only firmware_updata is called, and it takes the data and
        // length directly.
        FirmwareUpdate update(QString{});
        QSignalSpy spy(&update, &FirmwareUpdate::progress);
        const int result = update.firmware_updata(m_boot, reinterpret_cast<unsigned char *>(image.data()),
                                                  static_cast<uint32_t>(image.size()));
        m_progress = values(spy);
        return result;
    }
    // Returns size bytes from offset at as lowercase hex, so multi-byte header fields compare as
    // strings or parse with toInt(nullptr, 16).
    static QByteArray field(const QByteArray &report, int at, int size) { return report.mid(at, size).toHex(); }

    Sandbox &m_sandbox;
    std::unique_ptr<SimMcu> m_board;
    // Bootloader handle opened in init and closed in cleanup; every transfer in these tests goes
    // through it.
    hid_device *m_boot = nullptr;
    QList<int> m_progress;
};

void FirmwareDataTest::init()
{
    // The board starts in boot mode so that hid_open finds the bootloader's vendor and product
    // ids.
    m_board = std::make_unique<SimMcu>(m_sandbox, QStringLiteral("boot"));
    m_boot = hid_open(FirmwareUpdate::BootloaderVendor, FirmwareUpdate::BootloaderProduct, nullptr);
    QVERIFY(m_boot);
    // Forgets the calls made while opening, so the tests count only those of the transfer.
    m_board->clearCalls();
}

void FirmwareDataTest::cleanup()
{
    // The handle is closed before the board it talks to is destroyed.
    hid_close(m_boot);
    m_boot = nullptr;
    m_board.reset();
}

void FirmwareDataTest::oneChunkReportByteForByte()
{
    // 4080 data bytes plus the 16-byte header fill exactly one 4096-byte report.
    const QByteArray image = randomImage(4080);
    QCOMPARE(send(image), 0);
    QCOMPARE(m_progress, QList<int>({0, 100}));

    const QList<SimMcu::Call> sends = m_board->calls("send");
    QCOMPARE(sends.size(), 1);
    const QByteArray report = sends.at(0).data;
    QCOMPARE(sends.at(0).device, QStringLiteral("28e9:a7f1"));
    QCOMPARE(report.size(), 4096);
    // Header layout as these tests read it, all big-endian: bytes 5–7 hold the total image size
    // (000ff0 = 4080), byte 8 is zero, bytes 9–11 hold the chunk's offset, bytes 12–13 its length
    // and bytes 14–15 its sequence number.
    QCOMPARE(report.left(16).toHex(), QByteArray("0300020100" "000ff0" "00" "000000" "0ff0" "0000"));
    QCOMPARE(report.mid(16), image);
    QCOMPARE(m_board->flash(), image);
    // One status read before the transfer, one that carries the acknowledgement.
    QCOMPARE(m_board->calls("get").size(), 2);
}

void FirmwareDataTest::secondChunkCarriesOffsetLengthAndSequence()
{
    const QByteArray image = randomImage(4081);
    QCOMPARE(send(image), 0);
    // One extra byte needs a second report. After the first chunk, 4080 of 4081 bytes gives 99
    // once truncated, and 100 follows after the second.
    QCOMPARE(m_progress, QList<int>({0, 99, 100}));

    const QList<SimMcu::Call> sends = m_board->calls("send");
    QCOMPARE(sends.size(), 2);
    const QByteArray first = sends.at(0).data;
    QCOMPARE(field(first, 5, 3), QByteArray("000ff1"));
    QCOMPARE(field(first, 12, 2), QByteArray("0ff0"));
    QCOMPARE(field(first, 14, 2), QByteArray("0000"));
    const QByteArray second = sends.at(1).data;
    // The second report carries total 000ff1 = 4081, offset 000ff0 = 4080, length 1 and sequence
    // 1. The 4079 bytes after its single data byte are zero.
    QCOMPARE(second.left(16).toHex(), QByteArray("0300020100" "000ff1" "00" "000ff0" "0001" "0001"));
    QCOMPARE(second.at(16), image.at(4080));
    QCOMPARE(second.mid(17), QByteArray(4096 - 17, '\0'));
    QCOMPARE(m_board->flash(), image);
}

void FirmwareDataTest::largestImageGoesInSequence()
{
    // 4194303 = 0x3fffff is the largest size the three-byte total field holds. 1028 full chunks
    // carry 1028 × 4080 = 4194240 bytes, and a 1029th carries the last 63.
    const QByteArray image = randomImage(4194303);
    QCOMPARE(send(image), 0);

    const QList<SimMcu::Call> sends = m_board->calls("send");
    QCOMPARE(sends.size(), 1029);
    for (int i = 0; i < sends.size(); ++i) {
        const QByteArray &report = sends.at(i).data;
        QCOMPARE(field(report, 14, 2).toInt(nullptr, 16), i);
        QCOMPARE(field(report, 9, 3).toInt(nullptr, 16), i * 4080);
    }
    QCOMPARE(field(sends.last().data, 5, 3), QByteArray("3fffff"));
    QCOMPARE(field(sends.last().data, 12, 2).toInt(nullptr, 16), 4194303 - 1028 * 4080);
    QCOMPARE(m_board->flash(), image);
    // Progress has one 0 before the first chunk and one value per chunk, so 1 + 1029 = 1030
    // values, never falling and ending at 100.
    QCOMPARE(m_progress.size(), 1030);
    QCOMPARE(m_progress.last(), 100);
    QVERIFY(std::is_sorted(m_progress.begin(), m_progress.end()));
}

void FirmwareDataTest::tooLargeImageIsRefusedUnsent()
{
    // 4194304 = 0x400000 no longer fits in three bytes. The result 1 comes before any status read
    // or report.
    QCOMPARE(send(QByteArray(4194304, 'x')), 1);
    QCOMPARE(m_progress, QList<int>({0}));
    QVERIFY(m_board->calls("send").isEmpty());
    QVERIFY(m_board->calls("get").isEmpty());
}

void FirmwareDataTest::emptyImageSendsNothing()
{
    // An empty image returns 0 after only the starting progress of 0.
    QCOMPARE(send(QByteArray()), 0);
    QCOMPARE(m_progress, QList<int>({0}));
    QVERIFY(m_board->calls("send").isEmpty());
}

void FirmwareDataTest::acknowledgement_data()
{
    QTest::addColumn<QString>("ackAfter");
    QTest::addColumn<QString>("statusLength");
    QTest::addColumn<int>("result");
    QTest::addColumn<QList<int>>("progress");
    QTest::addColumn<int>("statusReads");

    // statusReads counts one read before the transfer plus each poll for the acknowledgement. An
    // acknowledgement on poll 1000 is still in time.
    QTest::newRow("on the 1000th poll") << "1000" << "16" << 0 << QList<int>{0, 100} << 1 + 1000;
    // When 1000 polls bring no acknowledgement, one more read follows, progress drops back to 0
    // and the result is -2.
    QTest::newRow("never: 1000 polls and one more read")
            << "never" << "16" << -2 << QList<int>{0, 100, 0} << 1 + 1000 + 1;
    // The 1001st read gives the same outcome as never acknowledging, because polling gives up
    // after 1000.
    QTest::newRow("on the 1001st read, too late") << "1001" << "16" << -2 << QList<int>{0, 100, 0} << 1 + 1000 + 1;
    // A count of eight bytes does not reach byte 8: no acknowledgement,
    // whatever the buffer holds there.
    QTest::newRow("reply too short to hold byte 8")
            << "1" << "8" << -2 << QList<int>{0, 100, 0} << 1 + 1000 + 1;
}

void FirmwareDataTest::acknowledgement()
{
    QFETCH(QString, ackAfter);
    QFETCH(QString, statusLength);
    // The board's behaviour is set through string settings read by the simulation.
    m_board->set("ack_after", ackAfter);
    m_board->set("status_len", statusLength);
    QTEST(send(randomImage(100)), "result");
    QTEST(m_progress, "progress");
    QTEST(m_board->calls("get").size(), "statusReads");
}

void FirmwareDataTest::transferErrorsAreReturnedUnchanged_data()
{
    QTest::addColumn<QString>("failing");
    QTest::addColumn<QList<int>>("progress");
    QTest::addColumn<int>("sends");
    // A failing status read returns -1 before any progress is sent and before any report.
    QTest::newRow("status report") << "get_status" << QList<int>{} << 0;
    // A failing data report returns -1 after progress 0 and 100, with the one report attempted.
    QTest::newRow("data report") << "send_data" << QList<int>{0, 100} << 1;
}

void FirmwareDataTest::transferErrorsAreReturnedUnchanged()
{
    QFETCH(QString, failing);
    m_board->set("fail", failing);
    QCOMPARE(send(randomImage(4080)), -1);
    QTEST(m_progress, "progress");
    QTEST(m_board->calls("send").size(), "sends");
}

void FirmwareDataTest::readbinReports_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("result");
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("image") << "image.pga" << 5000 << 5000 << QStringList{"filesize=5000"};
    QTest::newRow("empty") << "empty.mcu" << 0 << 0 << QStringList{"filesize=0"};
    QTest::newRow("missing") << "" << 0 << 0 << QStringList{"No file"};
}

void FirmwareDataTest::readbinReports()
{
    QFETCH(QString, file);
    QFETCH(int, size);
    // The missing row points at a file that is never written. It still returns 0, and the buffer
    // comparison then covers zero bytes.
    const QString path = file.isEmpty() ? m_sandbox.path("/media/none.pga") : m_sandbox.path("/media/" + file);
    const QByteArray image = randomImage(size);
    if (!file.isEmpty())
        m_sandbox.writeFile("/media/" + file, image);

    FirmwareUpdate update(QString{});
    QSignalSpy texts(&update, &FirmwareUpdate::errorMessage);
    // The buffer has the size the download itself reads into.
    std::vector<unsigned char> buffer(FirmwareUpdate::ImageBufferSize);
    QTEST(update.readbin(path, buffer.data()), "result");
    QStringList received;
    for (const QList<QVariant> &arguments : texts)
        received.append(arguments.at(0).toString());
    QTEST(received, "texts");
    // The first size bytes of the buffer must match the file exactly.
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(buffer.data()), size), image);
}

// An image longer than the 20 MiB buffer fills the buffer and no more; its
// full length is returned so that the download refuses it as too large.
void FirmwareDataTest::readbinNeverWritesPastTheBuffer()
{
    const QString path = m_sandbox.path("/media/huge.pga");
    const qint64 size = qint64(FirmwareUpdate::ImageBufferSize) + 4096;
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write(QByteArray(int(size), 'h')) == size);
    }
    // 4096 guard bytes of 0xAA lie past ImageBufferSize; any write beyond the limit changes one of
    // them.
    std::vector<unsigned char> buffer(FirmwareUpdate::ImageBufferSize + 4096, 0xAA);
    FirmwareUpdate update(QString{});
    QCOMPARE(update.readbin(path, buffer.data()), int(size));
    // The last byte inside the limit is written, so the read fills the buffer right up to its end.
    QCOMPARE(buffer[FirmwareUpdate::ImageBufferSize - 1], static_cast<unsigned char>('h'));
    QVERIFY(std::all_of(buffer.begin() + FirmwareUpdate::ImageBufferSize, buffer.end(),
                        [](unsigned char byte) { return byte == 0xAA; }));
}

ZV_SANDBOXED_TEST_MAIN(FirmwareDataTest, QCoreApplication)
#include "tst_firmwaredata.moc"
