#include "qmlharness.h"
#include "sandbox.h"
#include "screencolours.h"
#include "textfit.h"
#include "upgraderprocess.h"
#include "waitceiling.h"
#include "xvfbdisplay.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QQuickItem>
#include <QTranslator>
#include <QtTest>

// What the screens look like: colours at fixed places of the real program's
// window, every text inside its box in every language, and screenshots of
// every screen, written to screenshots/ next to this test program for a look
// by eye.
class ScreensTest : public QObject
{
    Q_OBJECT
public:
    explicit ScreensTest(Sandbox &sandbox) : m_sandbox(sandbox) {}

private slots:
    void initTestCase();
    void realProgram_data();
    void realProgram();
    void screens_data();
    void screens();
    void textsFitInEveryLanguage_data();
    void textsFitInEveryLanguage();

private:
    QString shotPath(const QString &name) const { return m_shots + '/' + name + ".png"; }
    static void runSteps(QmlHarness &ui, const QStringList &steps);

    Sandbox &m_sandbox;
    QString m_shots;
};

// Places on the 1920×1080 window.
static const char titleArea[] = "900,100=#EFF3F6 1500,60=#EFF3F6 900,120=#DADBDC";
static const char softwareSelected[] = "40,200=#D4E9FF 40,340=#FFFFFF";
static const char firmwareSelected[] = "40,200=#FFFFFF 40,340=#D4E9FF";
static const char idlePage[] = "645,300=#BBBCBE 1890,290=#DADBDC 660,300=#FFFFFF 700,200=#F9F9F9 1000,600=#FFFFFF";
static const char updateDisabled[] = "990,930=#DADBDC 973,980=#0C6FF3";
static const char updateEnabled[] = "990,930=#0C6FF3";

void ScreensTest::initTestCase()
{
    m_shots = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QVERIFY(QDir().mkpath(m_shots));
}

void ScreensTest::realProgram_data()
{
    QTest::addColumn<QByteArray>("settings");

    QTest::newRow("en") << QByteArray();
    // Chinese needs the font that stands in for "Microsoft YaHei".
    QTest::newRow("zh_CN") << QByteArray("[setting]\nlanguage=25\n");
}

void ScreensTest::realProgram()
{
    QFETCH(QByteArray, settings);

    QFile::remove(m_sandbox.path("/opt/zelvor_config/config.ini"));
    if (!settings.isEmpty())
        m_sandbox.writeFile("/opt/zelvor_config/config.ini", settings);
    const QString tag = QTest::currentDataTag();

    XvfbDisplay display;
    QVERIFY(display.isRunning());
    UpgraderProcess upgrader(m_sandbox);
    upgrader.start();
    QVERIFY2(upgrader.waitForWindow(), upgrader.output().constData());
    const QString atStart = upgrader.waitForColours(
            shotPath("real-start-" + tag),
            QStringLiteral("%1 %2 %3 %4").arg(titleArea, softwareSelected, idlePage, updateDisabled));
    QVERIFY2(atStart.isEmpty(), qPrintable(atStart));

    // A real press on "Firmware Update" moves the highlight.
    QProcess press;
    press.start(Sandbox::hostTool("xdotool"), {"mousemove", "300", "340", "click", "1"});
    QVERIFY(press.waitForFinished(WaitCeilingMs));
    const QString afterPress = upgrader.waitForColours(shotPath("real-firmware-" + tag), firmwareSelected);
    QVERIFY2(afterPress.isEmpty(), qPrintable(afterPress));

    QVERIFY(upgrader.closeWindow());
    QVERIFY(upgrader.waitForFinished());
    QCOMPARE(upgrader.exitCode(), 0);

    // QML warnings (unknown names, failed bindings) reach the day's log.
    QFile log(m_sandbox.path("/opt/log/upgrade/upgrade_") + QDate::currentDate().toString("yyyy-MM-dd") + ".log");
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    QVERIFY2(!text.contains("qrc:/qml/"), qPrintable(text));
    QVERIFY2(text.contains("firmware"), qPrintable(text));
}

// Steps as for runSteps().
void ScreensTest::screens_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("checks");

    QTest::newRow("software-start") << QStringList() << QString("%1 %2 %3 %4").arg(titleArea, softwareSelected,
                                                                                 idlePage, updateDisabled);
    QTest::newRow("firmware")
            << QStringList{"click tab_firmware", "file /media/usb0/zelvor_headboard_v2.3.upd", "log 10:15:02>>>File copy succeeded ....",
                           "log 10:15:04>>>Board 127.0.0.101: erasing", "progress 37.46"}
            << QString("%1 %2 645,300=#BBBCBE 660,300=#00B679 %3").arg(titleArea, firmwareSelected, updateEnabled);
    QTest::newRow("image") << QStringList{"click tab_image"}
                           << QString("%1 40,1000=#D4E9FF 40,200=#FFFFFF %2").arg(titleArea, updateDisabled);
    QTest::newRow("hardware-test") << QStringList{"click titleArea 10", "click tab_hardware", "recv tty OK"}
                                   << QString("%1 742,432=#EFF3F6 1367,432=#EFF3F6").arg(titleArea);
    QTest::newRow("restart-dialog") << QStringList{"click tab_firmware", "boards 1"}
                                    << QString("700,400=#FFFFFF 300,650=#FFFFFF");
    QTest::newRow("wait-screen") << QStringList{"click tab_image", "updateStart"}
                                 << QString("900,100=#787A7B 600,330=#0000FF 600,700=#FFFFFF");
}

// Steps: "click <name> [times]", "file <path>", "progress <value>",
// "log <text>", "recv <text>", "boards <status>", "updateStart",
// "opened <popup>" (waits until the popup has finished opening).
void ScreensTest::runSteps(QmlHarness &ui, const QStringList &steps)
{
    RecordingController &controller = ui.controller();
    for (const QString &step : steps) {
        const QString verb = step.section(' ', 0, 0);
        const QString arg = step.section(' ', 1);
        if (verb == "click")
            QVERIFY2(ui.click(arg.section(' ', 0, 0), qMax(1, arg.section(' ', 1).toInt())), qPrintable(step));
        else if (verb == "file")
            emit controller.setFilePath(arg);
        else if (verb == "progress")
            emit controller.progressChanged(arg.toFloat());
        else if (verb == "log")
            emit controller.logChanged(arg);
        else if (verb == "boards")
            emit controller.updateBrotherFirmwareFinished(arg.toInt());
        else if (verb == "updateStart")
            emit controller.updateStart();
        else if (verb == "recv")
            emit controller.ttyTextReceived(arg);
        else if (verb == "opened")
            QTRY_VERIFY2_WITH_TIMEOUT(ui.property(arg, "opened").toBool(), qPrintable(step), WaitCeilingMs);
        else
            QFAIL(qPrintable("unknown step " + step));
    }
}

void ScreensTest::screens()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, checks);

    QmlHarness ui;
    QVERIFY(ui.isShown());
    runSteps(ui, steps);
    if (QTest::currentTestFailed())
        return;
    QTest::qWait(500); // popups fade in
    ui.settle();

    const QImage shot = ui.grab();
    QVERIFY(shot.save(shotPath(QTest::currentDataTag())));
    QCOMPARE(shot.size(), QSize(1920, 1080));
    const QString wrong = colourMismatches(shot, checks);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
}

void ScreensTest::textsFitInEveryLanguage_data()
{
    QTest::addColumn<QString>("language");

    for (const char *language : {"zh_CN", "en", "fr", "de", "it", "ja_JP", "pt", "es"})
        QTest::newRow(language) << QString(language);
}

// One screen of the tour: the steps that lead there from the one before, the
// panels whose texts must fit, and the name of its screenshot (none if empty).
struct TourStop
{
    QStringList steps;
    QStringList panels;
    QString shot;
};

// Goes through every screen with the language's translation installed and
// collects each text that is wider or taller than its box or that leaves its
// panel (a popup's panel is the popup itself).
void ScreensTest::textsFitInEveryLanguage()
{
    QFETCH(QString, language);

    QTranslator translator;
    QVERIFY(translator.load(Sandbox::translationsDir() + '/' + language + ".qm"));
    QVERIFY(QCoreApplication::installTranslator(&translator));
    const auto uninstall = qScopeGuard([&] { QCoreApplication::removeTranslator(&translator); });

    const QList<TourStop> tour = {
        {{}, {"titleArea", "clockArea", "tabPanel", "pagePanel"}, "main"},
        {{"click tab_firmware"}, {"tabPanel", "pagePanel"}, ""},
        {{"click tab_image"}, {"tabPanel", "pagePanel"}, ""},
        {{"click titleArea 10", "click tab_hardware", "recv tty OK"}, {"tabPanel", "pagePanel"}, "hardware-test"},
        {{"click serverButton"}, {"pagePanel"}, ""},
        {{"click tab_firmware", "boards 1", "opened restartDialog"}, {"restartDialog"}, "restart-dialog"},
        {{"click rejectButton", "click tab_image", "updateStart", "opened waitDialog"}, {"waitCard"}, "wait-screen"},
    };

    QmlHarness ui;
    QVERIFY(ui.isShown());
    QStringList faults;
    for (const TourStop &stop : tour) {
        runSteps(ui, stop.steps);
        if (QTest::currentTestFailed())
            return;
        ui.settle();
        for (const QString &name : stop.panels) {
            QQuickItem *panel = ui.item(name);
            if (!panel) { // a popup: the item that it draws
                const auto *background = qvariant_cast<QQuickItem *>(ui.property(name, "background"));
                panel = background ? background->parentItem() : nullptr;
            }
            for (const QString &fault : textsOutOfTheirBox(panel))
                faults << QStringLiteral("%1 after %2: %3").arg(name, stop.steps.join(", "), fault);
        }
        if (!stop.shot.isEmpty())
            QVERIFY(ui.grab().save(shotPath(language + '-' + stop.shot)));
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
}

ZV_SANDBOXED_TEST_MAIN(ScreensTest, QApplication)
#include "tst_screens.moc"
