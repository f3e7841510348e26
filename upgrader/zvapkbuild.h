#ifndef ZVAPKBUILD_H
#define ZVAPKBUILD_H

#include "installprograms.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <istream>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

// Application packages (.zvapk): one signed file that carries a new version
// of the printer application as a tar archive plus optional install scripts.
//
// Layout: a 96-byte header, then the signature, the base64 preinst script,
// the base64 postinst script and the tar archive, back to back. The header's
// md5 field is the lower-case hex MD5 of the archive; the signature (SHA-256,
// the key's default scheme) covers those 32 hex characters only.

// Identifies the format and its version; the first bytes of every package.
extern const std::string MagicHead;

struct ZvApkVersion
{
    int32_t major = 0;
    int32_t minor = 0;
    int32_t patch = 0;
};

#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "ZvApkHeader is read and written in host order, which must be little-endian"
#endif

struct ZvApkHeader
{
    char magic[16];         // MagicHead, zero-padded
    char md5[32];           // MD5 text of the archive, no terminator
    uint8_t reserved[4];    // zero; ends the MD5 text
    ZvApkVersion version;
    char buildTime[16];     // YYYYMMDDhhmmss, zero-padded
    uint32_t tarSize;
    uint32_t signatureSize;
    uint32_t preinstSize;
    uint32_t postinstSize;
};
static_assert(sizeof(ZvApkHeader) == 96 && std::is_trivially_copyable_v<ZvApkHeader>,
              "the package header is 96 bytes, read and written as they are");
static_assert(offsetof(ZvApkHeader, md5) == 16 && offsetof(ZvApkHeader, version) == 52
                      && offsetof(ZvApkHeader, buildTime) == 64 && offsetof(ZvApkHeader, tarSize) == 80
                      && offsetof(ZvApkHeader, postinstSize) == 92,
              "package header field offsets");

// Local time as YYYYMMDDhhmmss.
std::string getCurrentDateTime();

// A tiny INI reader/writer for the installed-version file. Comments, blank
// lines and line order are not kept; sections and keys are sorted byte-wise.
class IniFile
{
public:
    bool load(const std::string &path);
    // Replaces the file as a whole (written beside it, synced, renamed over
    // it), so that a crash leaves the old or the new content, never a part.
    // False when any of that fails, the file then as it was.
    bool save(const std::string &path) const;
    // The content that save() writes.
    std::string text() const;
    std::string getValue(const std::string &section, const std::string &key,
                         const std::string &defaultValue) const;

    // Section name -> key -> value; keys before any header live under "".
    std::map<std::string, std::map<std::string, std::string>> sections;
};

// Copy progress: percentage of the whole copy run, 0 to 100.
using CopyProgress = std::function<void(float)>;

// Bytes of all regular files below a directory (symbolic links count
// nothing and are not entered).
uint64_t getDirSize(const std::filesystem::path &dir);
// Copies one file in 1 MiB chunks, adding to the run's byte counter and
// reporting counter / total after every chunk. The destination is a new file
// (an entry of that name is replaced, never written through) with the
// source's permission bits. Throws when the file cannot be read or written
// completely.
void copyFileWithProgress(const std::filesystem::path &source, const std::filesystem::path &destination,
                          uint64_t &copiedBytes, uint64_t totalBytes, const CopyProgress &progress);
// Copies the contents of a tree into an existing directory, reporting the
// percentage of bytes copied. Files and folders keep their permission bits,
// symbolic links stay links (dangling ones included); owners and times are
// not copied.
void copyDirWithProgress(const std::filesystem::path &source, const std::filesystem::path &destination,
                         CopyProgress progress);

class ZvApkBuild
{
public:
    using Bytes = std::vector<uint8_t>;
    // pct 0..100, code 0 (step done) or -1 (the install failed), message for
    // the log (may be empty), busy: a long step without progress of its own.
    using ProgressCallback = std::function<void(float pct, int code, const std::string &msg, bool busy)>;
    // The position the caller's progress display has reached.
    using CurrentProgressCallback = std::function<int()>;

    ZvApkBuild() = default;

    // ---- Format, hashing and signing ----
    // Writes a package; false when the tar file is no regular file, cannot
    // be read or holds 4 GiB or more (more than the header's 32-bit size
    // describes; nothing is read or written then), or when the output cannot
    // be created. The archive is held whole in memory. Signing failures
    // throw std::runtime_error, and a package that cannot be written
    // completely throws std::filesystem::filesystem_error naming the output;
    // an earlier file at the output path is then kept.
    bool createZvApk(const std::string &tarPath, const std::string &outPath, const ZvApkVersion &version,
                     const std::string &privateKeyPath, const std::string &scriptDir);
    static Bytes signData(const std::string &data, const std::string &privateKeyPath);
    static bool verifySignature(const std::string &data, const Bytes &signature, const std::string &publicKeyPath);
    static std::string calcMD5(const Bytes &bytes);
    static std::string md5ToHex(const unsigned char *digest);
    // Copies `size` bytes of the stream into <dir>/app.tar while hashing
    // them; returns the MD5 text, or "" when the copy could not be made.
    static std::string calcMD5Stream(std::istream &in, uint64_t size, const std::string &dir);
    static Bytes shellToBase64(const std::string &scriptPath);
    static std::string base64ToString(const Bytes &base64);

    // ---- Installed version ----
    bool versionCheck(const ZvApkVersion &version, const std::string &configPath, std::string &installed);

    // ---- File trees and scripts ----
    // Makes the backup folder hold exactly the installed tree (empty when
    // nothing is installed).
    static bool backupOldVersion(const std::string &appDir, const std::string &backupDir, CopyProgress progress);
    // Replaces the contents of the application folder by the backup's; the
    // folder itself stays (it may be a mount point). Throws without touching
    // the application folder when there is no backup folder.
    static bool restoreBackup(const std::string &backupDir, const std::string &appDir);
    // Removes a file or tree; a folder that is a mount point is emptied.
    static void cleanDir(const std::string &path);
    // The installer's programs (tar, the scripts) run as `programs` of an
    // install, which the recovery can find and end (see installprograms.h);
    // outside an install each call draws a token of its own.
    static bool unpackAppTar(const std::filesystem::path &dir, const InstallPrograms &programs = InstallPrograms());
    static bool unpackAppTar(const Bytes &tarData, const std::filesystem::path &dir);
    // Writes the script as a new regular file, mode 0755; an entry of that
    // name (a link from the archive, say) is replaced, never written through.
    static bool save_shell(std::string script, std::string path);
    static bool shellExec(std::string scriptPath, std::string &output,
                          const InstallPrograms &programs = InstallPrograms());

    // ---- Install ----
    // Recovers first from an install that a crash interrupted (see below).
    bool upgrade(const std::string &packagePath, const std::string &publicKeyPath, const std::string &tempDir,
                 const std::string &targetDir, const std::string &backupDir, const std::string &settingsPath,
                 ProgressCallback progress, CurrentProgressCallback currentProgress);

    // Finishes what an interrupted install left, with the paths that install
    // was given: an install that had not yet replaced anything is discarded,
    // one that was replacing the tree is rolled back to the backup, one that
    // had run its post-install script is completed. `line` then says what was
    // done (empty when there was nothing to do). False when the state could
    // not be made consistent; the backup is then left as it is.
    static bool recoverInterruptedInstall(const std::string &tempDir, const std::string &targetDir,
                                          const std::string &backupDir, const std::string &settingsPath,
                                          std::string &line);

    bool ignoreVersion = false;
    // Set by upgrade when an install failed and its rollback, or the
    // recovery of an interrupted install, could not restore the backup: the
    // backup folder is then kept as it is.
    bool rollbackFailed = false;

private:
    // The version check without writing: on acceptance `ini` holds the
    // file's content with the package's version recorded.
    bool checkVersion(const ZvApkVersion &version, const std::string &configPath, std::string &installed,
                      IniFile &ini) const;
};

// "1.4.0"
std::string versionText(const ZvApkVersion &version);

#endif // ZVAPKBUILD_H
