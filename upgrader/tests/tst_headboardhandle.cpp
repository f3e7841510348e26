#include "brotherfirmwarehandle.h"
#include "headboardsim.h"
#include "headboardtestaccess.h"
#include "sandbox.h"
#include "waitceiling.h"

#include <QFile>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

using Reply = HeadBoardSim::Reply;
Q_DECLARE_METATYPE(HeadBoardScript)

namespace {

const QHostAddress BoardAddress(QStringLiteral("127.0.0.101"));
// A wait meant to run out, on a board that stays silent.
constexpr int RunOutMs = 1000;
// What the simulated board's default version reply reads as.
const QString DefaultReport =
        QStringLiteral("cpu:1  old firmware time:20 26 12 17 09 version:01 02 00 07 56 31 2E 32 2E 37");

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

HeadBoardSim::Script scripted(Reply version, Reply data, Reply completion, bool joined = false)
{
    HeadBoardSim::Script script;
    script.version = version;
    script.data = data;
    script.completion = completion;
    script.joinDataAndCompletion = joined;
    return script;
}

// A board that reads the image through a small receive window and does not
// keep it: the controller's writes then wait on the board's reading.
HeadBoardSim::Script windowed(HeadBoardSim::Script script)
{
    script.receiveBuffer = 256 << 10;
    script.keepPayload = false;
    return script;
}

struct Outcome
{
    bool ok = false;
    QList<int> progress;
    QStringList messages;
};

Outcome runDownload(BrotherFirmwareHandle &handle)
{
    Outcome outcome;
    handle.start(
            outcome.ok, [&](int percent) { outcome.progress << percent; },
            [&](QString text) { outcome.messages << text; });
    return outcome;
}

} // namespace

class HeadBoardHandleTest : public QObject
{
    Q_OBJECT
public:
    explicit HeadBoardHandleTest(Sandbox &sandbox) : m_sandbox(sandbox) {}

private slots:
    void frameLayout_data();
    void frameLayout();
    void checkOk_data();
    void checkOk();
    void replyMayPass_data();
    void replyMayPass();
    void versionReport_data();
    void versionReport();
    void download_data();
    void download();
    void successSendsVersionFrameThenImage();
    void missingImageSendsEmptyFrame();
    void frameWrittenWhole_data();
    void frameWrittenWhole();
    void refusalEndsTheWrite_data();
    void refusalEndsTheWrite();
    void writeCutShort_data();
    void writeCutShort();
    void slowReaderGetsTheWholeWait();
    void connectionWaitIsBounded();

private:
    QString writeImage(const QByteArray &content) const
    {
        const QString file = m_sandbox.path("/media/usb/board.upd");
        m_sandbox.writeFile("/media/usb/board.upd", content);
        return file;
    }
    // A handle for an image too large for the socket buffers between the
    // controller and a board with a board's receive window; the waits are
    // ceilings but for the data reply's.
    std::unique_ptr<BrotherFirmwareHandle> largeImageHandle(const HeadBoardSim &board, int mebibytes,
                                                            int dataReply) const
    {
        auto handle = std::make_unique<BrotherFirmwareHandle>(writeImage(QByteArray(mebibytes << 20, '\x11')));
        handle->setIp(board.address().toString(), board.port());
        HeadBoardTestAccess::setTimeouts(*handle, WaitCeilingMs, WaitCeilingMs, dataReply, WaitCeilingMs);
        return handle;
    }
    // A handle whose wait for each reply the scripted board never sends runs
    // out quickly, while the others are ceilings.
    static std::unique_ptr<BrotherFirmwareHandle> quickHandle(const QString &file, const HeadBoardSim &board)
    {
        const HeadBoardSim::Script script = board.script();
        const auto wait = [](bool answered) { return answered ? WaitCeilingMs : RunOutMs; };
        auto handle = std::make_unique<BrotherFirmwareHandle>(file);
        handle->setIp(board.address().toString(), board.port());
        HeadBoardTestAccess::setTimeouts(*handle, WaitCeilingMs, wait(script.version != Reply::Silent),
                                         wait(script.data != Reply::Silent),
                                         wait(script.completion != Reply::Silent && !script.joinDataAndCompletion));
        return handle;
    }

    Sandbox &m_sandbox;
};

void HeadBoardHandleTest::frameLayout_data()
{
    QTest::addColumn<int>("subCommand");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("read version") << 0x00 << QByteArray() << hex("404090000000000400000000");
    QTest::newRow("firmware data") << 0x02 << QByteArray("ABC") << hex("40409002000000070000000341 4243");
    // Multi-byte lengths are big-endian: 70000 = 0x00011170.
    QByteArray large(70000, '\x5a');
    QTest::newRow("large payload") << 0x02 << large << hex("404090020001117400011170") + large;
}

void HeadBoardHandleTest::frameLayout()
{
    QFETCH(int, subCommand);
    QFETCH(QByteArray, payload);
    QFETCH(QByteArray, expected);
    HeadBoardFrame frame;
    frame.subCommand = quint8(subCommand);
    frame.payload = payload;
    QCOMPARE(frame.toBytes(), expected);
}

void HeadBoardHandleTest::checkOk_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("subCommand");
    QTest::addColumn<bool>("ok");

    QTest::newRow("6 bytes") << hex("404090020000") << 0x02 << true;
    QTest::newRow("8 bytes, length not read") << hex("40409002ffffffff") << 0x02 << true;
    QTest::newRow("12 bytes accepted") << hex("404090030000000400000000") << 0x03 << true;
    QTest::newRow("bytes after 9 not read") << hex("4040900300000004 0000ffff") << 0x03 << true;
    QTest::newRow("5 bytes") << hex("4040900200") << 0x02 << false;
    QTest::newRow("empty") << QByteArray() << 0x02 << false;
    QTest::newRow("byte 8 set, 9 bytes") << hex("404090020000000401") << 0x02 << false;
    QTest::newRow("byte 9 set") << hex("404090020000000400010000") << 0x02 << false;
    QTest::newRow("byte 8 set") << hex("404090020000000401000000") << 0x02 << false;
    QTest::newRow("first marker") << hex("414090020000000400000000") << 0x02 << false;
    QTest::newRow("second marker") << hex("404190020000000400000000") << 0x02 << false;
    QTest::newRow("wrong command") << hex("404091020000000400000000") << 0x02 << false;
    QTest::newRow("wrong sub-command") << hex("404090020000000400000000") << 0x03 << false;
}

void HeadBoardHandleTest::checkOk()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, subCommand);
    QFETCH(bool, ok);
    BrotherFirmwareHandle handle(QString{});
    QCOMPARE(handle.checkOk(reply, 0x90, quint8(subCommand)), ok);
}

void HeadBoardHandleTest::replyMayPass_data()
{
    QTest::addColumn<QByteArray>("begin");
    QTest::addColumn<bool>("mayPass");

    QTest::newRow("nothing yet") << QByteArray() << true;
    QTest::newRow("one marker") << hex("40") << true;
    QTest::newRow("command bytes") << hex("40409002") << true;
    QTest::newRow("length, any value") << hex("40409002ffffffff") << true;
    QTest::newRow("byte 8 clear") << hex("404090020000000600") << true;
    QTest::newRow("accepted") << hex("40409002000000060000") << true;
    QTest::newRow("bytes after 9 not read") << hex("40409002000000060000ffff") << true;
    QTest::newRow("first marker") << hex("41") << false;
    QTest::newRow("second marker") << hex("4041") << false;
    QTest::newRow("wrong command") << hex("404091") << false;
    QTest::newRow("wrong sub-command") << hex("40409003") << false;
    QTest::newRow("byte 8 set") << hex("404090020000000601") << false;
    QTest::newRow("byte 9 set") << hex("40409002000000060001") << false;
    QTest::newRow("garbage") << HeadBoardSim::garbage() << false;
}

// Judges the first bytes of a data reply while its frame is still being written.
void HeadBoardHandleTest::replyMayPass()
{
    QFETCH(QByteArray, begin);
    QFETCH(bool, mayPass);
    QCOMPARE(BrotherFirmwareHandle::replyMayPass(begin, 0x90, 0x02), mayPass);
}

void HeadBoardHandleTest::versionReport_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("report");

    QTest::newRow("8 bytes") << hex("4040900000000000") << "cpu:0  old firmware time:00 00 00 00 00 version:";
    QTest::newRow("12 bytes") << hex("404090000000000407aabbcc")
                              << "cpu:7  old firmware time:AA BB CC 00 00 version:";
    QTest::newRow("14 bytes") << hex("404090000000000407aabbccddee")
                              << "cpu:7  old firmware time:AA BB CC DD EE version:";
    QTest::newRow("16 bytes") << hex("404090000000000407aabbccddee0102")
                              << "cpu:7  old firmware time:AA BB CC DD EE version:01 02";
    QTest::newRow("30 bytes") << hex("40409000000000160520261217090102000799999999999956312e322e37")
                              << "cpu:5  old firmware time:20 26 12 17 09 version:01 02 00 07 56 31 2E 32 2E 37";
    QTest::newRow("cpu above 127") << HeadBoardSim::versionReply(200)
                                   << "cpu:200  old firmware time:20 26 12 17 09 version:01 02 00 07 56 31 2E 32 2E 37";
}

// Decoded from real replies on a socket, as the board sends them.
void HeadBoardHandleTest::versionReport()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, report);
    HeadBoardSim::Script script;
    script.versionBytes = reply;
    HeadBoardSim board(script);
    QVERIFY(board.listen(BoardAddress, 0));

    QTcpSocket socket;
    socket.connectToHost(board.address(), board.port());
    QVERIFY(socket.waitForConnected(WaitCeilingMs));
    BrotherFirmwareHandle handle(QString{});
    QStringList messages;
    QVERIFY(handle.readVersion(&socket, [&](QString text) { messages << text; }));
    QCOMPARE(messages, QStringList{report});
}

void HeadBoardHandleTest::download_data()
{
    QTest::addColumn<HeadBoardSim::Script>("script");
    QTest::addColumn<QList<int>>("progress");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<bool>("ok");

    const QString rejected = QStringLiteral("upgrade failed! error message:");
    const QString noCompletion = QStringLiteral("upgrade failed ! wait 0x9003 time out !");
    const QList<int> none;
    const QList<int> sent{5};
    const QList<int> accepted{5, 20};

    // Nothing listens: connecting is refused at once.
    QTest::newRow("unreachable") << scripted(Reply::Answer, Reply::Answer, Reply::Answer) << none
                                 << QStringList{"connet to board failed ! ip:127.0.0.101 port:%1"} << false;
    QTest::newRow("success") << scripted(Reply::Answer, Reply::Answer, Reply::Answer) << accepted
                             << QStringList{DefaultReport, "upgread ok !"} << true;
    QTest::newRow("no version reply")
            << scripted(Reply::Silent, Reply::Answer, Reply::Answer) << none
            << QStringList{"cpu:0  old firmware time:00 00 00 00 00 version:"} << false;
    QTest::newRow("no data reply") << scripted(Reply::Answer, Reply::Silent, Reply::Answer) << sent
                                   << QStringList{DefaultReport, rejected} << false;
    QTest::newRow("image rejected") << scripted(Reply::Answer, Reply::Reject, Reply::Answer) << sent
                                    << QStringList{DefaultReport, rejected + "40 40 90 02 00 00 00 04 01 00 00 00"}
                                    << false;
    QTest::newRow("garbage data reply")
            << scripted(Reply::Answer, Reply::Garbage, Reply::Answer) << sent
            << QStringList{DefaultReport, rejected + "13 37 67 61 72 62 61 67 65 0D 0A"} << false;
    QTest::newRow("no completion") << scripted(Reply::Answer, Reply::Answer, Reply::Silent) << accepted
                                   << QStringList{DefaultReport, noCompletion} << false;
    QTest::newRow("completion rejected")
            << scripted(Reply::Answer, Reply::Answer, Reply::Reject) << accepted
            << QStringList{DefaultReport, rejected + "40 40 90 03 00 00 00 04 01 00 00 00"} << false;
    // The reply is whatever the first burst delivers: no reassembly.
    QTest::newRow("completion split") << scripted(Reply::Answer, Reply::Answer, Reply::Split) << accepted
                                      << QStringList{DefaultReport, rejected + "40 40 90 03"} << false;
    QTest::newRow("data reply split") << scripted(Reply::Answer, Reply::Split, Reply::Answer) << sent
                                      << QStringList{DefaultReport, rejected + "40 40 90 02"} << false;
    QTest::newRow("data reply and completion together")
            << scripted(Reply::Answer, Reply::Answer, Reply::Answer, true) << accepted
            << QStringList{DefaultReport, noCompletion} << false;
}

void HeadBoardHandleTest::download()
{
    QFETCH(HeadBoardSim::Script, script);
    QFETCH(QList<int>, progress);
    QFETCH(QStringList, messages);
    QFETCH(bool, ok);

    auto board = std::make_unique<HeadBoardSim>(script);
    QVERIFY(board->listen(BoardAddress, 0));
    auto handle = quickHandle(writeImage("image bytes"), *board);
    if (QTest::currentDataTag() == QLatin1String("unreachable")) {
        const QString port = QString::number(board->port());
        messages = QStringList{messages.first().arg(port)};
        board.reset();
        QTest::ignoreMessage(QtDebugMsg, qPrintable("_socket->waitForConnected failed ! \"127.0.0.101\" " + port
                                                     + " QAbstractSocket::ConnectionRefusedError"));
    }
    QSignalSpy finished(handle.get(), &BrotherFirmwareHandle::finished);

    QList<int> seenProgress;
    QStringList seenMessages;
    bool result = !ok;
    const QString last = handle->start(
            result, [&](int percent) { seenProgress << percent; }, [&](QString text) { seenMessages << text; });

    QCOMPARE(result, ok);
    QCOMPARE(seenProgress, progress);
    QCOMPARE(seenMessages, messages);
    QCOMPARE(finished.count(), ok ? 1 : 0);
    // The version report is not the download's own status text.
    QCOMPARE(last, messages.last().startsWith("cpu:") ? QString() : messages.last());
}

void HeadBoardHandleTest::successSendsVersionFrameThenImage()
{
    QByteArray image(300000, Qt::Uninitialized);
    for (int i = 0; i < image.size(); ++i)
        image[i] = char(i * 7 + i / 251);
    HeadBoardSim board;
    QVERIFY(board.listen(BoardAddress, 0));
    auto handle = quickHandle(writeImage(image), board);

    const QByteArray versionHex = HeadBoardSim::versionReply(1).toHex(' ').toUpper();
    QTest::ignoreMessage(QtDebugMsg, "readVersion read version: true \"" + versionHex + '"');
    QTest::ignoreMessage(QtDebugMsg, "sendFirmwareData 300000");
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral(R"(^sendFirmwareData recv "@@\\x90\\x02)")));
    bool ok = false;
    handle->start(ok, [](int) {}, [](QString) {});
    QVERIFY(ok);
    const QList<HeadBoardSim::Frame> frames = board.frames();
    QCOMPARE(frames.size(), 2);
    QCOMPARE(frames.at(0).header, hex("404090000000000400000000"));
    QCOMPARE(frames.at(0).payloadReceived, 0);
    // 300000 = 0x000493E0, plus 4 = 0x000493E4
    QCOMPARE(frames.at(1).header, hex("40409002000493e4000493e0"));
    QVERIFY(frames.at(1).payload == image);
}

void HeadBoardHandleTest::missingImageSendsEmptyFrame()
{
    HeadBoardSim board;
    QVERIFY(board.listen(BoardAddress, 0));
    auto handle = quickHandle(m_sandbox.path("/media/usb/absent.upd"), board);

    bool ok = false;
    QStringList messages;
    handle->start(ok, [](int) {}, [&](QString text) { messages << text; });
    const QList<HeadBoardSim::Frame> frames = board.frames();
    QCOMPARE(frames.size(), 2);
    QCOMPARE(frames.at(1).header, hex("404090020000000400000000"));
    QCOMPARE(frames.at(1).payloadReceived, 0);
    // This board accepts whatever it gets; the outcome is the board's.
    QVERIFY(ok);
    QCOMPARE(messages.last(), QStringLiteral("upgread ok !"));
}

void HeadBoardHandleTest::frameWrittenWhole_data()
{
    QTest::addColumn<HeadBoardSim::Script>("script");

    HeadBoardSim::Script early = windowed(scripted(Reply::Answer, Reply::Answer, Reply::Answer));
    early.replyBeforePayload = true;
    QTest::newRow("accepted after the header") << early;
    // The first four bytes alone may still become an acceptance.
    early.data = Reply::Split;
    QTest::newRow("accepted in two bursts after the header") << early;
}

// A board whose answer during the image may still be an acceptance receives
// the whole frame; its answer is read once the frame is out.
void HeadBoardHandleTest::frameWrittenWhole()
{
    QFETCH(HeadBoardSim::Script, script);

    HeadBoardSim board(script);
    QVERIFY(board.listen(BoardAddress, 0));
    const auto handle = largeImageHandle(board, 16, 5000);

    const Outcome outcome = runDownload(*handle);
    QCOMPARE(outcome.messages, QStringList({DefaultReport, "upgread ok !"}));
    QCOMPARE(outcome.progress, QList<int>({5, 20}));
    QVERIFY(outcome.ok);
    QTRY_COMPARE_WITH_TIMEOUT(board.frames().size(), 2, WaitCeilingMs);
    const HeadBoardSim::Frame image = board.frames().at(1);
    QCOMPARE(image.payloadLength, quint32(16 << 20));
    QCOMPARE(image.payloadReceived, qint64(16 << 20));
}

void HeadBoardHandleTest::refusalEndsTheWrite_data()
{
    QTest::addColumn<HeadBoardSim::Script>("script");
    QTest::addColumn<QString>("report");
    QTest::addColumn<QByteArray>("reply");

    HeadBoardSim::Script refusing = windowed(scripted(Reply::Answer, Reply::Reject, Reply::Answer));
    refusing.replyBeforePayload = true;
    const QByteArray refusal = HeadBoardSim::resultReply(0x02, false);
    HeadBoardSim::Script hung = refusing;
    hung.receiveBuffer = 16 << 10;
    hung.readLimit = 0;
    QTest::newRow("refused, then reads nothing") << hung << DefaultReport << refusal;
    HeadBoardSim::Script reading = refusing;
    reading.readBytesPerSecond = 8 << 20;
    QTest::newRow("refused, still reading") << reading << DefaultReport << refusal;
    HeadBoardSim::Script garbage = refusing;
    garbage.data = Reply::Garbage;
    QTest::newRow("garbage after the header") << garbage << DefaultReport << HeadBoardSim::garbage();
    // The version reply's tail comes while the image is being written, and
    // no reply to the image begins that way.
    QTest::newRow("version reply tail")
            << windowed(scripted(Reply::Split, Reply::Answer, Reply::Answer))
            << "cpu:0  old firmware time:00 00 00 00 00 version:" << HeadBoardSim::versionReply(1).mid(4);
}

// Once what the board sent during the image can no longer be an acceptance,
// the write ends and the download fails with it at once, as it would with
// the same reply after the image: neither the stall limit nor the board's
// reading of the rest is waited for.
void HeadBoardHandleTest::refusalEndsTheWrite()
{
    QFETCH(HeadBoardSim::Script, script);
    QFETCH(QString, report);
    QFETCH(QByteArray, reply);

    HeadBoardSim board(script);
    QVERIFY(board.listen(BoardAddress, 0));
    const auto handle = largeImageHandle(board, 16, 120000);

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                                               "^sendData the board refused the frame after \\d+ of 16777228 bytes$")));
    QElapsedTimer clock;
    clock.start();
    const Outcome outcome = runDownload(*handle);
    QVERIFY2(clock.elapsed() < 60000, "the write went on after the refusal");
    QCOMPARE(outcome.messages,
             QStringList({report, "upgrade failed! error message:" + BrotherFirmwareHandle::hexText(reply)}));
    QCOMPARE(outcome.progress, QList<int>{5});
    QVERIFY(!outcome.ok);
    QTRY_COMPARE_WITH_TIMEOUT(board.frames().size(), 2, WaitCeilingMs);
    QVERIFY(board.frames().at(1).payloadReceived < (16 << 20));
}

void HeadBoardHandleTest::writeCutShort_data()
{
    QTest::addColumn<HeadBoardSim::Script>("script");
    QTest::addColumn<QString>("reply");

    // An image the board never took is not accepted, whatever it said.
    HeadBoardSim::Script hung = windowed(HeadBoardSim::Script());
    hung.replyBeforePayload = true;
    hung.readLimit = 0;
    QTest::newRow("accepted, then reads nothing") << hung << "40 40 90 02 00 00 00 04 00 00 00 00";
    HeadBoardSim::Script reset = windowed(HeadBoardSim::Script());
    reset.readLimit = 1 << 20;
    reset.resetAtReadLimit = true;
    QTest::newRow("reset in the middle of the image") << reset << "";
}

// A write that the board does not let finish (it takes nothing for the
// stall time, or the connection breaks) fails the download with what the
// board answered so far, without waiting for the data reply.
void HeadBoardHandleTest::writeCutShort()
{
    QFETCH(HeadBoardSim::Script, script);
    QFETCH(QString, reply);
    HeadBoardSim board(script);
    QVERIFY(board.listen(BoardAddress, 0));
    const auto handle = largeImageHandle(board, 16, 120000);
    HeadBoardTestAccess::setWriteStall(*handle, 500);

    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^sendData the board took \\d+ of 16777228 frame bytes$")));
    QElapsedTimer clock;
    clock.start();
    const Outcome outcome = runDownload(*handle);
    QVERIFY2(clock.elapsed() < 60000, "the write waited for the data reply's time-out");
    QVERIFY(!outcome.ok);
    QCOMPARE(outcome.progress, QList<int>{5});
    QCOMPARE(outcome.messages, QStringList({DefaultReport, "upgrade failed! error message:" + reply}));
}

// The data reply's wait starts when the image is out: a board that needs
// longer to read the image than that wait still gets it whole and succeeds.
void HeadBoardHandleTest::slowReaderGetsTheWholeWait()
{
    // The first 24 MiB take the board 3 s, half as long again as the reply's
    // wait. The last 8 MiB, more than the kernel's socket buffers between the
    // two hold, it reads at full speed: what is left to read once the last
    // byte is out never depends on how fast a busy machine runs the board.
    HeadBoardSim::Script script = windowed(HeadBoardSim::Script());
    script.readBytesPerSecond = 8 << 20;
    script.slowBytes = 24 << 20;
    HeadBoardSim board(script);
    QVERIFY(board.listen(BoardAddress, 0));
    const auto handle = largeImageHandle(board, 32, 2000);

    const Outcome outcome = runDownload(*handle);
    QCOMPARE(outcome.messages, QStringList({DefaultReport, "upgread ok !"}));
    QVERIFY(outcome.ok);
    QCOMPARE(board.frames().at(1).payloadReceived, qint64(32 << 20));
}

// A board whose connection queue is full leaves the connection pending
// rather than refusing it: the connection wait ends the download.
void HeadBoardHandleTest::connectionWaitIsBounded()
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    QVERIFY(listener >= 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(BoardAddress.toIPv4Address());
    socklen_t length = sizeof address;
    QVERIFY(::bind(listener, reinterpret_cast<sockaddr *>(&address), length) == 0);
    QVERIFY(::listen(listener, 0) == 0);
    QVERIFY(::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) == 0);
    const quint16 port = ntohs(address.sin_port);
    // Never accepted: these fill the queue.
    QList<QTcpSocket *> fillers;
    for (int i = 0; i < 2; ++i) {
        fillers << new QTcpSocket(this);
        fillers.last()->connectToHost(BoardAddress, port);
        fillers.last()->waitForConnected(300);
    }

    BrotherFirmwareHandle handle(writeImage("image bytes"));
    handle.setIp(BoardAddress.toString(), port);
    HeadBoardTestAccess::setTimeouts(handle, 300, 1000, 1000, 1000);
    QTest::ignoreMessage(QtDebugMsg, qPrintable(QStringLiteral("_socket->waitForConnected failed ! \"127.0.0.101\" %1 "
                                                              "QAbstractSocket::SocketTimeoutError")
                                                        .arg(port)));
    bool ok = true;
    QStringList messages;
    handle.start(ok, [](int) {}, [&](QString text) { messages << text; });
    qDeleteAll(fillers);
    ::close(listener);
    QVERIFY(!ok);
    QCOMPARE(messages, QStringList{QStringLiteral("connet to board failed ! ip:127.0.0.101 port:%1").arg(port)});
}

ZV_SANDBOXED_TEST_MAIN(HeadBoardHandleTest, QCoreApplication)
#include "tst_headboardhandle.moc"
