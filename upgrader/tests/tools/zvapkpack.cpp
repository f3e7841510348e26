// Packs an application package for tests and demonstrations:
//   zvapkpack --key PRIVATE.pem --version 1.2.3 [--pre pre.sh] [--post post.sh]
//             --out X.zvapk TAR_OR_DIR
// A directory is archived first (tar -cf, entries relative to the directory);
// any other input must be a tar archive. Every path is checked before the
// package is written, and an error names the path and what is wrong with it.
// A package that cannot be written completely (a full disk) is an error too.
// The output path only ever holds a complete package: until the package
// takes its name it holds the earlier file, or nothing, also when the run
// fails or is ended by a signal. Nor does such a run leave its temporary
// folder behind.
#include "packageoutput.h"
#include "scratchfolder.h"
#include "zvapkbuild.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>

namespace {

struct PackJob
{
    QString input, key, out;
    QString pre, post; // empty when not given
    ZvApkVersion version;
};

int failWith(const QString &text)
{
    std::fprintf(stderr, "zvapkpack: %s\n", qPrintable(text));
    return 1;
}

bool parseVersion(const QString &text, ZvApkVersion &version)
{
    const QRegularExpressionMatch match =
            QRegularExpression(QStringLiteral("^(-?\\d+)\\.(-?\\d+)\\.(-?\\d+)$")).match(text);
    bool ok[3] = {false, false, false};
    if (match.hasMatch())
        version = ZvApkVersion{match.captured(1).toInt(&ok[0]), match.captured(2).toInt(&ok[1]),
                               match.captured(3).toInt(&ok[2])};
    return ok[0] && ok[1] && ok[2];
}

// Why a file cannot be read, or an empty text when it can.
QString unreadable(const QString &what, const QString &path)
{
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        return QString();
    return QStringLiteral("cannot read %1 %2: %3").arg(what, path, file.errorString());
}

// Asked for a pass phrase: notes that the key is encrypted and gives none.
int refusePassPhrase(char *, int, int, void *asked)
{
    *static_cast<bool *>(asked) = true;
    return -1;
}

// Why a readable key file cannot sign, in plain words, or an empty text when
// it holds an unencrypted private key.
QString notPrivateKey(const QString &path)
{
    QFile file(path);
    const QByteArray pem = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    const std::unique_ptr<BIO, decltype(&BIO_free)> source(BIO_new_mem_buf(pem.constData(), pem.size()), &BIO_free);
    bool encrypted = false;
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
            PEM_read_bio_PrivateKey(source.get(), nullptr, refusePassPhrase, &encrypted), &EVP_PKEY_free);
    ERR_clear_error();
    if (key)
        return QString();
    if (encrypted)
        return QStringLiteral("private key %1 is encrypted (--key takes a PEM private key without a pass phrase)")
                .arg(path);
    return QStringLiteral("%1 holds no private key (--key takes a PEM private key)").arg(path);
}

// Why an archive cannot go into a package, whose sizes are 32-bit, or an
// empty text when it fits. `what` names the archive.
QString tooLarge(const QString &archive, const QString &what)
{
    const qint64 size = QFileInfo(archive).size();
    if (size <= qint64(UINT32_MAX))
        return QString();
    return QStringLiteral("%1 is %2 bytes, more than the %3 bytes that a package can hold")
            .arg(what)
            .arg(size)
            .arg(UINT32_MAX);
}

// Why an input that is no folder cannot be packed, or an empty text when it
// is a tar archive that fits into a package.
QString notTarArchive(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read input %1: %2").arg(path, file.errorString());
    // Every header block of a POSIX or GNU tar archive carries "ustar" at offset 257.
    const QByteArray header = file.read(512);
    if (header.size() < 512 || header.mid(257, 5) != "ustar")
        return QStringLiteral("%1 is neither a folder nor a tar archive").arg(path);
    return tooLarge(path, path);
}

// The first input of the job that cannot be used, as an error text.
QString inputProblem(const PackJob &job)
{
    QString problem = QFileInfo(job.input).isDir() ? QString() : notTarArchive(job.input);
    if (problem.isEmpty())
        problem = unreadable(QStringLiteral("private key"), job.key);
    if (problem.isEmpty())
        problem = notPrivateKey(job.key);
    for (const QString &script : {job.pre, job.post}) {
        if (problem.isEmpty() && !script.isEmpty())
            problem = unreadable(QStringLiteral("script"), script);
    }
    return problem;
}

// Why the package cannot be written, or an empty text when it can. Creates
// nothing: the output path holds nothing new until the package is complete.
QString unwritable(const QString &path)
{
    const std::error_code error = PackageOutput::checkWritable(QFile::encodeName(path).toStdString());
    if (!error)
        return QString();
    return QStringLiteral("cannot write package %1: %2").arg(path, QString::fromLocal8Bit(error.message().c_str()));
}

// Writes the package, using `scratch` for the scripts and the archive of a
// folder; returns the error text, or an empty text on success.
QString pack(const PackJob &job, ScratchFolder &scratch)
{
    const QString work = scratch.path();
    // createZvApk takes the scripts by their fixed names from one folder.
    const QList<QPair<QString, QString>> scripts = {{job.pre, work + QStringLiteral("/preinst.sh")},
                                                    {job.post, work + QStringLiteral("/postinst.sh")}};
    for (const auto &[script, copy] : scripts) {
        if (!script.isEmpty() && !QFile::copy(script, copy))
            return QStringLiteral("cannot copy script %1 to %2").arg(script, copy);
    }

    QString tarFile = job.input;
    if (QFileInfo(job.input).isDir()) {
        tarFile = work + QStringLiteral("/app.tar");
        if (!scratch.run({"tar", "-cf", QFile::encodeName(tarFile).toStdString(), "-C",
                          QFile::encodeName(job.input).toStdString(), "."}))
            return QStringLiteral("tar failed on ") + job.input;
        const QString problem = tooLarge(tarFile, QStringLiteral("the archive of ") + job.input);
        if (!problem.isEmpty())
            return problem;
    }

    try {
        ZvApkBuild build;
        if (!build.createZvApk(QFile::encodeName(tarFile).toStdString(), QFile::encodeName(job.out).toStdString(),
                               job.version, QFile::encodeName(job.key).toStdString(),
                               QFile::encodeName(work).toStdString()))
            return QStringLiteral("cannot pack %1 into %2").arg(tarFile, job.out);
    } catch (const std::filesystem::filesystem_error &e) {
        return QStringLiteral("cannot write package %1: %2")
                .arg(job.out, QString::fromLocal8Bit(e.code().message().c_str()));
    } catch (const std::exception &e) {
        return QStringLiteral("cannot sign with private key %1: %2 (--key takes an RSA or EC private key)")
                .arg(job.key, QString::fromLocal8Bit(e.what()));
    }
    return QString();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Packs a tar archive or a directory into a .zvapk package."));
    parser.addHelpOption();
    const QCommandLineOption keyOption(QStringLiteral("key"), QStringLiteral("PEM private key."), QStringLiteral("PEM"));
    const QCommandLineOption versionOption(QStringLiteral("version"), QStringLiteral("Version MAJOR.MINOR.PATCH."),
                                           QStringLiteral("VERSION"));
    const QCommandLineOption preOption(QStringLiteral("pre"), QStringLiteral("Pre-install script."), QStringLiteral("SCRIPT"));
    const QCommandLineOption postOption(QStringLiteral("post"), QStringLiteral("Post-install script."),
                                        QStringLiteral("SCRIPT"));
    const QCommandLineOption outOption(QStringLiteral("out"), QStringLiteral("Package to write."), QStringLiteral("FILE"));
    parser.addOptions({keyOption, versionOption, preOption, postOption, outOption});
    parser.addPositionalArgument(QStringLiteral("TAR_OR_DIR"), QStringLiteral("The application tree or its tar archive."));
    parser.process(app);

    const QStringList inputs = parser.positionalArguments();
    if (inputs.size() != 1 || !parser.isSet(keyOption) || !parser.isSet(outOption) || !parser.isSet(versionOption))
        return failWith(QStringLiteral("--key, --version, --out and one TAR_OR_DIR are required (see --help)"));
    PackJob job{inputs.first(), parser.value(keyOption), parser.value(outOption), parser.value(preOption),
                parser.value(postOption), {}};
    if (!parseVersion(parser.value(versionOption), job.version))
        return failWith(QStringLiteral("version must be MAJOR.MINOR.PATCH"));

    QString problem = inputProblem(job);
    if (!problem.isEmpty())
        return failWith(problem);
    ScratchFolder work(QStringLiteral("zvapkpack"));
    if (!work.isValid())
        return failWith(QStringLiteral("cannot create a temporary folder"));
    problem = unwritable(job.out);
    if (problem.isEmpty())
        problem = pack(job, work);
    if (problem.isEmpty())
        return 0;
    return failWith(problem);
}
