#include "messagecapture.h"
#include "sandbox.h"
#include "simulatedline.h"
#include "upgradehanlde.h"
#include "waitceiling.h"

#include <QElapsedTimer>
#include <QtTest>

// Slow on purpose (its own program, so ctest runs it beside the others): a
// board that stays silent costs the full 5 s reply wait.
class UpgradeHanldeTest : public QObject
{
    Q_OBJECT
public:
    explicit UpgradeHanldeTest(Sandbox &sandbox) : m_sandbox(sandbox) {}

private slots:
    void silentBoardThenConfirmingBoard();

private:
    Sandbox &m_sandbox;
};

// ttyACM0 answers nothing, so the cycle moves on to ttyACM1 after the wait,
// where the board confirms; silence itself shows nothing to the technician.
void UpgradeHanldeTest::silentBoardThenConfirmingBoard()
{
    SimulatedLine acm0(m_sandbox, QStringLiteral("ttyACM0"));
    SimulatedLine acm1(m_sandbox, QStringLiteral("ttyACM1"));
    QVERIFY(acm0.start() && acm0.attachBoard(QStringLiteral("silent")));
    QVERIFY(acm1.start() && acm1.attachBoard(QStringLiteral("reply")));
    UpgradeHanlde controller;
    MessageCapture messages;
    m_sandbox.clearCalls();
    QStringList lines;
    connect(&controller, &UpgradeHanlde::logChanged, this, [&](const QString &line) { lines << line; },
            Qt::QueuedConnection);

    QElapsedTimer clock;
    clock.start();
    controller.powerReboot();
    QTRY_COMPARE_WITH_TIMEOUT(m_sandbox.calls(QStringLiteral("poweroff")).size(), 1, WaitCeilingMs);
    QVERIFY2(clock.elapsed() >= 5000, qPrintable(QString::number(clock.elapsed())));

    QCOMPARE(acm0.boardRequests().size(), 1);
    QCOMPARE(acm1.boardRequests().size(), 1);
    QTest::qWait(100);
    QVERIFY(lines.isEmpty());
    QVERIFY(messages.texts(QtWarningMsg).isEmpty());
}

ZV_SANDBOXED_TEST_MAIN(UpgradeHanldeTest, QCoreApplication)
#include "tst_powerlink_silent.moc"
