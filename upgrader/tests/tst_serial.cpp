/*
 * Tests the serial terminal path of UpgradeHanlde and the SerialHandle beneath it against
 * SimulatedLine peers created inside the sandbox. TerminalEvents records the controller's status
 * and text signals in emit order, and readFarEnd keeps the event loop running while it collects
 * what the port wrote. Each test builds its own line, controller and recorder, then writes or
 * reads at the far end. Incoming data is delivered as one text after a timer of about 50 ms, so
 * several tests wait a further 150 ms before comparing, to catch any later delivery.
 */
#include "messagecapture.h"
#include "sandbox.h"
#include "serialhandle.h"
#include "simulatedline.h"
#include "upgradehanlde.h"
#include "waitceiling.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

// Everything the terminal reports to the page, in order: "open:<bool>" for
// ttyStatusChanged and "text:<text>" for ttyTextReceived.
class TerminalEvents : public QObject
{
public:
    // The recorder itself is the context of both connections, so they end when it is destroyed.
    // Each signal is appended as it arrives, which keeps status and text events in one ordered
    // list.
    explicit TerminalEvents(UpgradeHanlde &controller)
    {
        connect(&controller, &UpgradeHanlde::ttyStatusChanged, this,
                [this](bool isOpen) { events << QStringLiteral("open:%1").arg(isOpen ? "true" : "false"); });
        connect(&controller, &UpgradeHanlde::ttyTextReceived, this,
                [this](const QString &text) { events << QStringLiteral("text:") + text; });
    }
    // Drops status events and strips the five-character "text:" prefix, so "text:hello" becomes
    // "hello".
    QStringList texts() const
    {
        QStringList result;
        for (const QString &event : events) {
            if (event.startsWith(QStringLiteral("text:")))
                result << event.mid(5);
        }
        return result;
    }
    // Public so that tests can compare the full ordered list directly.
    QStringList events;
};

// Reads the far end while the event loop runs, so that the port under test
// gets to write out what it buffered; stops at `count` bytes or time-out.
static QByteArray readFarEnd(SimulatedLine &line, int count, int timeoutMs)
{
    QByteArray bytes;
    QElapsedTimer clock;
    clock.start();
    // Stops at whichever comes first, `count` bytes or the time limit, so the result may be short
    // and callers compare it exactly.
    while (bytes.size() < count && clock.elapsed() < timeoutMs) {
        QCoreApplication::processEvents();
        // Asks only for the bytes still missing: with count 16 and 10 already read, it requests 6
        // and waits up to 10 ms.
        bytes += line.readFar(count - bytes.size(), 10);
    }
    return bytes;
}

class UpgradeHanldeTest : public QObject
{
    Q_OBJECT
public:
    explicit UpgradeHanldeTest(Sandbox &sandbox) : m_sandbox(sandbox) {}

private slots:
    void burstBecomesOneText_data();
    void burstBecomesOneText();
    void twoBurstsTenMsApart();
    void missingPortReportsClosedThenErrorCode();
    void reopenClosesTheOldPort();
    void closeTwiceReportsOnce();
    void sendTextWritesExactBytes();
    void sendWithoutOpenPortDoesNothing();
    void unpluggedPortReportsErrorAndStaysOpen();
    void portList();
    void closedHandleStaysClosed();
    void polledHandleReadsWithoutSignals();

private:
    Sandbox &m_sandbox;
};

void UpgradeHanldeTest::burstBecomesOneText_data()
{
    QTest::addColumn<QByteArray>("burst");
    QTest::addColumn<QString>("text");

    QTest::newRow("hello CR LF") << QByteArray("hello\r\n") << QStringLiteral("hello\r\n");
    // Everything after the first zero byte is dropped, so "ab\0cd" is delivered as "ab".
    QTest::newRow("cut at zero") << QByteArray("ab\0cd", 5) << QStringLiteral("ab");
    // A leading zero byte still produces one text, but that text is empty.
    QTest::newRow("zero first") << QByteArray("\0abc", 4) << QString();
    QTest::newRow("utf-8") << QByteArray("gr\xc3\xbc\xc3\x9f") << QStringLiteral("gr\u00fc\u00df");
}

void UpgradeHanldeTest::burstBecomesOneText()
{
    QFETCH(QByteArray, burst);
    QFETCH(QString, text);

    SimulatedLine line(m_sandbox, QStringLiteral("ttyACM0"));
    QVERIFY(line.start());
    QVERIFY(line.openFarEnd());
    UpgradeHanlde controller;
    TerminalEvents page(controller);
    controller.openTty(QStringLiteral("ttyACM0"), QStringLiteral("115200"));
    // openTty reports the open state synchronously, before the call returns.
    QCOMPARE(page.events, QStringList{QStringLiteral("open:true")});

    QElapsedTimer clock;
    clock.start();
    line.writeFar(burst);
    QTRY_COMPARE_WITH_TIMEOUT(page.texts().size(), 1, WaitCeilingMs);
    // The text must not arrive before about 45 ms have passed. This matches the 50 ms delivery
    // timer while leaving some slack for timer jitter.
    QVERIFY2(clock.elapsed() >= 45, qPrintable(QString::number(clock.elapsed())));
    // Gives a second, unwanted delivery time to show up before the list is compared.
    QTest::qWait(150);
    QCOMPARE(page.texts(), QStringList{text});
}

// The second notification starts its own timer, which finds nothing left.
void UpgradeHanldeTest::twoBurstsTenMsApart()
{
    SimulatedLine line(m_sandbox, QStringLiteral("ttyACM0"));
    QVERIFY(line.start());
    QVERIFY(line.openFarEnd());
    UpgradeHanlde controller;
    TerminalEvents page(controller);
    controller.openTty(QStringLiteral("ttyACM0"), QStringLiteral("9600"));

    // Each data notification starts a delivery timer, a child of the handle;
    // the second burst goes out once the first one's timer runs, so a slow
    // machine cannot fold both bursts into one notification.
    auto pendingDeliveries = [&controller] { return controller.tty->findChildren<QTimer *>().size(); };
    line.writeFar("first ");
    QElapsedTimer clock;
    clock.start();
    // Spins the event loop until the first notification has created its timer.
    while (pendingDeliveries() == 0 && clock.elapsed() < WaitCeilingMs) // not QTRY: its 50 ms steps are too coarse
        QCoreApplication::processEvents();
    QCOMPARE(pendingDeliveries(), 1);
    // The second burst is written while the first timer is still pending.
    QTest::qWait(10);
    line.writeFar("second");
    QTRY_COMPARE_WITH_TIMEOUT(page.texts().size(), 2, WaitCeilingMs);
    QTest::qWait(150);
    // The first timer reads both bursts at once as "first second", and the second timer then
    // delivers an empty text.
    QCOMPARE(page.texts(), (QStringList{QStringLiteral("first second"), QString()}));
}

void UpgradeHanldeTest::missingPortReportsClosedThenErrorCode()
{
    UpgradeHanlde controller;
    TerminalEvents page(controller);
    controller.openTty(QStringLiteral("ttyACM9"), QStringLiteral("9600"));
    // The error code comes through the event loop, after the call returned.
    QCOMPARE(page.events, QStringList{QStringLiteral("open:false")});
    QTRY_COMPARE_WITH_TIMEOUT(page.events.size(), 2, WaitCeilingMs);
    QVERIFY2(page.events.at(1).startsWith(QStringLiteral("text:error code:")), qPrintable(page.events.at(1)));
    // The error code is the QSerialPort::DeviceNotFoundError enum value written as an integer.
    QCOMPARE(page.events.at(1), QStringLiteral("text:error code:%1").arg(int(QSerialPort::DeviceNotFoundError)));

    // The failed handle stays in the slot, so closing still reports.
    controller.closeTty();
    QCOMPARE(page.events.last(), QStringLiteral("open:false"));
}

void UpgradeHanldeTest::reopenClosesTheOldPort()
{
    SimulatedLine first(m_sandbox, QStringLiteral("ttyACM0"));
    SimulatedLine second(m_sandbox, QStringLiteral("ttyACM1"));
    QVERIFY(first.start() && second.start());
    QVERIFY(first.openFarEnd() && second.openFarEnd());
    UpgradeHanlde controller;
    TerminalEvents page(controller);

    controller.openTty(QStringLiteral("ttyACM0"), QStringLiteral("9600"));
    controller.openTty(QStringLiteral("ttyACM1"), QStringLiteral("9600"));
    // The "open:false" between the two "open:true" events shows that the old port was closed
    // before the new one was opened.
    QCOMPARE(page.events, (QStringList{"open:true", "open:false", "open:true"}));

    first.writeFar("old");
    second.writeFar("new");
    QTRY_COMPARE_WITH_TIMEOUT(page.texts().size(), 1, WaitCeilingMs);
    QTest::qWait(150);
    // Only the new port's data arrives, so the old port no longer delivers anything.
    QCOMPARE(page.texts(), QStringList{QStringLiteral("new")});

    // The old port is free again: a second opener gets it.
    SerialHandle other(false);
    QVERIFY(other.open(QStringLiteral("ttyACM0"), QStringLiteral("9600")));
}

void UpgradeHanldeTest::closeTwiceReportsOnce()
{
    SimulatedLine line(m_sandbox, QStringLiteral("ttyACM0"));
    QVERIFY(line.start());
    UpgradeHanlde controller;
    TerminalEvents page(controller);
    // Closing with no handle must emit nothing at all.
    controller.closeTty(); // nothing open yet
    QVERIFY(page.events.isEmpty());

    controller.openTty(QStringLiteral("ttyACM0"), QStringLiteral("9600"));
    controller.closeTty();
    controller.closeTty();
    // Gives any queued events time to arrive before the list is compared.
    QTest::qWait(100);
    QCOMPARE(page.events, (QStringList{"open:true", "open:false"}));
}

void UpgradeHanldeTest::sendTextWritesExactBytes()
{
    SimulatedLine line(m_sandbox, QStringLiteral("ttyACM0"));
    QVERIFY(line.start());
    QVERIFY(line.openFarEnd());
    UpgradeHanlde controller;
    controller.openTty(QStringLiteral("ttyACM0"), QStringLiteral("9600"));

    controller.ttySendText(QStringLiteral("1234567890abcdef"));
    QCOMPARE(readFarEnd(line, 16, WaitCeilingMs), QByteArray("1234567890abcdef"));
    // No byte follows the 16 sent, so no line ending was appended.
    QCOMPARE(readFarEnd(line, 1, 200), QByteArray());

    controller.ttySendText(QStringLiteral("\u00e9\n")); // UTF-8, no line end added
    // é is the two UTF-8 bytes C3 A9, and with the newline the line carries 3 bytes.
    QCOMPARE(readFarEnd(line, 3, WaitCeilingMs), QByteArray("\xc3\xa9\n"));
    QCOMPARE(readFarEnd(line, 1, 200), QByteArray());
}

void UpgradeHanldeTest::sendWithoutOpenPortDoesNothing()
{
    UpgradeHanlde controller;
    TerminalEvents page(controller);
    controller.ttySendText(QStringLiteral("no handle"));
    controller.openTty(QStringLiteral("ttyACM9"), QStringLiteral("9600"));
    controller.ttySendText(QStringLiteral("handle not open"));
    QTest::qWait(100);
    // The open failure produces "open:false" and then its error code; neither send adds an event.
    QCOMPARE(page.events.size(), 2); // the open failure and its error code, nothing more
}

void UpgradeHanldeTest::unpluggedPortReportsErrorAndStaysOpen()
{
    SimulatedLine line(m_sandbox, QStringLiteral("ttyACM0"));
    QVERIFY(line.start());
    UpgradeHanlde controller;
    TerminalEvents page(controller);
    controller.openTty(QStringLiteral("ttyACM0"), QStringLiteral("9600"));

    // Takes the far end away while the port is still open.
    line.stop();
    QTRY_VERIFY_WITH_TIMEOUT(!page.texts().isEmpty(), WaitCeilingMs);
    QVERIFY2(page.texts().first().startsWith(QStringLiteral("error code:")), qPrintable(page.texts().first()));
    QCOMPARE(page.events.first(), QStringLiteral("open:true"));
    // A line error is reported as text, but the page is never told that the port closed.
    QVERIFY(!page.events.contains(QStringLiteral("open:false")));
}

void UpgradeHanldeTest::portList()
{
    UpgradeHanlde controller;
    QSignalSpy lists(&controller, &UpgradeHanlde::serialListChanged);

    // Turning the page visible emits the port list right away, and it is empty while /dev holds no
    // matching entries.
    controller.hardwareTestVisibleChanged(true);
    QCOMPARE(lists.count(), 1);
    QCOMPARE(lists.at(0).at(0).toStringList(), QStringList());

    // Names in another case are other devices: ttyacm7 and TTYACM2 stay out.
    const QStringList files = {"ttyACM1", "ttyACM10", "ttyACM0", "ttyACM", "ttyACMx", "ttyUSB0", "ttyacm7", "TTYACM2"};
    for (const QString &name : files)
        m_sandbox.writeFile(QStringLiteral("/dev/") + name, QByteArray());
    const QString dev = m_sandbox.path(QStringLiteral("/dev/"));
    QVERIFY(QDir().mkpath(dev + QStringLiteral("ttyACM7")));              // a directory
    QVERIFY(QFile::link(QStringLiteral("/dev/null"), dev + QStringLiteral("ttyACM3"))); // a device

    // Hiding the page emits no list.
    controller.hardwareTestVisibleChanged(false);
    QCOMPARE(lists.count(), 1);
    controller.hardwareTestVisibleChanged(true);
    QCOMPARE(lists.count(), 2);
    // Only names of the form ttyACM followed by digits are kept, regular files and device links
    // alike. Bare ttyACM, ttyACMx, ttyUSB0, the other-case names and the ttyACM7 directory are all
    // left out. The order is plain string order, so ttyACM10 comes before ttyACM3.
    QCOMPARE(lists.at(1).at(0).toStringList(), (QStringList{"ttyACM0", "ttyACM1", "ttyACM10", "ttyACM3"}));

    // Removes the entries again, because later tests in this program use the same sandbox /dev.
    for (const QString &name : files + QStringList{"ttyACM3"})
        QFile::remove(dev + name);
    QDir(dev + QStringLiteral("ttyACM7")).removeRecursively();
}

void UpgradeHanldeTest::closedHandleStaysClosed()
{
    SimulatedLine line(m_sandbox, QStringLiteral("ttyACM0"));
    QVERIFY(line.start());
    QVERIFY(line.openFarEnd());

    SerialHandle handle(false);
    QSignalSpy deliveries(&handle, &SerialHandle::readyRead);
    QVERIFY(handle.open(QStringLiteral("ttyACM0"), QStringLiteral("9600")));
    line.writeFar("late");
    QTest::qWait(20); // the data notification has started its 50 ms timer
    handle.close(); // a delivery still pending is dropped
    QTest::qWait(150);
    QCOMPARE(deliveries.count(), 0);

    // A handle that has been closed cannot be opened again, even on a port that is free.
    QVERIFY(!handle.open(QStringLiteral("ttyACM0"), QStringLiteral("9600")));
    QVERIFY(!handle.waitForReadyRead(10));
    QVERIFY(handle.readAll().isEmpty());
    handle.write("ignored");
    // The write after close reaches nothing at the far end.
    QCOMPARE(readFarEnd(line, 1, 100), QByteArray());
}

void UpgradeHanldeTest::polledHandleReadsWithoutSignals()
{
    SimulatedLine line(m_sandbox, QStringLiteral("ttyACM0"));
    QVERIFY(line.start());
    QVERIFY(line.openFarEnd());

    // Unlike the handle in closedHandleStaysClosed, this one is built with true, and the test
    // expects it to raise no signals.
    SerialHandle handle(true);
    QSignalSpy deliveries(&handle, &SerialHandle::readyRead);
    QSignalSpy errors(&handle, &SerialHandle::errorMessage);
    QVERIFY(handle.open(QStringLiteral("ttyACM0"), QStringLiteral("9600")));
    handle.write("ping");
    QCOMPARE(readFarEnd(line, 4, WaitCeilingMs), QByteArray("ping"));
    line.writeFar("pong");
    QVERIFY(handle.waitForReadyRead(WaitCeilingMs));
    QByteArray received = handle.readAll();
    // Data can arrive in pieces, so reading continues until all 4 bytes have come in or a wait
    // fails.
    while (received.size() < 4 && handle.waitForReadyRead(WaitCeilingMs))
        received += handle.readAll();
    QCOMPARE(received, QByteArray("pong"));
    // A failed open here must not raise errorMessage either, as the final count checks.
    QVERIFY(!handle.open(QStringLiteral("ttyACM9"), QStringLiteral("9600")));
    QTest::qWait(100);
    QCOMPARE(deliveries.count() + errors.count(), 0);
}

ZV_SANDBOXED_TEST_MAIN(UpgradeHanldeTest, QCoreApplication)
#include "tst_serial.moc"
