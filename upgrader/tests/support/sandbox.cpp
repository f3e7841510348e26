#include "sandbox.h"

#include "systemroot.h"
#include "waitceiling.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUuid>

#include <cstdio>
#include <cstdlib>

namespace {

// Read during static initialisation, before main builds a sandbox, so it keeps the PATH the
// program started with.
const QByteArray HostPath = qgetenv("PATH");

void writeOrFail(const QString &file, const QByteArray &content)
{
    QFileInfo(file).dir().mkpath(QStringLiteral("."));
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(content) != content.size())
        qFatal("sandbox: cannot write %s", qPrintable(file));
}

} // namespace

Sandbox::Sandbox()
{
    const QString base = QStringLiteral(ZV_TEST_TMP_DIR);
    // Twelve characters of a fresh UUID keep the sandboxes of separate test programs apart.
    m_root = base + QStringLiteral("/sandbox-") + QUuid::createUuid().toString(QUuid::Id128).left(12);

    QProcess make;
    make.setProcessChannelMode(QProcess::ForwardedChannels);
    make.start(QStringLiteral("/bin/bash"),
               {sourceDir() + QStringLiteral("/upgrader/tests/support/make-sandbox.sh"), m_root,
                upgraderBinary(), translationsDir()});
    // A failed build, or one running past WaitCeilingMs, ends the whole test program, since no
    // test can run without the tree.
    if (!make.waitForFinished(WaitCeilingMs) || make.exitCode() != 0)
        qFatal("sandbox: could not build %s", qPrintable(m_root));

    // Set before SystemRoot::init, which is then called so that it takes up the new root.
    qputenv(SystemRoot::EnvVariable, QFile::encodeName(m_root));
    SystemRoot::init();
    QDir::setCurrent(workDir());
}

Sandbox::~Sandbox()
{
    // Leaves the tree before deleting it; setting ZV_KEEP_SANDBOX to any non-empty value keeps the
    // tree for inspection.
    QDir::setCurrent(QStringLiteral(ZV_TEST_TMP_DIR));
    if (qEnvironmentVariableIsEmpty("ZV_KEEP_SANDBOX"))
        QDir(m_root).removeRecursively();
}

void Sandbox::writeFile(const QString &fixedPath, const QByteArray &content) const
{
    writeOrFail(path(fixedPath), content);
}

void Sandbox::setToolOutput(const QString &tool, const QByteArray &out) const
{
    writeOrFail(m_root + QStringLiteral("/standin/") + tool + QStringLiteral(".stdout"), out);
}

void Sandbox::setToolStatus(const QString &tool, int status) const
{
    writeOrFail(m_root + QStringLiteral("/standin/") + tool + QStringLiteral(".status"),
                QByteArray::number(status));
}

void Sandbox::setToolScript(const QString &tool, const QByteArray &bashSnippet) const
{
    writeOrFail(m_root + QStringLiteral("/standin/") + tool + QStringLiteral(".sh"), bashSnippet);
}

void Sandbox::removeTool(const QString &tool) const
{
    QFile::remove(m_root + QStringLiteral("/bin/") + tool);
}

QList<Sandbox::Call> Sandbox::calls(const QString &tool) const
{
    QList<Call> result;
    QFile log(m_root + QStringLiteral("/calls.log"));
    // No log yet means no calls.
    if (!log.open(QIODevice::ReadOnly))
        return result;
    const QList<QByteArray> lines = log.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (line.isEmpty())
            continue;
        // Each line is time, tool and arguments separated by tabs, e.g. "12.5\tcp\ta\tb" gives
        // time 12.5, tool cp and args a and b; lines with fewer than two fields are skipped.
        const QStringList fields = QString::fromUtf8(line).split(QLatin1Char('\t'));
        if (fields.size() < 2 || (!tool.isEmpty() && fields.at(1) != tool))
            continue;
        Call call;
        call.time = fields.at(0).toDouble();
        call.tool = fields.at(1);
        call.args = fields.mid(2);
        result.append(call);
    }
    return result;
}

void Sandbox::clearCalls() const
{
    writeOrFail(m_root + QStringLiteral("/calls.log"), QByteArray());
}

QString Sandbox::hostTool(const QString &name)
{
    const QStringList dirs = hostPath().split(QLatin1Char(':'), Qt::SkipEmptyParts);
    // An empty start PATH falls back to /usr/bin and /bin; findExecutable gives an empty string
    // when nothing matches.
    return QStandardPaths::findExecutable(name, dirs.isEmpty() ? QStringList{"/usr/bin", "/bin"} : dirs);
}

QString Sandbox::hostPath()
{
    return QString::fromLocal8Bit(HostPath);
}

QString Sandbox::upgraderBinary()
{
    return QStringLiteral(ZV_UPGRADER_BINARY);
}

QString Sandbox::translationsDir()
{
    return QStringLiteral(ZV_TRANSLATIONS_DIR);
}

QString Sandbox::sourceDir()
{
    return QStringLiteral(ZV_SOURCE_DIR);
}

bool Sandbox::isActive(const Sandbox &sandbox)
{
    const bool active = SystemRoot::isSandboxed() && SystemRoot::sandboxDir() == sandbox.root()
            && qgetenv("PATH") == QFile::encodeName(sandbox.root() + QStringLiteral("/bin"));
    if (!active)
        std::fprintf(stderr, "refusing to run: no sandbox in force for upgrader's system paths\n");
    return active;
}
