/*
 * Builds test material for the package installer: an RSA key pair and signatures from the openssl
 * tool, tar archives, and package files assembled into a 96-byte header plus payload parts. File
 * helpers write, read and snapshot folder trees, so tests can compare them before and after an
 * install. prepare lays out a numbered folder per install, and run calls ZvApkBuild::upgrade on
 * it, recording every progress report. StdCapture sends a file descriptor into a file and collects
 * what was written there.
 */
#include "zvapkfixture.h"

#include "sandbox.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtEndian>

#include <unistd.h>
#include <fcntl.h>

#include <cstdio>
#include <iostream>

namespace {

// Input goes to the tool's stdin, which is then closed so a tool reading it sees end of file.
// Fails when the start takes over 10 s or the run over 60 s, on a crash or on a non-zero exit;
// only the last two log the tool's standard error.
bool runTool(const QString &tool, const QStringList &args, const QByteArray &input = QByteArray(),
             QByteArray *output = nullptr)
{
    QProcess process;
    process.start(Sandbox::hostTool(tool), args);
    if (!process.waitForStarted(10000))
        return false;
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(60000))
        return false;
    if (output)
        *output = process.readAllStandardOutput();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning("%s failed: %s", qPrintable(tool), process.readAllStandardError().constData());
        return false;
    }
    return true;
}

QByteArray le32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// Cuts or zero-pads text to exactly `size` bytes; e.g. "ZvApkV1.0" in a 16-byte field gets 7 zero
// bytes.
QByteArray field(const QByteArray &text, int size)
{
    QByteArray bytes = text.left(size);
    bytes.append(QByteArray(size - bytes.size(), '\0'));
    return bytes;
}

} // namespace

StdCapture::StdCapture(int fd) : m_fd(fd)
{
    static int counter = 0;
    m_file = QDir::currentPath() + QStringLiteral("/captured-%1-%2.txt").arg(fd).arg(++counter);
    // Buffered C++ and C output is flushed first, so text written before the capture goes to the
    // old destination and not into the file.
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    const int file = ::open(QFile::encodeName(m_file).constData(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
    // The duplicate keeps the original destination for text() to put back; the file's own
    // descriptor can be closed because fd now refers to the file.
    m_saved = ::dup(fd);
    ::dup2(file, fd);
    ::close(file);
}

StdCapture::~StdCapture()
{
    text();
}

QByteArray StdCapture::text()
{
    // m_saved of -1 marks that capturing has stopped, so later calls and the destructor only
    // return the stored text.
    if (m_saved >= 0) {
        std::cout.flush();
        std::cerr.flush();
        std::fflush(nullptr);
        ::dup2(m_saved, m_fd);
        ::close(m_saved);
        m_saved = -1;
        m_text = ZvApkFixture::readFile(m_file);
        QFile::remove(m_file);
    }
    return m_text;
}

ZvApkFixture::ZvApkFixture(const QString &dir) : m_dir(dir)
{
    QDir().mkpath(dir);
    const auto makePair = [](const QString &privateFile, const QString &publicFile) {
        return runTool(QStringLiteral("openssl"),
                       {QStringLiteral("genpkey"), QStringLiteral("-algorithm"), QStringLiteral("RSA"),
                        QStringLiteral("-pkeyopt"), QStringLiteral("rsa_keygen_bits:2048"), QStringLiteral("-out"),
                        privateFile})
                && runTool(QStringLiteral("openssl"),
                           {QStringLiteral("pkey"), QStringLiteral("-in"), privateFile, QStringLiteral("-pubout"),
                            QStringLiteral("-out"), publicFile});
    };
    // Valid only when both pairs were made; the second private key only serves to derive a public
    // key that does not match privateKey().
    m_valid = makePair(privateKey(), publicKey())
            && makePair(m_dir + QStringLiteral("/other-private.pem"), otherPublicKey());
}

QByteArray ZvApkFixture::sign(const QByteArray &data) const
{
    QByteArray signature;
    runTool(QStringLiteral("openssl"),
            {QStringLiteral("dgst"), QStringLiteral("-sha256"), QStringLiteral("-sign"), privateKey()}, data,
            &signature);
    return signature;
}

QByteArray ZvApkFixture::assemble(const ZvApkParts &parts) const
{
    const QByteArray md5 = parts.md5.value_or(QCryptographicHash::hash(parts.tar, QCryptographicHash::Md5).toHex());
    // value_or evaluates its argument in any case, so openssl runs here even when a signature is
    // given; the default signs the 32-character hex text, not the tar.
    const QByteArray signature = parts.signature.value_or(sign(md5));

    QByteArray package;
    package += field(parts.magic, 16);
    package += field(md5, 32);
    package += field(parts.afterMd5, 4);
    package += le32(quint32(parts.version.major)) + le32(quint32(parts.version.minor))
            + le32(quint32(parts.version.patch));
    package += field(parts.buildTime, 16);
    package += le32(parts.tarSize.value_or(quint32(parts.tar.size())));
    package += le32(parts.signatureSize.value_or(quint32(signature.size())));
    package += le32(parts.preinstSize.value_or(quint32(parts.preinst.size())));
    package += le32(parts.postinstSize.value_or(quint32(parts.postinst.size())));
    // 16 magic + 32 md5 + 4 + 3×4 version + 16 build time + 4×4 sizes = 96.
    Q_ASSERT(package.size() == 96);
    // Size fields may be overridden to disagree with the parts; the body order is signature,
    // preinst, postinst, tar, then the trailer.
    return package + signature + parts.preinst + parts.postinst + parts.tar + parts.trailer;
}

QByteArray ZvApkFixture::tarOf(const QString &folder)
{
    QByteArray tar;
    runTool(QStringLiteral("tar"), {QStringLiteral("-cf"), QStringLiteral("-"), QStringLiteral("-C"), folder,
                                    QStringLiteral(".")},
            QByteArray(), &tar);
    return tar;
}

void ZvApkFixture::writeTree(const QString &folder, const QList<QPair<QString, QByteArray>> &files)
{
    QDir().mkpath(folder);
    for (const auto &[name, content] : files)
        writeFile(folder + QLatin1Char('/') + name, content);
}

void ZvApkFixture::writeFile(const QString &file, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(file).path());
    QFile f(file);
    // An open failure or a short write ends the test process through qFatal instead of returning.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(file));
}

QByteArray ZvApkFixture::readFile(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QMap<QString, QByteArray> ZvApkFixture::treeOf(const QString &folder)
{
    QMap<QString, QByteArray> tree;
    // Hidden files and subfolders are included; keys are relative, e.g. "sub/a.txt".
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        tree.insert(QDir(folder).relativeFilePath(file), readFile(file));
    }
    return tree;
}

QMap<QString, QString> ZvApkFixture::shapeOf(const QString &folder)
{
    namespace fs = std::filesystem;
    QMap<QString, QString> shape;
    const fs::path root = QFile::encodeName(folder).toStdString();
    std::error_code error;
    // The first error ends the walk, leaving what was seen so far; symlink_status reports links as
    // links, not as their targets.
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        const fs::file_status status = it->symlink_status();
        // Only the permission bits, written in octal: mode 0755 gives "755".
        const QString mode = QString::number(int(status.permissions()) & 07777, 8);
        const QString name = QString::fromStdString(it->path().lexically_relative(root).string());
        const QString file = QString::fromStdString(it->path().string());
        if (fs::is_symlink(status))
            shape.insert(name, QStringLiteral("link -> ") + QString::fromStdString(fs::read_symlink(it->path()).string()));
        else if (fs::is_directory(status))
            shape.insert(name, QStringLiteral("dir ") + mode);
        else
            shape.insert(name, QStringLiteral("file ") + mode + QLatin1Char(' ')
                                   + QCryptographicHash::hash(readFile(file), QCryptographicHash::Md5).toHex());
    }
    return shape;
}

ZvApkInstall ZvApkFixture::prepare(const QByteArray &package)
{
    ZvApkInstall install;
    // The counter gives each call a fresh folder, install-1, install-2 and so on, removing any
    // leftover first; only config/ is made, and the other paths are left to the installer.
    install.dir = m_dir + QStringLiteral("/install-") + QString::number(++m_installs);
    QDir(install.dir).removeRecursively();
    QDir().mkpath(install.dir + QStringLiteral("/config"));
    install.package = install.dir + QStringLiteral("/package.zvapk");
    install.temp = install.dir + QStringLiteral("/upgrade_tmp");
    install.target = install.dir + QStringLiteral("/app");
    install.backup = install.dir + QStringLiteral("/backup_app");
    install.config = install.dir + QStringLiteral("/config/config.ini");
    writeFile(install.package, package);
    return install;
}

void ZvApkFixture::run(ZvApkBuild &build, ZvApkInstall &install, const QString &publicKey, int current)
{
    // Reports are cleared per run, then appended in the order the installer calls back.
    install.reports.clear();
    install.result = build.upgrade(
            install.str(install.package), publicKey.toStdString(), install.str(install.temp),
            install.str(install.target), install.str(install.backup), install.str(install.config),
            [&install](float pct, int code, const std::string &msg, bool busy) {
                install.reports.append(ZvApkReport{pct, code, msg, busy});
            },
            [current] { return current; });
}
