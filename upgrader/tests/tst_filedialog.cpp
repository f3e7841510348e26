// The file chooser of openFileDialog: folder and filter by type, the widget
// dialog's settings and icon sizes, and what is handed back to the interface.
#include "sandbox.h"
#include "upgradehanlde.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

// Each row of chooser_data makes one modal openFileDialog call. m_sandbox turns absolute folders
// such as /media into sandbox paths, both for writing the file and for comparing the dialog's
// directory.
class FileDialogTest : public QObject
{
    Q_OBJECT
public:
    explicit FileDialogTest(Sandbox &sandbox) : m_sandbox(sandbox) {}

private slots:
    void chooser_data();
    void chooser();

private:
    Sandbox &m_sandbox;
};

// Snapshot of the dialog, taken by the timer while the dialog is still open, because
// openFileDialog has closed it by the time the comparisons run. The flags start false, so a dialog
// that never appeared fails the checks.
struct SeenDialog
{
    QString title, directory;
    QStringList filters;
    QSize size, listIcons, grid, sidebarIcons;
    bool widgetDialog = false, singleExistingFile = false, iconMode = false;
};

void FileDialogTest::chooser_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("callerFilter");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("shownFilter");
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("accept");
    QTest::addColumn<bool>("emitted");

    // The shown filter is the text the dialog actually carries for the type, not the caller's
    // text. Here it ends in a space before the closing parenthesis, and the image row expects a
    // different label from the one the caller passed.
    QTest::newRow("software") << "software" << "App files (*.zvapk)" << "/media" << "App files (*.zvapk )"
                              << "app.zvapk" << true << true;
    QTest::newRow("firmware") << "firmware" << "Firmware files (*.pga *.mcu *.upd *.zvfpk)" << "/media"
                              << "Firmware files (*.pga *.mcu *.upd *.zvfpk)" << "board.upd" << true << true;
    QTest::newRow("image") << "image" << "image files (*.raucb)" << "/media" << "Firmware files (*.raucb)"
                           << "system.raucb" << true << true;
    // The img row is accepted like the others, but it expects no setFilePath signal.
    QTest::newRow("img: logged only") << "img" << "Images (*.img)" << "/media" << "Images (*.img)" << "disk.img"
                                      << true << false;
    // A type outside the listed ones opens in /home/printer instead of /media.
    QTest::newRow("other type") << "notes" << "Text (*.txt)" << "/home/printer" << "Text (*.txt)" << "a.txt"
                                << true << true;
    // Rejecting the dialog sends nothing, but every dialog setting is still checked.
    QTest::newRow("cancelled") << "software" << "App files (*.zvapk)" << "/media" << "App files (*.zvapk )"
                               << "app.zvapk" << false << false;
}

void FileDialogTest::chooser()
{
    QFETCH(QString, type);
    QFETCH(QString, callerFilter);
    QFETCH(QString, folder);
    QFETCH(QString, shownFilter);
    QFETCH(QString, file);
    QFETCH(bool, accept);
    QFETCH(bool, emitted);

    const QString path = m_sandbox.path(folder + QLatin1Char('/') + file);
    // The file is written because the dialog runs in ExistingFile mode, which is checked below, so
    // the typed name must refer to a real file.
    m_sandbox.writeFile(folder + QLatin1Char('/') + file, "content");

    UpgradeHanlde controller;
    QSignalSpy chosen(&controller, &UpgradeHanlde::setFilePath);
    SeenDialog seen;
    QTimer poll;
    // Looks at the dialog once it runs modally, then picks the file or cancels.
    connect(&poll, &QTimer::timeout, this, [&] {
        QFileDialog *dialog = nullptr;
        // The last visible QFileDialog among the top-level widgets is the one used.
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (widget->isVisible() && qobject_cast<QFileDialog *>(widget))
                dialog = qobject_cast<QFileDialog *>(widget);
        }
        // Until exec shows the dialog there is none to find, and the next 50 ms tick looks again.
        if (!dialog)
            return;
        // Retried on every tick until the dialog is gone.
        seen.title = dialog->windowTitle();
        seen.directory = dialog->directory().absolutePath();
        seen.filters = dialog->nameFilters();
        seen.size = dialog->size();
        seen.widgetDialog = dialog->testOption(QFileDialog::DontUseNativeDialog);
        seen.singleExistingFile = dialog->fileMode() == QFileDialog::ExistingFile;
        // listView, sidebar and fileNameEdit are child names of Qt's widget-based dialog. Without
        // them these fields keep their defaults and the comparisons fail.
        if (auto *list = dialog->findChild<QListView *>(QStringLiteral("listView"))) {
            seen.iconMode = list->viewMode() == QListView::IconMode;
            seen.listIcons = list->iconSize();
            seen.grid = list->gridSize();
        }
        if (auto *sidebar = dialog->findChild<QListView *>(QStringLiteral("sidebar")))
            seen.sidebarIcons = sidebar->iconSize();
        if (accept) {
            // Typed into the name box, as a technician would (selectFile
            // leaves a focused name box alone).
            dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(file);
            static_cast<QDialog *>(dialog)->accept(); // as the "Open" button does
        } else {
            dialog->reject();
        }
    });
    // The timer fires inside the event loop that the modal dialog runs during openFileDialog, and
    // that is the only way the lambda can reach and close it.
    poll.start(50);
    // Returns only after the lambda has accepted or rejected the dialog.
    controller.openFileDialog(type, callerFilter);
    poll.stop();

    QCOMPARE(seen.title, QStringLiteral("Open Image"));
    QCOMPARE(seen.directory, m_sandbox.path(folder));
    QCOMPARE(seen.filters, QStringList{shownFilter});
    QCOMPARE(seen.size, QSize(800, 600));
    QVERIFY(seen.widgetDialog);
    QVERIFY(seen.singleExistingFile);
    QVERIFY(seen.iconMode);
    QCOMPARE(seen.listIcons, QSize(48, 48));
    QCOMPARE(seen.grid, QSize(78, 78));
    QCOMPARE(seen.sidebarIcons, QSize(48, 48));
    // At most one emission, whose first argument must be the sandboxed absolute path built above.
    QCOMPARE(chosen.count(), emitted ? 1 : 0);
    if (emitted)
        QCOMPARE(chosen.at(0).at(0).toString(), path);
}

ZV_SANDBOXED_TEST_MAIN(FileDialogTest, QApplication)
#include "tst_filedialog.moc"
