/*
 * Prepares and runs the upgrader's interface. Paths are resolved through SystemRoot once it is
 * initialised, the language stored in the settings file picks a translation, and QML is loaded
 * with an UpgradeHanlde object exposed as "upgradeHanlde". After the event loop returns, the
 * objects made here are deleted and the loop's result becomes the exit code.
 */
#include "qt_spdloguse.h"
#include "systemroot.h"
#include "upgradehanlde.h"

#include <QApplication>
#include <QDebug>
#include <QEvent>
#include <QIcon>
#include <QMap>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickWindow>
#include <QSettings>
#include <QTranslator>

static const QString language_path = QStringLiteral("/opt/zelvor_config/config.ini");

// Qt language id (QLocale::Language) -> compiled translation in "translations/".
static const QMap<int, QString> language_map = {
    {25, QStringLiteral("zh_CN.qm")},
    {31, QStringLiteral("en.qm")},
    {37, QStringLiteral("fr.qm")},
    {42, QStringLiteral("de.qm")},
    {58, QStringLiteral("it.qm")},
    {59, QStringLiteral("ja_JP.qm")},
    {91, QStringLiteral("pt.qm")},
    {111, QStringLiteral("es.qm")},
};

// Owned here: each call to language_changed deletes the one it replaces.
static QTranslator *translator = nullptr;

// The old translator goes first, so an id without a map entry leaves the interface with no
// translation at all.
void language_changed(int id)
{
    if (translator) {
        qApp->removeTranslator(translator);
        delete translator;
        translator = nullptr;
    }

    const auto entry = language_map.constFind(id);
    if (entry == language_map.constEnd())
        return;

    translator = new QTranslator();
    // A missing translation leaves the empty translator installed: the
    // interface keeps its English source texts.
    (void)translator->load(QStringLiteral("translations/") + entry.value());
    qApp->installTranslator(translator);

    // Sent after the new translator is installed, so that anything retranslating on this event
    // sees the new texts.
    QEvent languageChange(QEvent::LanguageChange);
    QCoreApplication::sendEvent(qApp, &languageChange);
}

int main(int argc, char *argv[])
{
    // Runs first: every SystemRoot::path below depends on it.
    SystemRoot::init();

    QIcon::setThemeName(QStringLiteral("Adwaita"));
    QIcon::setThemeSearchPaths(QStringList() << SystemRoot::path(QStringLiteral("/usr/share/icons")));

    auto *app = new QApplication(argc, argv);
    // Set after the application exists, so Qt no longer acts on it: the
    // interface runs one interface pixel per screen pixel.
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);

    InitQtSpdLog(SystemRoot::path(QStringLiteral("/opt/log/upgrade/")), QStringLiteral("upgrade"));
    qInstallMessageHandler(QtSpdLogMessageOutPut);

    auto *settings = new QSettings(SystemRoot::path(language_path), QSettings::IniFormat);
    settings->beginGroup(QStringLiteral("setting"));
    const QVariant language = settings->value(QStringLiteral("language"), QVariant());
    // Without a stored language this stays English. A stored text that is no number gives 0
    // through toInt, which has no map entry, so no translator is installed.
    int id = QLocale::English;
    if (!language.isNull()) {
        id = language.toInt();
        qInfo() << "-----------------------------------restart----------------------------------";
        qDebug() << "language id:" << id;
    }
    settings->endGroup();
    language_changed(id);

    QQuickWindow::setSceneGraphBackend(QSGRendererInterface::OpenGL);

    auto *upgradeHanlde = new UpgradeHanlde(nullptr);

    auto *engine = new QQmlApplicationEngine();
    // Set before load, so main.qml finds the object while it is being created.
    engine->rootContext()->setContextProperty(QStringLiteral("upgradeHanlde"), upgradeHanlde);

    const QUrl url(QStringLiteral("qrc:/qml/main.qml"));
    // Queued, and only for main.qml's own URL: a failed load ends the event loop with -1.
    QObject::connect(engine, &QQmlApplicationEngine::objectCreated, app,
                     [url](QObject *obj, const QUrl &objUrl) {
                         if (!obj && url == objUrl)
                             QCoreApplication::exit(-1);
                     },
                     Qt::QueuedConnection);
    engine->load(url);
    upgradeHanlde->setEngine(engine);

    const int result = app->exec();

    // Everything made here is deleted once exec has returned, the application last.
    delete upgradeHanlde;
    delete engine;
    delete settings;
    delete app;
    return result;
}
