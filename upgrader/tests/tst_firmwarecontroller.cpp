// The controller's side of a microcontroller download: the serial device
// lookup, the log-pane lines, the progress bar, the finishing signal and the
// event rows, over two downloads in one run.

#include "firmwareupdate.h"
#include "messagecapture.h"
#include "sandbox.h"
#include "simmcu.h"
#include "systemroot.h"
#include "upgradehanlde.h"

#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

// Named as the controller's friend, to set the technician's chosen path.
class UpgradeHanldeTest : public QObject
{
    Q_OBJECT
public:
    explicit UpgradeHanldeTest(Sandbox &sandbox) : m_sandbox(sandbox) {}

private slots:
    void initTestCase();
    void cleanupTestCase();
    void successfulDownload();
    void secondDownloadReusesTheBusOfTheFirst();
    void eventRows();

private:
    static QStringList paneTexts(const QSignalSpy &spy)
    {
        static const QRegularExpression stamp(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d>>>"));
        QStringList texts;
        for (const QList<QVariant> &arguments : spy) {
            QString line = arguments.at(0).toString();
            if (!stamp.match(line).hasMatch())
                return {QStringLiteral("line without time prefix: ") + line};
            texts.append(line.mid(11));
        }
        return texts;
    }

    Sandbox &m_sandbox;
    std::unique_ptr<SimMcu> m_board;
    std::unique_ptr<UpgradeHanlde> m_controller;
    const QString m_chosen = QStringLiteral("/media/usb/board.pga");
};

void UpgradeHanldeTest::initTestCase()
{
    m_board = std::make_unique<SimMcu>(m_sandbox, QStringLiteral("app"));
    m_controller = std::make_unique<UpgradeHanlde>();
    m_controller->updatePath = m_chosen;
}

void UpgradeHanldeTest::cleanupTestCase()
{
    m_controller.reset();
    m_board.reset();
}

void UpgradeHanldeTest::successfulDownload()
{
    QVERIFY(m_board->attachSerialPort("ttyACM0"));
    m_sandbox.writeFile("/work/tempdata/board.pga", QByteArray(9000, 'b'));
    QSignalSpy pane(m_controller.get(), &UpgradeHanlde::logChanged);
    QSignalSpy bar(m_controller.get(), &UpgradeHanlde::progressChanged);
    QSignalSpy finished(m_controller.get(), &UpgradeHanlde::finished);

    m_controller->updeteFirmware(m_sandbox.path("/work/tempdata/board.pga"));
    QCOMPARE(m_controller->usbDevice.bus, std::string("001"));
    QCOMPARE(m_controller->usbDevice.device, std::string("004"));
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 60000);
    QTest::qWait(100);
    QCOMPARE(finished.count(), 1);

    // The completion line follows the 100 % sent before the last chunk's
    // acknowledgement, so it comes before "write ok".
    QCOMPARE(paneTexts(pane), QStringList({"start update", "filesize=9000",
                                           "write data finished ! please click 'Back to Panel UI' run you'r App.",
                                           "write ok", "restart mcu"}));
    QList<float> values;
    for (const QList<QVariant> &arguments : bar)
        values.append(arguments.at(0).toFloat());
    QCOMPARE(values, QList<float>({0, 45, 90, 100}));
    QCOMPARE(m_board->flash(), QByteArray(9000, 'b'));
    m_board->detachSerialPorts();
}

// The serial port is no longer listed: the bus found by the first download
// is reset at the end of the second, which fails on a missing image.
void UpgradeHanldeTest::secondDownloadReusesTheBusOfTheFirst()
{
    m_board->set("serial", "0");
    m_board->set("mode", "boot");
    QSignalSpy pane(m_controller.get(), &UpgradeHanlde::logChanged);
    QSignalSpy finished(m_controller.get(), &UpgradeHanlde::finished);
    MessageCapture log;

    m_controller->updeteFirmware(m_sandbox.path("/work/tempdata/gone.pga"));
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 60000);

    QCOMPARE(m_controller->usbDevice.bus, std::string("001"));
    QCOMPARE(paneTexts(pane), QStringList({"start update", "No file", "file read error", "restart mcu"}));
    QCOMPARE(log.matching("debug: Files in " + m_sandbox.path("/dev/bus/usb/001/")).size(), 1);
    QVERIFY(log.matching("dev.bus.empty").isEmpty());
}

// One event row for each download's end, naming the file the technician chose.
void UpgradeHanldeTest::eventRows()
{
    const QString file = SystemRoot::path(QStringLiteral("/opt/rom/logs.db"));
    QVERIFY(QFile::exists(file));
    QStringList details;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        db.setDatabaseName(file);
        // The event log's worker writes the rows a moment after the download ends.
        const auto readEvents = [&] {
            details.clear();
            if (db.open()) {
                QSqlQuery query(QStringLiteral("SELECT details FROM logs WHERE level = 4 ORDER BY rowid"), db);
                while (query.next())
                    details.append(query.value(0).toString());
            }
            db.close();
            return details.size() >= 2;
        };
        QTRY_VERIFY_WITH_TIMEOUT(readEvents(), 10000);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    QCOMPARE(details, QStringList({"Sub Firmware Update finished! path: " + m_chosen,
                                   "Sub Firmware Update failed! path: " + m_chosen}));
}

ZV_SANDBOXED_TEST_MAIN(UpgradeHanldeTest, QCoreApplication)
#include "tst_firmwarecontroller.moc"
