#include "messagecapture.h"
#include "powerboardframe.h"
#include "sandbox.h"
#include "serialhandle.h"
#include "simulatedline.h"
#include "upgradehanlde.h"
#include "waitceiling.h"

#include <QPointer>
#include <QThread>
#include <QtTest>

#include <memory>

namespace {

const QString RequestHex = QStringLiteral("55 00 07 00 00 00 00 00 00 00 00 00 19 16 90 84");
const QString OkHex = QStringLiteral("55 00 07 02 6F 6B 00 00 00 00 00 00 B4 02 31 70");

// CRC-32/MPEG-2: polynomial 0x04C11DB7, register starting at all ones,
// nothing reflected, no final inversion.
quint32 crc32Mpeg2(const unsigned char *data, int size)
{
    quint32 crc = 0xFFFFFFFF;
    for (int i = 0; i < size; ++i) {
        crc ^= quint32(data[i]) << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

// Lines of the log pane, collected on the main thread whichever thread wrote them.
class PaneLines : public QObject
{
public:
    explicit PaneLines(UpgradeHanlde &controller)
    {
        connect(&controller, &UpgradeHanlde::logChanged, this,
                [this](const QString &line) { lines << line; }, Qt::QueuedConnection);
    }
    QStringList lines;
};

// Records the thread on which an object is destroyed, and whether that was
// the thread the object belonged to.
struct DestructionWatch
{
    explicit DestructionWatch(QObject *object)
    {
        QObject::connect(object, &QObject::destroyed, [this, object] {
            destroyedOnOwnThread = object->thread() == QThread::currentThread();
            destroyedOnMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
            destroyed = true;
        });
    }
    bool destroyed = false;
    bool destroyedOnOwnThread = false;
    bool destroyedOnMainThread = false;
};

// Warnings of the power link, without the controller's start-up lines.
QStringList linkWarnings(const MessageCapture &messages)
{
    QStringList result;
    for (const QString &text : messages.texts(QtWarningMsg)) {
        // Start-up lines of each controller the test makes are not the link's.
        if (!text.startsWith(QStringLiteral("System upgrade")) && !text.startsWith(QStringLiteral("QSqlDatabasePrivate")))
            result << text;
    }
    return result;
}

bool mentionsCrossThreadUse(const MessageCapture &messages)
{
    for (const QString &text : messages.texts(QtWarningMsg)) {
        if (text.contains(QStringLiteral("another thread")) || text.contains(QStringLiteral("different thread")))
            return true;
    }
    return false;
}

} // namespace

class UpgradeHanldeTest : public QObject
{
    Q_OBJECT
public:
    explicit UpgradeHanldeTest(Sandbox &sandbox) : m_sandbox(sandbox) {}

private slots:
    void framesCarryTheirCrc_data();
    void framesCarryTheirCrc();
    void exchange_data();
    void exchange();
    void missingPortFailsAtOnce();
    void powerCycleStopsAtFirstConfirmingBoard();
    void powerCycleTakesOverTheTerminalPort();
    void terminalInUseDuringPowerCycle();

private:
    Sandbox &m_sandbox;
};

void UpgradeHanldeTest::framesCarryTheirCrc_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QString>("hex");

    QTest::newRow("request") << QByteArray(PowerBoardRequest.data(), PowerBoardFrame::Size) << RequestHex;
    QTest::newRow("ok reply") << QByteArray(PowerBoardReplyOk.data(), PowerBoardFrame::Size) << OkHex;
}

void UpgradeHanldeTest::framesCarryTheirCrc()
{
    QFETCH(QByteArray, frame);
    QFETCH(QString, hex);

    const QByteArray check("123456789"); // the catalogue's check value keeps the CRC here honest
    QCOMPARE(crc32Mpeg2(reinterpret_cast<const unsigned char *>(check.constData()), check.size()), 0x0376E6E7u);

    QCOMPARE(QString::fromLatin1(frame.toHex(' ').toUpper()), hex);
    const auto *bytes = reinterpret_cast<const unsigned char *>(frame.constData());
    const quint32 crc = crc32Mpeg2(bytes, 12);
    QCOMPARE(quint32(bytes[12]) << 24 | quint32(bytes[13]) << 16 | quint32(bytes[14]) << 8 | bytes[15], crc);
}

void UpgradeHanldeTest::exchange_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("confirmed");
    QTest::addColumn<QString>("receivedHex"); // what a failed comparison shows; empty: nothing shown

    QTest::newRow("ok frame") << "reply" << true << QString();
    QTest::newRow("ok frame and more") << "reply-more" << true << QString();
    QTest::newRow("ok frame in two pieces") << "split" << true << QString();
    QTest::newRow("15 bytes") << "short15" << false << QString();
    QTest::newRow("wrong last byte") << "wrong-last" << false
                                     << QStringLiteral("55 00 07 02 6F 6B 00 00 00 00 00 00 B4 02 31 8F");
}

void UpgradeHanldeTest::exchange()
{
    QFETCH(QString, mode);
    QFETCH(bool, confirmed);
    QFETCH(QString, receivedHex);

    SimulatedLine line(m_sandbox, QStringLiteral("ttyACM0"));
    QVERIFY(line.start());
    QVERIFY(line.attachBoard(mode));
    UpgradeHanlde controller;
    PaneLines pane(controller);
    MessageCapture messages;

    QCOMPARE(controller.ttyRestartPower(QStringLiteral("ttyACM0"), QStringLiteral("9600")), confirmed);
    QCOMPARE(controller.powerReplyOk, confirmed);
    QCOMPARE(line.boardRequests(), QStringList{RequestHex});
    QCOMPARE(messages.texts(QtDebugMsg).value(0),
             QStringLiteral("ttyRestartPower loop isRunning \"ttyACM0\" \"9600\""));

    QTest::qWait(50);
    if (receivedHex.isEmpty()) {
        QVERIFY(pane.lines.isEmpty());
        QVERIFY(messages.texts(QtWarningMsg).isEmpty());
        return;
    }
    QCOMPARE(pane.lines.size(), 1);
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d>>>tty: ") + receivedHex + QLatin1Char('$'))
                     .match(pane.lines.first()).hasMatch(),
             qPrintable(pane.lines.first()));
    QCOMPARE(messages.texts(QtWarningMsg), QStringList{QStringLiteral("tty read: \"%1\"").arg(receivedHex)});
}

void UpgradeHanldeTest::missingPortFailsAtOnce()
{
    UpgradeHanlde controller;
    MessageCapture messages;
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!controller.ttyRestartPower(QStringLiteral("ttyACM5"), QStringLiteral("9600")));
    QVERIFY2(clock.elapsed() < 4000, "the open failure waited for a reply");
    QCOMPARE(messages.texts(QtWarningMsg), QStringList{QStringLiteral("\"ttyACM5\" \"9600\" open failed !")});
}

// No ttyACM0; the board on ttyACM1 confirms; the one on ttyACM2 is never asked.
void UpgradeHanldeTest::powerCycleStopsAtFirstConfirmingBoard()
{
    SimulatedLine acm1(m_sandbox, QStringLiteral("ttyACM1"));
    SimulatedLine acm2(m_sandbox, QStringLiteral("ttyACM2"));
    QVERIFY(acm1.start() && acm1.attachBoard(QStringLiteral("reply")));
    QVERIFY(acm2.start() && acm2.attachBoard(QStringLiteral("reply")));
    m_sandbox.clearCalls();
    MessageCapture messages;
    {
        UpgradeHanlde controller;
        PaneLines pane(controller);
        controller.powerReboot();
        QTRY_COMPARE_WITH_TIMEOUT(m_sandbox.calls(QStringLiteral("poweroff")).size(), 1, WaitCeilingMs);

        QStringList tools;
        for (const Sandbox::Call &call : m_sandbox.calls()) {
            if (call.tool == QLatin1String("sync") || call.tool == QLatin1String("poweroff"))
                tools << call.tool;
        }
        QCOMPARE(tools, (QStringList{"sync", "poweroff"}));
        QCOMPARE(acm1.boardRequests(), QStringList{RequestHex});
        QVERIFY(acm2.boardRequests().isEmpty());
        QCOMPARE(linkWarnings(messages), QStringList{QStringLiteral("\"ttyACM0\" \"9600\" open failed !")});
        QTest::qWait(100);
        QVERIFY(pane.lines.isEmpty());

        // The port of the last exchange stays open in the slot, now the main thread's.
        QVERIFY(controller.pool.waitForDone(WaitCeilingMs));
        QVERIFY(controller.tty);
        QCOMPARE(controller.tty->thread(), QThread::currentThread());
    }
    QVERIFY(!mentionsCrossThreadUse(messages));
}

// The terminal has the board's own port open when the power cycle starts:
// its handle is closed on the main thread, silently, before the exchange
// opens the port; the exchange's handle is later closed by the terminal.
void UpgradeHanldeTest::powerCycleTakesOverTheTerminalPort()
{
    SimulatedLine acm1(m_sandbox, QStringLiteral("ttyACM1"));
    QVERIFY(acm1.start() && acm1.attachBoard(QStringLiteral("reply")));
    m_sandbox.clearCalls();
    MessageCapture messages;
    UpgradeHanlde controller;
    QSignalSpy status(&controller, &UpgradeHanlde::ttyStatusChanged);

    controller.openTty(QStringLiteral("ttyACM1"), QStringLiteral("9600"));
    QCOMPARE(status.count(), 1);
    DestructionWatch terminalHandle(controller.tty.get());

    controller.powerReboot();
    QVERIFY(terminalHandle.destroyed);
    QVERIFY(terminalHandle.destroyedOnMainThread);
    QTRY_COMPARE_WITH_TIMEOUT(m_sandbox.calls(QStringLiteral("poweroff")).size(), 1, WaitCeilingMs);
    QVERIFY(controller.pool.waitForDone(WaitCeilingMs));
    QCOMPARE(acm1.boardRequests(), QStringList{RequestHex});
    QCOMPARE(status.count(), 1); // the page was not told

    DestructionWatch exchangeHandle(controller.tty.get());
    controller.closeTty();
    QVERIFY(exchangeHandle.destroyed);
    QVERIFY(exchangeHandle.destroyedOnOwnThread);
    QVERIFY(exchangeHandle.destroyedOnMainThread);
    QCOMPARE(status.count(), 2);
    QCOMPARE(status.at(1).at(0).toBool(), false);
    QVERIFY(!mentionsCrossThreadUse(messages));
}

// The technician keeps using the terminal while the power cycle runs on a
// pool thread; every board fails quickly. Run under ThreadSanitizer this
// shows the slot's hand-over free of data races.
void UpgradeHanldeTest::terminalInUseDuringPowerCycle()
{
    SimulatedLine acm1(m_sandbox, QStringLiteral("ttyACM1"));
    SimulatedLine acm2(m_sandbox, QStringLiteral("ttyACM2"));
    QVERIFY(acm1.start() && acm1.attachBoard(QStringLiteral("short15")));
    QVERIFY(acm2.start() && acm2.attachBoard(QStringLiteral("wrong-last")));
    MessageCapture messages;
    {
        UpgradeHanlde controller;
        PaneLines pane(controller);
        controller.powerReboot();
        const QString lastLine = QStringLiteral("The soft system will shutdown after 5 seconds.");
        QElapsedTimer clock;
        clock.start();
        for (int round = 0; !pane.lines.contains(lastLine) && clock.elapsed() < WaitCeilingMs; ++round) {
            const QString port = round % 2 ? QStringLiteral("ttyACM2") : QStringLiteral("ttyACM1");
            controller.openTty(port, QStringLiteral("9600"));
            controller.ttySendText(QStringLiteral("1234567890abcdef"));
            controller.hardwareTestVisibleChanged(true);
            QTest::qWait(5);
            if (round % 3 == 0)
                controller.closeTty();
        }
        // ttyACM2's board may have been reached ("tty: " line) or been busy with
        // the terminal; either way the task ends with the four failure lines.
        QTRY_VERIFY_WITH_TIMEOUT(pane.lines.contains(lastLine), WaitCeilingMs);
        QVERIFY(controller.pool.waitForDone(WaitCeilingMs));
        controller.closeTty();
    }
    QVERIFY(!mentionsCrossThreadUse(messages));
}

ZV_SANDBOXED_TEST_MAIN(UpgradeHanldeTest, QCoreApplication)
#include "tst_powerlink.moc"
