// Packs an application package for tests and demonstrations:
//   zvapkpack --key PRIVATE.pem --version 1.2.3 [--pre pre.sh] [--post post.sh]
//             --out X.zvapk TAR_OR_DIR
// A directory is archived first (tar -cf, entries relative to the directory).
#include "zvapkbuild.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdio>
#include <stdexcept>

namespace {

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

bool archiveDirectory(const QString &dir, const QString &tarFile)
{
    QProcess tar;
    tar.setProcessChannelMode(QProcess::ForwardedChannels);
    tar.start(QStringLiteral("tar"), {QStringLiteral("-cf"), tarFile, QStringLiteral("-C"), dir, QStringLiteral(".")});
    return tar.waitForFinished(-1) && tar.exitStatus() == QProcess::NormalExit && tar.exitCode() == 0;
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
    ZvApkVersion version;
    if (!parseVersion(parser.value(versionOption), version))
        return failWith(QStringLiteral("version must be MAJOR.MINOR.PATCH"));

    QTemporaryDir work;
    if (!work.isValid())
        return failWith(QStringLiteral("cannot create a temporary folder"));
    // createZvApk takes the scripts by their fixed names from one folder.
    const QList<QPair<QCommandLineOption, QString>> scripts = {{preOption, QStringLiteral("/preinst.sh")},
                                                               {postOption, QStringLiteral("/postinst.sh")}};
    for (const auto &[option, name] : scripts) {
        if (parser.isSet(option) && !QFile::copy(parser.value(option), work.path() + name))
            return failWith(QStringLiteral("cannot read script ") + parser.value(option));
    }

    QString tarFile = inputs.first();
    if (QFileInfo(tarFile).isDir()) {
        tarFile = work.path() + QStringLiteral("/app.tar");
        if (!archiveDirectory(inputs.first(), tarFile))
            return failWith(QStringLiteral("tar failed on ") + inputs.first());
    }

    try {
        ZvApkBuild build;
        if (!build.createZvApk(QFile::encodeName(tarFile).toStdString(),
                               QFile::encodeName(parser.value(outOption)).toStdString(), version,
                               QFile::encodeName(parser.value(keyOption)).toStdString(),
                               QFile::encodeName(work.path()).toStdString()))
            return failWith(QStringLiteral("cannot read the archive or write the package"));
    } catch (const std::exception &e) {
        return failWith(QStringLiteral("signing failed: ") + QString::fromLocal8Bit(e.what()));
    }
    return 0;
}
