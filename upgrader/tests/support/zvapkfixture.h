#ifndef ZVAPKFIXTURE_H
#define ZVAPKFIXTURE_H

#include "zvapkbuild.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

#include <optional>
#include <string>

// Test support for application packages: keys made with the openssl tool,
// packages assembled byte by byte (independently of ZvApkBuild's writer),
// and an install run that records every progress report.

struct ZvApkReport
{
    float pct = 0;
    int code = 0;
    std::string msg;
    bool busy = false;
};

// The parts of a package as they go into the file. Sizes default to the
// lengths of the parts; the md5 field defaults to the MD5 of `tar`, the
// signature to an openssl signature of that field.
struct ZvApkParts
{
    QByteArray magic = "ZvApkV1.0";
    std::optional<QByteArray> md5;          // up to 32 characters, then zeros
    QByteArray afterMd5 = QByteArray(4, '\0');
    ZvApkVersion version{1, 0, 0};
    QByteArray buildTime = "20260307090503";
    std::optional<QByteArray> signature;
    QByteArray preinst;                      // already base64
    QByteArray postinst;
    QByteArray tar;
    QByteArray trailer;                      // bytes after the archive
    std::optional<quint32> tarSize, signatureSize, preinstSize, postinstSize;
};

struct ZvApkInstall
{
    bool result = false;
    QList<ZvApkReport> reports;
    QString dir, package, temp, target, backup, config;

    std::string str(const QString &path) const { return path.toStdString(); }
};

// Captures what this process and its children write to standard output or
// standard error (file descriptor 1 or 2) while it lives.
class StdCapture
{
public:
    explicit StdCapture(int fd = 1);
    ~StdCapture();
    StdCapture(const StdCapture &) = delete;
    StdCapture &operator=(const StdCapture &) = delete;
    // Stops capturing (once) and returns everything captured.
    QByteArray text();

private:
    int m_fd;
    int m_saved = -1;
    QString m_file;
    QByteArray m_text;
};

class ZvApkFixture
{
public:
    // Makes `dir` and an RSA key pair (and a second, unrelated public key) in it.
    explicit ZvApkFixture(const QString &dir);

    bool isValid() const { return m_valid; }
    QString privateKey() const { return m_dir + QStringLiteral("/private.pem"); }
    QString publicKey() const { return m_dir + QStringLiteral("/public.pem"); }
    QString otherPublicKey() const { return m_dir + QStringLiteral("/other-public.pem"); }

    // SHA-256 signature of `data` by the fixture's private key, by the openssl tool.
    QByteArray sign(const QByteArray &data) const;
    QByteArray assemble(const ZvApkParts &parts) const;

    // A tar archive of the folder's contents (entries "./..."), by the tar tool.
    static QByteArray tarOf(const QString &folder);
    // Writes files (relative name -> content) below a folder, making it.
    static void writeTree(const QString &folder, const QList<QPair<QString, QByteArray>> &files);
    static void writeFile(const QString &file, const QByteArray &content);
    static QByteArray readFile(const QString &file);
    // Relative path -> content of every regular file below a folder.
    static QMap<QString, QByteArray> treeOf(const QString &folder);
    // Relative path -> what the entry is, links not followed: "dir <mode>",
    // "file <mode> <md5 of the content>" or "link -> <target>".
    static QMap<QString, QString> shapeOf(const QString &folder);

    // A fresh folder with the installer's working paths laid out:
    // package.zvapk, upgrade_tmp/, app/ (target), backup_app/, config/config.ini.
    ZvApkInstall prepare(const QByteArray &package);
    // Runs the installer on a prepared folder; `current` is what the
    // current-progress callback answers.
    static void run(ZvApkBuild &build, ZvApkInstall &install, const QString &publicKey, int current = 50);

private:
    QString m_dir;
    int m_installs = 0;
    bool m_valid = false;
};

#endif // ZVAPKFIXTURE_H
