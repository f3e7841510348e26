/*
 * Checks each of the eight upgrader translation files against the keys that lupdate extracts from
 * the current C++ and QML sources. initTestCase runs lupdate once into keys.ts inside m_tmp and
 * keeps the path in m_sourceKeysTs. Each data row then parses one language file with readTs and
 * compares its sorted keys with those of keys.ts. It then flags unfinished, empty or copied
 * translations, checks that one message names a tab label, and runs lrelease, whose summary must
 * count every message as finished.
 */
#include "sandbox.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

// The eight translation files hold a real translation of every key that the
// interface and the controller look up, as lupdate finds them in the sources
// today, and lrelease reports none of them untranslated.
class TranslationsTest : public QObject
{
    Q_OBJECT
public:
    explicit TranslationsTest(Sandbox &) {}

private slots:
    void initTestCase();
    void everyKeyTranslated_data();
    void everyKeyTranslated();

private:
    QString m_sourceKeysTs;
    QTemporaryDir m_tmp;
};

struct Message
{
    QString context;
    QString source;
    QString translation;
    QString type; // "unfinished", "obsolete", "vanished" or empty
};

// Reads elements in document order: a <name> sets the context for the messages that follow, a
// <message> starts a fresh record, and each <translation> appends a copy. A message without a
// translation is therefore never listed, and an unopenable file gives an empty list.
static QList<Message> readTs(const QString &path)
{
    QList<Message> messages;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return messages;
    QXmlStreamReader xml(&file);
    QString context;
    Message message;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (xml.name() == QLatin1String("message")) {
            message = Message{context, {}, {}, {}};
        } else if (xml.name() == QLatin1String("source")) {
            message.source = xml.readElementText();
        } else if (xml.name() == QLatin1String("translation")) {
            message.type = xml.attributes().value(QLatin1String("type")).toString();
            message.translation = xml.readElementText();
            messages << message;
        }
    }
    return messages;
}

// Sorting lets two files with the same messages in a different order compare equal. Duplicates are
// kept, so a key that appears twice in one file and once in the other makes the comparison fail.
static QStringList keys(const QList<Message> &messages)
{
    QStringList keys;
    for (const Message &message : messages)
        keys << message.context + QStringLiteral(" | ") + message.source;
    keys.sort();
    return keys;
}

// Returns visible text rather than an empty string for a missing key. The caller's contains()
// would pass on an empty tab name, but it fails on this text and shows the key in the message.
static QString translationOf(const QList<Message> &messages, const char *context, const char *source)
{
    for (const Message &message : messages) {
        if (message.context == QLatin1String(context) && message.source == QLatin1String(source))
            return message.translation;
    }
    return QStringLiteral("(no key %1 | %2)").arg(context, source);
}

// On a timeout after 60 s or a nonzero exit, returns "<tool> failed: <output>". Callers only print
// this text, and their own checks then fail.
static QString run(const QString &tool, const QStringList &args)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(Sandbox::hostTool(tool), args);
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return QStringLiteral("%1 failed: %2").arg(tool, QString::fromLocal8Bit(process.readAll()));
    return QString::fromLocal8Bit(process.readAll());
}

void TranslationsTest::initTestCase()
{
    // The keys of the sources as they are now, in a file of their own.
    QVERIFY(m_tmp.isValid());
    const QDir upgrader(Sandbox::sourceDir() + QStringLiteral("/upgrader"));
    QStringList sources;
    for (const QFileInfo &file : upgrader.entryInfoList({"*.cpp", "*.h"}, QDir::Files))
        sources << file.filePath();
    for (const QFileInfo &file : QDir(upgrader.filePath("qml")).entryInfoList({"*.qml"}, QDir::Files))
        sources << file.filePath();
    m_sourceKeysTs = m_tmp.filePath(QStringLiteral("keys.ts"));
    // "-locations none" leaves out source references, so keys.ts holds only contexts and sources.
    const QString output = run(QStringLiteral("lupdate"),
                               QStringList{"-locations", "none"} + sources + QStringList{"-ts", m_sourceKeysTs});
    QVERIFY2(QFile::exists(m_sourceKeysTs), qPrintable(output));
    // An empty key list would let a language file with no messages match, so it is rejected here.
    QVERIFY(!readTs(m_sourceKeysTs).isEmpty());
}

void TranslationsTest::everyKeyTranslated_data()
{
    QTest::addColumn<QString>("tsFile");

    for (const char *language : {"zh_CN", "en", "fr", "de", "it", "ja_JP", "pt", "es"})
        QTest::newRow(language) << Sandbox::sourceDir() + QStringLiteral("/upgrader/translations/") + language
                                           + QStringLiteral(".ts");
}

void TranslationsTest::everyKeyTranslated()
{
    QFETCH(QString, tsFile);
    // The English row must repeat every source exactly. Every other row must differ from the
    // source; for example, a French translation equal to its English source is reported as "a copy
    // of the English".
    const bool english = QString(QTest::currentDataTag()) == QLatin1String("en");

    const QList<Message> messages = readTs(tsFile);
    QCOMPARE(keys(messages), keys(readTs(m_sourceKeysTs)));

    QStringList faults;
    for (const Message &message : messages) {
        const QString key = message.context + QStringLiteral(" | ") + message.source;
        // The type attribute is checked first, so an entry marked unfinished is reported as such
        // even when it already holds text.
        if (!message.type.isEmpty())
            faults << key + QStringLiteral(": ") + message.type;
        else if (message.translation.trimmed().isEmpty())
            faults << key + QStringLiteral(": empty");
        else if (english != (message.translation == message.source))
            faults << key + (english ? QStringLiteral(": differs from the source")
                                     : QStringLiteral(": a copy of the English"));
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));

    // The line after a microcontroller download sends the technician to the
    // tab by the name the tab shows.
    const QString tab = translationOf(messages, "ExTabButton", "Back to Panel UI");
    const QString completion = translationOf(messages, "UpgradeHanlde",
                                             "write data finished ! please click 'Back to Panel UI' run you'r App.");
    QVERIFY2(completion.contains(tab), qPrintable(completion + " does not name " + tab));

    const QString report = run(QStringLiteral("lrelease"), {tsFile, "-qm", m_tmp.filePath(QStringLiteral("out.qm"))});
    // For example, a file with 120 parsed messages must make lrelease print "(120 finished and 0
    // unfinished)". The summary therefore also fails if lrelease counts a message that readTs
    // skipped.
    const QString allFinished = QStringLiteral("(%1 finished and 0 unfinished)").arg(messages.size());
    QVERIFY2(report.contains(allFinished) && !report.contains(QLatin1String("untranslated")), qPrintable(report));
}

ZV_SANDBOXED_TEST_MAIN(TranslationsTest, QCoreApplication)
#include "tst_translations.moc"
