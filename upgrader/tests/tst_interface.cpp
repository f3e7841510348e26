/*
 * Drives the real upgrade screen in a shown window and checks it through a recording controller.
 * Each test row gets a fresh QmlHarness from init, which cleanup destroys, so no state carries
 * between rows. Tests click items by object name, emit the controller's signals as if work had
 * finished, and read QML properties back. The recorded call list is the main check, so helpers
 * that do setup clear it afterwards. Data rows describe user actions as short strings that the
 * test bodies split and replay.
 */
#include "qmlharness.h"
#include "sandbox.h"
#include "waitceiling.h"

#include <QAbstractItemModel>
#include <QFontInfo>
#include <QQuickItem>
#include <QtTest>

#include <algorithm>
#include <memory>

// The interface's own logic, driven through the real QML in a real window
// with a recording stand-in for the controller.
class InterfaceTest : public QObject
{
    Q_OBJECT
public:
    // The Sandbox reference is accepted but not stored; these tests reach everything through ui.
    explicit InterfaceTest(Sandbox &) {}

private slots:
    void init();
    void cleanup();

    void startCallsAndTexts();
    void hiddenTab_data();
    void hiddenTab();
    void backToPanelKeepsHighlight_data();
    void backToPanelKeepsHighlight();
    void fileDialogFilterFollowsMode_data();
    void fileDialogFilterFollowsMode();
    void progress_data();
    void progress();
    void newestLineOnTop_data();
    void newestLineOnTop();
    void receiveBoxKeepsNewestLines_data();
    void receiveBoxKeepsNewestLines();
    void finishingSignalReturnsToIdle_data();
    void finishingSignalReturnsToIdle();
    void systemInstallWaitScreen_data();
    void systemInstallWaitScreen();
    void restartDialogAfterHeadBoards_data();
    void restartDialogAfterHeadBoards();
    void testPage_data();
    void testPage();

private:
    QStringList tabOrder() const;
    QStringList receiveBoxLines() const;
    // QVERIFY returns only from this helper, so a failed press does not stop the calling test by
    // itself.
    void pressTitle(int times) { QVERIFY(ui->click("titleArea", times)); }
    void showTestPage();
    void chooseFile(const QString &tab, const QString &path);

    // Created in init and reset in cleanup, so it is only valid while a row runs.
    std::unique_ptr<QmlHarness> ui;
};

void InterfaceTest::init()
{
    ui = std::make_unique<QmlHarness>();
    QVERIFY(ui->isShown());
}

void InterfaceTest::cleanup()
{
    ui.reset();
}

// Labels of the tab rows from top to bottom.
QStringList InterfaceTest::tabOrder() const
{
    // Only the four listed names are looked up, so tab_image never shows up here. A row without a
    // parent or that is hidden counts as absent.
    QList<QQuickItem *> rows;
    for (const char *label : {"software", "firmware", "hardware", "exit"}) {
        QQuickItem *row = ui->item(QStringLiteral("tab_") + label);
        if (row && row->parentItem() && row->isVisible())
            rows << row;
    }
    // Sorting by y gives the on-screen order rather than the lookup order.
    std::sort(rows.begin(), rows.end(), [](QQuickItem *a, QQuickItem *b) { return a->y() < b->y(); });
    QStringList labels;
    for (QQuickItem *row : rows)
        labels << row->objectName().mid(4);
    return labels;
}

// The receive box's rows from top to bottom.
QStringList InterfaceTest::receiveBoxLines() const
{
    // When the property holds no item model, a one-element list naming the problem is returned, so
    // comparisons fail with readable text rather than crashing.
    const auto *model = qobject_cast<QAbstractItemModel *>(ui->property("recvArea", "model").value<QObject *>());
    if (!model)
        return {QStringLiteral("receive box has no model")};
    // If no role is named "line", key() returns 0, which is Qt::DisplayRole.
    const int role = model->roleNames().key("line");
    QStringList lines;
    for (int row = 0; row < model->rowCount(); ++row)
        lines << model->data(model->index(row, 0), role).toString();
    return lines;
}

void InterfaceTest::showTestPage()
{
    // Ten title presses add the hardware tab, as the hiddenTab rows show.
    pressTitle(10);
    QVERIFY(ui->click("tab_hardware"));
    QVERIFY(ui->item("hardwareTest")->isVisible());
    // Clearing here leaves only the calls caused by the step under test.
    ui->controller().calls.clear();
}

void InterfaceTest::chooseFile(const QString &tab, const QString &path)
{
    QVERIFY(ui->click(tab));
    QVERIFY(ui->click("openButton"));
    // Stands in for the dialog's answer; the open click is only recorded and gets no reply of its
    // own.
    emit ui->controller().setFilePath(path);
    QCOMPARE(ui->property("pathText", "text").toString(), path);
    // Update becomes clickable only once a path has arrived.
    QVERIFY(ui->property("updateButton", "enabled").toBool());
}

void InterfaceTest::startCallsAndTexts()
{
    // QCOMPARE on lists checks order too, so these start-up calls must come in exactly this
    // sequence.
    QCOMPARE(ui->controller().calls,
             QStringList({"getSysVersion()", "sysMountParted()", "getShowVersionFlag()", "getDateTime()",
                          "getVersion()"}));
    QVERIFY(ui->item("mainArea")->isVisible());
    QCOMPARE(ui->property("clock", "text").toString(), ui->controller().clockText);
    QCOMPARE(ui->property("versionLabel", "text").toString(), QStringLiteral("version:1.1.0"));
    QCOMPARE(ui->property("tabs", "selectedIndex").toInt(), 0);
    QCOMPARE(ui->property("downloadPage", "handleMode").toString(), QStringLiteral("software"));
    QCOMPARE(ui->property("percentText", "text").toString(), QStringLiteral("0%"));
    QVERIFY(ui->property("openButton", "enabled").toBool());
    QVERIFY(!ui->property("updateButton", "enabled").toBool());
    QVERIFY(!ui->item("hardwareTest")->isVisible());
    // The hardware tab stays hidden until it is unlocked.
    QCOMPARE(tabOrder(), QStringList({"software", "firmware", "exit"}));

    // The requested family resolves to its installed look-alike (setup-deps.sh).
    const QFont clockFont = ui->property("clock", "font").value<QFont>();
    // Both the requested family and the one QFontInfo reports as actually used are pinned, so a
    // change in the installed fonts shows up here.
    QCOMPARE(clockFont.family(), QStringLiteral("Microsoft YaHei"));
    QCOMPARE(QFontInfo(clockFont).family(), QStringLiteral("WenQuanYi Micro Hei"));

    // The clock text follows dateTimeChanged, not only the value read at start-up.
    emit ui->controller().dateTimeChanged(QStringLiteral("2026/12/17 07:00"));
    QCOMPARE(ui->property("clock", "text").toString(), QStringLiteral("2026/12/17 07:00"));
}

// Steps: "title N" presses the title N times, "<label> N" presses that tab.
void InterfaceTest::hiddenTab_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("tabs");
    QTest::addColumn<bool>("testPageShown");

    const QStringList plain{"software", "firmware", "exit"};
    const QStringList withTest{"software", "firmware", "hardware", "exit"};
    // Nine presses fall one short. Twenty presses still list the tab once, so it does not toggle
    // at each tenth press.
    QTest::newRow("nine presses are not enough") << QStringList{"title 9"} << plain << false;
    QTest::newRow("ten presses add the tab") << QStringList{"title 10"} << withTest << false;
    QTest::newRow("twenty presses add it once") << QStringList{"title 20"} << withTest << false;
    // Removing the tab leaves its page on screen.
    QTest::newRow("five presses on it remove it, page stays")
            << QStringList{"title 10", "hardware 5"} << plain << true;
    QTest::newRow("four presses on it keep it") << QStringList{"title 10", "hardware 4"} << withTest << true;
    // Title presses made while the tab is shown add to its count: 1 + 3 + 1 makes five, which
    // removes it.
    QTest::newRow("title presses count towards five")
            << QStringList{"title 10", "hardware 1", "title 3", "hardware 1"} << plain << true;
    // Choosing another tab hides the page but keeps the tab.
    QTest::newRow("another tab hides the page") << QStringList{"title 10", "hardware 1", "firmware 1"} << withTest
                                                << false;
    QTest::newRow("removed tab comes back after ten more")
            << QStringList{"title 10", "hardware 5", "title 10"} << withTest << true;
}

void InterfaceTest::hiddenTab()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, tabs);
    QFETCH(bool, testPageShown);

    for (const QString &step : steps) {
        const QStringList parts = step.split(' ');
        // "title" maps to titleArea and any other label gets the "tab_" prefix. The number is the
        // press count, e.g. "hardware 5" clicks tab_hardware five times.
        const QString target = parts[0] == "title" ? QStringLiteral("titleArea") : "tab_" + parts[0];
        QVERIFY2(ui->click(target, parts[1].toInt()), qPrintable(step));
    }
    QCOMPARE(tabOrder(), tabs);
    QCOMPARE(ui->item("hardwareTest")->isVisible(), testPageShown);
    // The test page and the download page replace each other.
    QCOMPARE(ui->item("downloadPage")->isVisible(), !testPageShown);
    // Rows where the page never changed record no call. Otherwise the last reported visibility
    // must match what is on screen.
    const QStringList visibility = ui->controller().callsOf("hardwareTestVisibleChanged");
    if (!visibility.isEmpty())
        QCOMPARE(visibility.last(), QString("hardwareTestVisibleChanged(%1)").arg(testPageShown ? "true" : "false"));
}

void InterfaceTest::backToPanelKeepsHighlight_data()
{
    QTest::addColumn<QString>("tab");
    QTest::addColumn<int>("selected");

    QTest::newRow("from Software Update") << "tab_software" << 0;
    QTest::newRow("from Firmware Update") << "tab_firmware" << 1;
    // Selecting tab_image leaves selectedIndex at -1.
    QTest::newRow("from System Update") << "tab_image" << -1;
}

void InterfaceTest::backToPanelKeepsHighlight()
{
    QFETCH(QString, tab);
    QFETCH(int, selected);

    QVERIFY(ui->click(tab));
    QCOMPARE(ui->property("tabs", "selectedIndex").toInt(), selected);
    // Clearing here leaves only the exit click's calls for the comparison below.
    ui->controller().calls.clear();

    QVERIFY(ui->click("tab_exit"));
    QCOMPARE(ui->controller().calls, QStringList{"runApp()"});
    QCOMPARE(ui->property("tabs", "selectedIndex").toInt(), selected);
    // The exit row itself never takes the highlight.
    QCOMPARE(ui->property("tab_exit", "backgroundColor").value<QColor>(), QColor(Qt::transparent));
}

void InterfaceTest::fileDialogFilterFollowsMode_data()
{
    QTest::addColumn<QString>("tab");
    QTest::addColumn<QString>("call");

    // The filter text is part of the recorded call. Comparing the whole list also proves there is
    // exactly one openFileDialog call per click.
    QTest::newRow("software") << "tab_software" << "openFileDialog(software, App files (*.zvapk))";
    QTest::newRow("firmware") << "tab_firmware"
                              << "openFileDialog(firmware, Firmware files (*.pga *.mcu *.upd *.zvfpk))";
    QTest::newRow("image") << "tab_image" << "openFileDialog(image, image files (*.raucb))";
}

void InterfaceTest::fileDialogFilterFollowsMode()
{
    QFETCH(QString, tab);
    QFETCH(QString, call);

    QVERIFY(ui->click(tab));
    QVERIFY(ui->click("openButton"));
    QCOMPARE(ui->controller().callsOf("openFileDialog"), QStringList{call});
}

void InterfaceTest::progress_data()
{
    QTest::addColumn<QList<float>>("values");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("barFraction");

    // The bar fraction is the value divided by 100. The text has one decimal, which is dropped
    // when it is zero.
    QTest::newRow("one decimal") << QList<float>{37.46f} << "37.5%" << 0.3746;
    QTest::newRow("whole number without decimals") << QList<float>{37.0f} << "37%" << 0.37;
    QTest::newRow("half rounds up") << QList<float>{0.05f} << "0.1%" << 0.0005;
    QTest::newRow("full") << QList<float>{100.0f} << "100%" << 1.0;
    // 100.5 arrives after 50 and is ignored, so both the text and the bar stay at 50.
    QTest::newRow("above 100 is ignored") << QList<float>{50.0f, 100.5f} << "50%" << 0.5;
}

void InterfaceTest::progress()
{
    QFETCH(QList<float>, values);
    QFETCH(QString, text);
    QFETCH(double, barFraction);

    for (float value : values)
        emit ui->controller().progressChanged(value);
    QCOMPARE(ui->property("percentText", "text").toString(), text);
    // The bar spans the strip less the percentage box and its separator.
    const double full = ui->item("progressStrip")->width() - 146 - 12;
    // Pins the strip at 1260 wide, so a layout change fails here rather than in the fraction
    // check.
    QCOMPARE(full, 1102.0);
    // Example: 37.46 gives 1102 × 0.3746 = 412.8092 px, which must match within 0.01.
    QVERIFY(qAbs(ui->item("progressBar")->width() - full * barFraction) < 0.01);
}

void InterfaceTest::newestLineOnTop_data()
{
    QTest::addColumn<QString>("pane");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("text");

    // Both panes must treat line feeds and order alike.
    for (const QString pane : {"logArea", "recvArea"}) {
        // Only the first line feed is dropped: "one\ntwo\nthree" shows as "onetwo" and "three".
        QTest::addRow("%s: only the first line feed goes", qPrintable(pane))
                << pane << QStringList{"one\ntwo\nthree"} << "onetwo\nthree\n";
        // CR LF ends a line just as LF does.
        QTest::addRow("%s: line ending CR LF", qPrintable(pane)) << pane << QStringList{"done\r\n"} << "done\n";
        QTest::addRow("%s: newest first", qPrintable(pane))
                << pane << QStringList{"first", "second\n"} << "second\nfirst\n";
    }
}

void InterfaceTest::newestLineOnTop()
{
    QFETCH(QString, pane);
    QFETCH(QStringList, lines);
    QFETCH(QString, text);

    // The receive box is on the test page, so that page must be open first.
    if (pane == "recvArea")
        showTestPage();
    for (const QString &line : lines) {
        if (pane == "logArea")
            emit ui->controller().logChanged(line);
        else
            emit ui->controller().ttyTextReceived(line);
    }
    // The receive box shows one row a line.
    const QString shown = pane == "logArea" ? ui->property(pane, "text").toString()
                                            : receiveBoxLines().join('\n') + '\n';
    QCOMPARE(shown, text);
}

void InterfaceTest::receiveBoxKeepsNewestLines_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("top");
    QTest::addColumn<QString>("bottom");

    QStringList lines;
    for (int i = 0; i < 1200; ++i)
        lines << QStringLiteral("line %1").arg(i);
    QTest::newRow("1200 texts of one line") << lines << "line 1199" << "line 200";
    QTest::newRow("one text of 1200 lines") << QStringList{lines.join('\n')} << "line 0line 1" << "line 1000";
    QTest::newRow("newest text on top of full box")
            << (lines + QStringList{"new 1\nnew 2\nnew 3"}) << "new 1new 2" << "line 202";
}

// A flood of lines keeps the newest 1000 on top; the port button empties
// the box.
void InterfaceTest::receiveBoxKeepsNewestLines()
{
    QFETCH(QStringList, texts);
    QFETCH(QString, top);
    QFETCH(QString, bottom);

    showTestPage();
    for (const QString &text : texts)
        emit ui->controller().ttyTextReceived(text);
    const QStringList shown = receiveBoxLines();
    QCOMPARE(shown.size(), 1000);
    QCOMPARE(shown.first(), top);
    QCOMPARE(shown.last(), bottom);
    // The scroll position is only checked after the view has settled, and it must rest at the top
    // where the newest rows are.
    ui->settle();
    QVERIFY(ui->property("recvArea", "atYBeginning").toBool());

    QVERIFY(ui->click("portButton"));
    QCOMPARE(receiveBoxLines(), QStringList());
}

void InterfaceTest::finishingSignalReturnsToIdle_data()
{
    QTest::addColumn<QString>("tab");
    QTest::addColumn<QString>("finishing");

    // Each update mode is paired with the signal that ends it. A head-board status of 0 means one
    // board failed.
    QTest::newRow("application package") << "tab_software" << "updateAppFinished";
    QTest::newRow("microcontroller firmware") << "tab_firmware" << "finished";
    QTest::newRow("head boards, one failed") << "tab_firmware" << "updateBrotherFirmwareFinished(0)";
    QTest::newRow("system bundle failed") << "tab_image" << "updateSystemFinished(false)";
}

// An update locks the screen until its finishing signal; the path stays, so
// the same file installs again without choosing it anew.
void InterfaceTest::finishingSignalReturnsToIdle()
{
    QFETCH(QString, tab);
    QFETCH(QString, finishing);

    RecordingController &controller = ui->controller();
    const QString path = QStringLiteral("/media/usb0/update.file");
    chooseFile(tab, path);
    // Read after chooseFile so that updateClicked can be checked to carry the tab's mode.
    const QString mode = ui->property("downloadPage", "handleMode").toString();
    emit controller.logChanged(QStringLiteral("old line"));

    for (int round = 1; round <= 2; ++round) {
        QVERIFY(ui->click("updateButton"));
        QCOMPARE(controller.callsOf("updateClicked").size(), round);
        QCOMPARE(controller.callsOf("updateClicked").last(), QString("updateClicked(%1, %2)").arg(path, mode));
        QCOMPARE(ui->property("logArea", "text").toString(), QString());
        QVERIFY(!ui->property("tabs", "enabled").toBool());
        QVERIFY(!ui->property("updateButton", "enabled").toBool());
        QVERIFY(!ui->property("openButton", "enabled").toBool());
        // The tab column is locked while the update runs.
        const int selected = ui->property("tabs", "selectedIndex").toInt();
        // Clicks on the locked tab column must record no calls and leave the selection alone.
        const int callCount = controller.calls.size();
        QVERIFY(ui->click("tab_exit"));
        QVERIFY(ui->click("tab_software"));
        QCOMPARE(controller.calls.size(), callCount);
        QCOMPARE(ui->property("tabs", "selectedIndex").toInt(), selected);

        // The row's string picks the signal. Any other string falls through to the head-board
        // signal with status 0.
        if (finishing == "updateAppFinished")
            emit controller.updateAppFinished();
        else if (finishing == "finished")
            emit controller.finished();
        else if (finishing == "updateSystemFinished(false)")
            emit controller.updateSystemFinished(false);
        else
            emit controller.updateBrotherFirmwareFinished(0);

        QVERIFY(ui->property("tabs", "enabled").toBool());
        QVERIFY(ui->property("updateButton", "enabled").toBool());
        QVERIFY(ui->property("openButton", "enabled").toBool());
        // The chosen path survives the finish, which is what lets round two start directly.
        QCOMPARE(ui->property("pathText", "text").toString(), path);
    }
    QCOMPARE(controller.callsOf("openFileDialog").size(), 1);

    // A dialog that is cancelled sends nothing back: the old path stays and
    // "Update" waits for a new choice.
    QVERIFY(ui->click("openButton"));
    QCOMPARE(controller.callsOf("openFileDialog").size(), 2);
    QCOMPARE(ui->property("pathText", "text").toString(), path);
    QVERIFY(!ui->property("updateButton", "enabled").toBool());
}

void InterfaceTest::systemInstallWaitScreen_data()
{
    QTest::addColumn<bool>("success");
    QTest::newRow("success keeps the wait screen until the reboot") << true;
    QTest::newRow("failure closes it") << false;
}

void InterfaceTest::systemInstallWaitScreen()
{
    QFETCH(bool, success);

    chooseFile("tab_image", "/media/usb0/os.raucb");
    QVERIFY(ui->click("updateButton"));
    // The update click alone does not open the wait screen; updateStart does.
    QVERIFY(!ui->property("waitDialog", "opened").toBool());
    emit ui->controller().updateStart();
    QTRY_VERIFY_WITH_TIMEOUT(ui->property("waitDialog", "opened").toBool(), WaitCeilingMs);

    emit ui->controller().updateSystemFinished(success);
    QTest::qWait(300); // a closing popup may fade out
    // On success the wait screen stays up, while the controls unlock either way.
    QCOMPARE(ui->property("waitDialog", "visible").toBool(), success);
    QVERIFY(ui->property("tabs", "enabled").toBool());
    QVERIFY(ui->property("updateButton", "enabled").toBool());
}

void InterfaceTest::restartDialogAfterHeadBoards_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("press");
    QTest::addColumn<QStringList>("calls");

    // Status 1 opens the restart dialog. Only accepting it asks for powerReboot.
    QTest::newRow("all four boards, accepted") << 1 << "acceptButton" << QStringList{"powerReboot()"};
    QTest::newRow("all four boards, rejected") << 1 << "rejectButton" << QStringList();
    // An empty press marks the row in which no dialog may appear.
    QTest::newRow("a board failed: no dialog") << 0 << QString() << QStringList();
}

void InterfaceTest::restartDialogAfterHeadBoards()
{
    QFETCH(int, status);
    QFETCH(QString, press);
    QFETCH(QStringList, calls);

    chooseFile("tab_firmware", "/media/usb0/head.upd");
    QVERIFY(ui->click("updateButton"));
    // Clearing here keeps only the calls that follow the finishing signal.
    ui->controller().calls.clear();
    emit ui->controller().updateBrotherFirmwareFinished(status);
    QVERIFY(ui->property("tabs", "enabled").toBool());
    QVERIFY(ui->property("updateButton", "enabled").toBool());
    if (press.isEmpty()) {
        // A dialog that must not appear cannot be polled for, so a fixed wait gives it a chance to
        // show before the check.
        QTest::qWait(300);
        QVERIFY(!ui->property("restartDialog", "visible").toBool());
        QCOMPARE(ui->controller().calls, calls);
        return;
    }

    QTRY_VERIFY_WITH_TIMEOUT(ui->property("restartDialog", "opened").toBool(), WaitCeilingMs);
    // The dialog is shown with an empty title and item text.
    QCOMPARE(ui->property("restartDialog", "title").toString(), QString());
    QCOMPARE(ui->property("restartDialog", "item").toString(), QString());
    QCOMPARE(ui->property("rejectButton", "text").toString(), QStringLiteral("Reject"));
    QCOMPARE(ui->property("acceptButton", "text").toString(), QStringLiteral("Accept"));
    QVERIFY(ui->item("rejectButton")->isVisible() && ui->item("acceptButton")->isVisible());

    QVERIFY(ui->click(press));
    // Waits for the close to finish before comparing calls, so the calls the close triggers are
    // included.
    QTRY_VERIFY_WITH_TIMEOUT(!ui->property("restartDialog", "visible").toBool(), WaitCeilingMs);
    QCOMPARE(ui->controller().calls, calls);
}

// Steps on the test page: "click <name>", "baud <index>", "ports <a,b>".
void InterfaceTest::testPage_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QString>("portButton");

    // The port opens with the first listed port, ttyACM0, at 9600 baud, and the button then offers
    // Close.
    QTest::newRow("open the selected port")
            << QStringList{"click portButton"} << QStringList{"openTty(ttyACM0, 9600)"} << "Close";
    QTest::newRow("close with the button")
            << QStringList{"click portButton", "click portButton"}
            << QStringList{"openTty(ttyACM0, 9600)", "closeTty()"} << "Open";
    // Changing the baud rate while the port is open closes it rather than reopening it.
    QTest::newRow("baud-rate change while open closes the port")
            << QStringList{"click portButton", "baud 3"} << QStringList{"openTty(ttyACM0, 9600)", "closeTty()"}
            << "Open";
    // A new list closes the port even though none was open, and the next open uses the list's
    // first entry.
    QTest::newRow("new port list closes and offers its ports")
            << QStringList{"ports ttyUSB0,ttyACM1", "click portButton"}
            << QStringList{"closeTty()", "openTty(ttyUSB0, 9600)"} << "Close";
    // The send button sends the send box's default text.
    QTest::newRow("send box, clock test")
            << QStringList{"click sendButton", "click rtcTestButton"}
            << QStringList{"ttySendText(1234567890abcdef)", "rtcTest()"} << "Open";
    QTest::newRow("server switch turns on and off")
            << QStringList{"click serverButton", "click serverButton"}
            << QStringList{"rtcServerClicked(true)", "rtcServerClicked(false)"} << "Open";
}

void InterfaceTest::testPage()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, calls);
    QFETCH(QString, portButton);

    showTestPage();
    // The server switch starts off.
    QCOMPARE(ui->property("serverButton", "text").toString(), QStringLiteral("Rtcserver OFF"));
    for (const QString &step : steps) {
        const QString verb = step.section(' ', 0, 0);
        // section(' ', 1) takes everything after the first space, so "ports a,b" keeps its whole
        // list.
        const QString arg = step.section(' ', 1);
        if (verb == "click") {
            QVERIFY2(ui->click(arg), qPrintable(step));
            if (arg == "serverButton") {
                // After each click the label must match the page's own isRtcServerOpen state.
                const bool on = ui->property("hardwareTest", "isRtcServerOpen").toBool();
                QCOMPARE(ui->property("serverButton", "text").toString(),
                         on ? QStringLiteral("Rtcserver ON") : QStringLiteral("Rtcserver OFF"));
            }
        } else if (verb == "baud") {
            // Sets the combo box's index directly rather than choosing from it by clicking.
            ui->find("baudBox")->setProperty("currentIndex", arg.toInt());
        } else {
            // Example: "ttyUSB0,ttyACM1" becomes a two-port list.
            emit ui->controller().serialListChanged(arg.split(','));
        }
    }
    QCOMPARE(ui->controller().calls, calls);
    QCOMPARE(ui->property("portButton", "text").toString(), portButton);
}

// A full application object is used because the test shows a real window.
ZV_SANDBOXED_TEST_MAIN(InterfaceTest, QApplication)
#include "tst_interface.moc"
