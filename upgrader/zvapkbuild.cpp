#include "zvapkbuild.h"

#include "durablefile.h"
#include "filecontents.h"
#include "installjournal.h"
#include "installprograms.h"
#include "packageoutput.h"
#include "systemroot.h"

#include <openssl/bio.h>
#include <openssl/buffer.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <initializer_list>
#include <iostream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <tuple>
#include <utility>

const std::string MagicHead = "ZvApkV1.0";

namespace fs = std::filesystem;
using DurableFile::fileError;

namespace {

constexpr std::size_t ChunkSize = 1024 * 1024;
constexpr std::streamsize CachePiece = 128 * 1024;
constexpr std::size_t HeaderSize = sizeof(ZvApkHeader);
const char *const TrimCharacters = " \t\n\r";

using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using DigestContextPtr = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;
using BioPtr = std::unique_ptr<BIO, decltype(&BIO_free_all)>;

std::string trim(const std::string &text)
{
    const auto first = text.find_first_not_of(TrimCharacters);
    if (first == std::string::npos)
        return std::string();
    const auto last = text.find_last_not_of(TrimCharacters);
    return text.substr(first, last - first + 1);
}

// Reads a PEM key with an empty pass phrase given, so that an encrypted key
// fails instead of prompting on a terminal nobody watches.
KeyPtr readKey(const std::string &path, bool isPrivate)
{
    KeyPtr key(nullptr, &EVP_PKEY_free);
    FILE *file = std::fopen(path.c_str(), "rb");
    if (!file)
        return key;
    char noPassPhrase[] = "";
    key.reset(isPrivate ? PEM_read_PrivateKey(file, nullptr, nullptr, noPassPhrase)
                        : PEM_read_PUBKEY(file, nullptr, nullptr, noPassPhrase));
    std::fclose(file);
    return key;
}

// Percentage of a copy run; an empty run is complete rather than 0/0.
float copyPercent(uint64_t copied, uint64_t total)
{
    if (total == 0)
        return 100.0f;
    return static_cast<float>(copied) * 100.0f / static_cast<float>(total);
}

// Reads one section of the length the header announces. The length is held
// against what the package still contains before anything is allocated, so a
// forged size is a short read, not an attempt to allocate gigabytes.
bool readSection(std::istream &in, uint32_t size, uint64_t &available, ZvApkBuild::Bytes &section)
{
    if (size > available)
        return false;
    section.resize(size);
    in.read(reinterpret_cast<char *>(section.data()), size);
    if (static_cast<uint64_t>(in.gcount()) != size)
        return false;
    available -= size;
    return true;
}

// Copies a file in chunks of 1 MiB, each chunk full unless the source ends.
// The kernel copies within the page cache, as cp does; where it cannot (other
// file systems, special files) the chunk goes through a 1 MiB buffer.
class ChunkCopier
{
public:
    ChunkCopier(int in, int out, const fs::path &source, const fs::path &destination)
        : m_in(in), m_out(out), m_source(source), m_destination(destination)
    {
    }

    std::size_t copyChunk()
    {
        std::size_t done = 0;
        while (done < ChunkSize) {
            const std::size_t count = m_kernelCopy ? kernelCopy(ChunkSize - done) : bufferCopy(ChunkSize - done);
            if (count == 0)
                break;
            done += count;
        }
        return done;
    }

private:
    std::size_t kernelCopy(std::size_t size)
    {
        for (;;) {
            const ssize_t count = ::copy_file_range(m_in, nullptr, m_out, nullptr, size, 0);
            if (count >= 0)
                return static_cast<std::size_t>(count);
            if (errno == EINTR)
                continue;
            if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == EBADF) {
                m_kernelCopy = false;
                return bufferCopy(size);
            }
            throw fileError("copy failed", m_source, errno);
        }
    }

    std::size_t bufferCopy(std::size_t size)
    {
        if (m_buffer.empty())
            m_buffer.assign(ChunkSize, 0);
        ssize_t count = 0;
        do
            count = ::read(m_in, m_buffer.data(), size);
        while (count < 0 && errno == EINTR);
        if (count < 0)
            throw fileError("read failed", m_source, errno);
        for (ssize_t written = 0; written < count;) {
            const ssize_t n = ::write(m_out, m_buffer.data() + written, static_cast<std::size_t>(count - written));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                throw fileError("write failed", m_destination, n < 0 ? errno : ENOSPC);
            written += n;
        }
        return static_cast<std::size_t>(count);
    }

    int m_in;
    int m_out;
    const fs::path &m_source;
    const fs::path &m_destination;
    bool m_kernelCopy = true;
    std::vector<char> m_buffer;
};

using Piece = std::pair<const void *, std::size_t>;

// Writes a package to `path`: its name holds the earlier file, or nothing,
// until the complete package takes it (see PackageOutput::write). Returns
// false when the file cannot be created; throws when the package cannot be
// written completely.
bool writePackage(const std::string &path, std::initializer_list<Piece> pieces)
{
    std::error_code error;
    const bool created = PackageOutput::write(path, pieces, error);
    if (error)
        throw fs::filesystem_error("cannot write the package", path, error);
    return created;
}

// Reads a package's archive whole, in one piece of the size the file has.
// False when it is no regular file (its size would not be known) or cannot
// be read. An archive of 4 GiB or more is refused before any of it is read:
// the header's 32-bit size cannot describe it.
bool readArchive(const std::string &path, FileContents &archive)
{
    const DurableFile::Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat status {};
    if (file.fd < 0 || ::fstat(file.fd, &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    if (static_cast<uint64_t>(status.st_size) > UINT32_MAX)
        return false;
    return archive.load(file.fd, static_cast<std::size_t>(status.st_size));
}

// MD5 text of bytes hashed where they lie.
std::string md5Text(const void *data, std::size_t size)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(data, size, digest, &length, EVP_md5(), nullptr);
    return ZvApkBuild::md5ToHex(digest);
}

// Removes everything inside a folder but keeps the folder itself, which may
// be a mount point; makes the folder when it is missing.
void emptyDir(const fs::path &dir)
{
    if (!fs::is_directory(dir)) {
        fs::remove(dir);
        fs::create_directories(dir);
        return;
    }
    for (const fs::directory_entry &entry : fs::directory_iterator(dir))
        fs::remove_all(entry.path());
}

// The version file of the package being installed, written before anything
// is replaced and renamed into place when the install is complete.
fs::path preparedVersionFile(const std::string &settingsPath)
{
    return settingsPath + ".new";
}

} // namespace

std::string versionText(const ZvApkVersion &version)
{
    return std::to_string(version.major) + "." + std::to_string(version.minor) + "."
            + std::to_string(version.patch);
}

std::string getCurrentDateTime()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16] = {};
    std::strftime(text, sizeof text, "%Y%m%d%H%M%S", &local);
    return text;
}

// ---- Format, hashing and signing ----

std::string ZvApkBuild::md5ToHex(const unsigned char *digest)
{
    static const char Digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(32);
    for (int i = 0; i < 16; ++i) {
        text += Digits[digest[i] >> 4];
        text += Digits[digest[i] & 0x0f];
    }
    return text;
}

std::string ZvApkBuild::calcMD5(const Bytes &bytes)
{
    return md5Text(bytes.data(), bytes.size());
}

std::string ZvApkBuild::calcMD5Stream(std::istream &in, uint64_t size, const std::string &dir)
{
    if (in.fail()) {
        std::cerr << "calcMD5Stream:" << 1 << "size:" << size;
        return std::string();
    }
    DigestContextPtr context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1)
        throw std::runtime_error("MD5 initialisation failed");
    std::vector<char> buffer(ChunkSize);

    fs::create_directories(dir);
    std::ofstream out(fs::path(dir) / "app.tar", std::ios::binary | std::ios::trunc);
    if (!out.is_open()) {
        std::cerr << "calcMD5Stream:ofstream create failed" << (in.fail() ? 1 : 0) << "size:" << size;
        return std::string();
    }

    uint64_t remaining = size;
    while (remaining > 0 && in.good()) {
        in.read(buffer.data(), static_cast<std::streamsize>(std::min<uint64_t>(remaining, ChunkSize)));
        const std::streamsize got = in.gcount();
        if (got <= 0)
            break;
        // Hash and write each piece while it is still in the processor's cache.
        for (std::streamsize at = 0; at < got; at += CachePiece) {
            const std::streamsize piece = std::min<std::streamsize>(CachePiece, got - at);
            EVP_DigestUpdate(context.get(), buffer.data() + at, static_cast<std::size_t>(piece));
            out.write(buffer.data() + at, piece);
        }
        if (out.fail()) {
            std::cerr << "calcMD5Stream: write failed!!";
            return std::string();
        }
        remaining -= static_cast<uint64_t>(got);
    }
    // The last chunk may still sit in the stream's buffer: a full disk shows here.
    out.flush();
    if (out.fail()) {
        std::cerr << "calcMD5Stream: write failed!!";
        return std::string();
    }

    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context.get(), digest, &length);
    return md5ToHex(digest);
}

ZvApkBuild::Bytes ZvApkBuild::shellToBase64(const std::string &scriptPath)
{
    std::ifstream in(scriptPath, std::ios::binary);
    if (!in.is_open())
        return Bytes();
    const std::string script((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    if (script.empty() || script.size() > static_cast<std::size_t>(INT_MAX))
        return Bytes();

    BIO *memory = BIO_new(BIO_s_mem());
    BioPtr chain(BIO_push(BIO_new(BIO_f_base64()), memory), &BIO_free_all);
    BIO_set_flags(chain.get(), BIO_FLAGS_BASE64_NO_NL);
    BIO_write(chain.get(), script.data(), static_cast<int>(script.size()));
    (void)BIO_flush(chain.get());
    BUF_MEM *encoded = nullptr;
    BIO_get_mem_ptr(memory, &encoded);
    return Bytes(encoded->data, encoded->data + encoded->length);
}

std::string ZvApkBuild::base64ToString(const Bytes &base64)
{
    if (base64.empty() || base64.size() > static_cast<std::size_t>(INT_MAX))
        return std::string();
    BIO *source = BIO_new_mem_buf(base64.data(), static_cast<int>(base64.size()));
    BioPtr chain(BIO_push(BIO_new(BIO_f_base64()), source), &BIO_free_all);
    BIO_set_flags(chain.get(), BIO_FLAGS_BASE64_NO_NL);
    std::string decoded(base64.size(), '\0');
    const int count = BIO_read(chain.get(), decoded.data(), static_cast<int>(decoded.size()));
    if (count <= 0)
        return std::string();
    decoded.resize(static_cast<std::size_t>(count));
    return decoded;
}

ZvApkBuild::Bytes ZvApkBuild::signData(const std::string &data, const std::string &privateKeyPath)
{
    const KeyPtr key = readKey(privateKeyPath, true);
    DigestContextPtr context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    Bytes signature(key ? static_cast<std::size_t>(std::max(EVP_PKEY_get_size(key.get()), 0)) : 0);

    if (!key || !context || EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1) {
        ERR_clear_error();
        throw std::runtime_error("DigestSignInit failed");
    }
    if (EVP_DigestSignUpdate(context.get(), data.data(), data.size()) != 1) {
        ERR_clear_error();
        throw std::runtime_error("DigestSignUpdate failed");
    }
    std::size_t length = signature.size();
    if (EVP_DigestSignFinal(context.get(), signature.data(), &length) != 1) {
        ERR_clear_error();
        throw std::runtime_error("DigestSignFinal failed");
    }
    signature.resize(length);
    return signature;
}

bool ZvApkBuild::verifySignature(const std::string &data, const Bytes &signature, const std::string &publicKeyPath)
{
    const KeyPtr key = readKey(publicKeyPath, false);
    DigestContextPtr context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    const bool valid = key && context
            && EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) == 1
            && EVP_DigestVerifyUpdate(context.get(), data.data(), data.size()) == 1
            && EVP_DigestVerifyFinal(context.get(), signature.data(), signature.size()) == 1;
    // A bad signature leaves reasons in this thread's error queue; nobody reads them.
    ERR_clear_error();
    return valid;
}

bool ZvApkBuild::createZvApk(const std::string &tarPath, const std::string &outPath, const ZvApkVersion &version,
                             const std::string &privateKeyPath, const std::string &scriptDir)
{
    FileContents tar;
    if (!readArchive(tarPath, tar))
        return false;

    const std::string buildTime = getCurrentDateTime();
    const std::string md5 = md5Text(tar.data(), tar.size());
    const Bytes signature = signData(md5, privateKeyPath);
    const Bytes preinst = shellToBase64(scriptDir + "/preinst.sh");
    const Bytes postinst = shellToBase64(scriptDir + "/postinst.sh");

    ZvApkHeader header{};
    std::memcpy(header.magic, MagicHead.data(), std::min<std::size_t>(MagicHead.size(), sizeof header.magic - 1));
    std::memcpy(header.md5, md5.data(), std::min(md5.size(), sizeof header.md5));
    header.version = version;
    std::memcpy(header.buildTime, buildTime.data(),
                std::min<std::size_t>(buildTime.size(), sizeof header.buildTime - 1));
    header.tarSize = static_cast<uint32_t>(tar.size());
    header.signatureSize = static_cast<uint32_t>(signature.size());
    header.preinstSize = static_cast<uint32_t>(preinst.size());
    header.postinstSize = static_cast<uint32_t>(postinst.size());

    if (!writePackage(outPath, {{&header, sizeof header},
                                {signature.data(), signature.size()},
                                {preinst.data(), preinst.size()},
                                {postinst.data(), postinst.size()},
                                {tar.data(), tar.size()}}))
        return false;

    const uint64_t total = sizeof header + signature.size() + preinst.size() + postinst.size() + tar.size();
    std::cout << "Created " << outPath << " total size=" << total << " bytes\n";
    return true;
}

// ---- Installed version ----

bool IniFile::load(const std::string &path)
{
    std::ifstream in(path);
    if (!in.is_open())
        return false;
    std::string section;
    std::string line;
    while (std::getline(in, line)) {
        line = trim(line);
        if (line.empty() || line.front() == '#' || line.front() == ';')
            continue;
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            section = trim(line.substr(1, line.size() - 2));
            continue;
        }
        const auto equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        sections[section][trim(line.substr(0, equals))] = trim(line.substr(equals + 1));
    }
    return true;
}

std::string IniFile::text() const
{
    std::string text;
    for (const auto &[name, entries] : sections) {
        text += '[' + name + "]\n";
        for (const auto &[key, value] : entries)
            text += key + '=' + value + '\n';
        text += '\n';
    }
    return text;
}

bool IniFile::save(const std::string &path) const
{
    try {
        const fs::path file(path);
        if (file.has_parent_path())
            fs::create_directories(file.parent_path());
        // The file records what is installed; only its owner edits it.
        return !DurableFile::replaceSynced(file, text(), 0600);
    } catch (...) {
        return false;
    }
}

std::string IniFile::getValue(const std::string &section, const std::string &key,
                              const std::string &defaultValue) const
{
    const auto found = sections.find(section);
    if (found == sections.end())
        return defaultValue;
    const auto entry = found->second.find(key);
    return entry == found->second.end() ? defaultValue : entry->second;
}

bool ZvApkBuild::versionCheck(const ZvApkVersion &version, const std::string &configPath, std::string &installed)
{
    IniFile ini;
    if (!checkVersion(version, configPath, installed, ini))
        return false;
    ini.save(configPath);
    return true;
}

bool ZvApkBuild::checkVersion(const ZvApkVersion &version, const std::string &configPath, std::string &installed,
                              IniFile &ini) const
{
    ini.load(configPath);

    ZvApkVersion current;
    try {
        const int major = std::stoi(ini.getValue("Version", "major", "0"));
        const int minor = std::stoi(ini.getValue("Version", "minor", "0"));
        const int patch = std::stoi(ini.getValue("Version", "patch", "0"));
        current = ZvApkVersion{major, minor, patch};
    } catch (const std::exception &) {
        current = ZvApkVersion(); // unreadable: treated as nothing installed
    }

    installed = versionText(current);
    const bool older = std::tie(version.major, version.minor, version.patch)
            < std::tie(current.major, current.minor, current.patch);
    if (!ignoreVersion && older) {
        std::cout << "Version: " << installed << "\n";
        return false;
    }

    auto &entries = ini.sections["Version"];
    entries["major"] = std::to_string(version.major);
    entries["minor"] = std::to_string(version.minor);
    entries["patch"] = std::to_string(version.patch);
    return true;
}

// ---- File trees and scripts ----

uint64_t getDirSize(const fs::path &dir)
{
    uint64_t total = 0;
    for (const fs::directory_entry &entry : fs::recursive_directory_iterator(dir)) {
        if (fs::is_regular_file(entry.symlink_status()))
            total += entry.file_size();
    }
    return total;
}

void copyFileWithProgress(const fs::path &source, const fs::path &destination, uint64_t &copiedBytes,
                          uint64_t totalBytes, const CopyProgress &progress)
{
    // A copy that silently drops data would let the installer report an
    // incomplete tree as installed, so every failure here is an error.
    const DurableFile::Descriptor in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat sourceStatus{};
    if (in.fd < 0 || ::fstat(in.fd, &sourceStatus) != 0)
        throw fileError("cannot open for reading", source, errno);
    DurableFile::Descriptor out(DurableFile::createNew(destination));
    // Programs must stay programs: the copy takes the source's permission bits.
    if (out.fd < 0 || ::fchmod(out.fd, sourceStatus.st_mode & 07777) != 0)
        throw fileError("cannot open for writing", destination, errno);

    ChunkCopier copier(in.fd, out.fd, source, destination);
    std::size_t count = 0;
    do {
        count = copier.copyChunk();
        copiedBytes += count;
        progress(copyPercent(copiedBytes, totalBytes));
    } while (count == ChunkSize);
    if (out.close() != 0)
        throw fileError("write failed", destination, errno);
}

void copyDirWithProgress(const fs::path &source, const fs::path &destination, CopyProgress progress)
{
    const uint64_t total = getDirSize(source);
    uint64_t copied = 0;
    std::vector<std::pair<fs::path, fs::perms>> folders;
    for (const fs::directory_entry &entry : fs::recursive_directory_iterator(source)) {
        const fs::path target = destination / entry.path().lexically_relative(source);
        const fs::file_status status = entry.symlink_status();
        if (fs::is_symlink(status)) {
            // A link stays a link: copying its target could turn a link to
            // a root-only file into a readable copy.
            fs::remove(target);
            fs::copy_symlink(entry.path(), target);
        } else if (fs::is_directory(status)) {
            fs::create_directories(target);
            folders.emplace_back(target, status.permissions());
        } else if (fs::is_regular_file(status)) {
            copyFileWithProgress(entry.path(), target, copied, total, progress);
        }
    }
    // Folder modes last, so that a read-only folder is filled first.
    for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder)
        fs::permissions(folder->first, folder->second);
}

bool ZvApkBuild::backupOldVersion(const std::string &appDir, const std::string &backupDir, CopyProgress progress)
{
    const fs::file_status status = fs::status(appDir);
    // Nothing of an earlier backup may come back with a restore; an empty
    // backup stands for "nothing installed".
    emptyDir(backupDir);
    if (fs::is_directory(status))
        copyDirWithProgress(appDir, backupDir, std::move(progress));
    else if (fs::exists(status))
        fs::remove_all(appDir);
    return true;
}

bool ZvApkBuild::restoreBackup(const std::string &backupDir, const std::string &appDir)
{
    if (!fs::is_directory(backupDir))
        throw fileError("no backup to restore", backupDir, ENOENT);
    emptyDir(appDir);
    copyDirWithProgress(backupDir, appDir, [](float) {});
    return true;
}

void ZvApkBuild::cleanDir(const std::string &path)
{
    if (!fs::exists(path))
        return;
    std::error_code error;
    fs::remove_all(path, error);
    // A folder that is a mount point stays; emptied, it is as good as gone.
    if (error && !(error == std::errc::device_or_resource_busy && fs::is_empty(path)))
        throw fs::filesystem_error("cannot remove", path, error);
}

bool ZvApkBuild::unpackAppTar(const fs::path &dir, const InstallPrograms &programs)
{
    const fs::path tar = dir / "app.tar";
    // tar runs pinned to core 5, away from the cores the interface uses.
    const std::string command = "taskset -c 5 tar -xf " + tar.string() + " -C " + dir.string();
    const QByteArray line = SystemRoot::command(QString::fromLocal8Bit(command.c_str())).toLocal8Bit();
    if (programs.run({"/bin/sh", "-c", line.toStdString()}) != 0)
        return false;
    fs::remove(tar);
    return true;
}

bool ZvApkBuild::unpackAppTar(const Bytes &tarData, const fs::path &dir)
{
    fs::create_directories(dir);
    std::ofstream out(dir / "app.tar", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(tarData.data()), static_cast<std::streamsize>(tarData.size()));
    out.close();
    if (out.fail())
        return false;
    return unpackAppTar(dir);
}

bool ZvApkBuild::save_shell(std::string script, std::string path)
{
    DurableFile::Descriptor out(DurableFile::createNew(path));
    if (out.fd < 0 || !DurableFile::writeAll(out.fd, script.data(), script.size()))
        return false;
    if (::fchmod(out.fd, 0755) != 0) {
        std::perror("chmod failed");
        return false;
    }
    return out.close() == 0;
}

bool ZvApkBuild::shellExec(std::string scriptPath, std::string &output, const InstallPrograms &programs)
{
    fs::permissions(scriptPath, fs::perms::owner_exec, fs::perm_options::add);
    const auto readOutput = [&output](FILE *stream) {
        char piece[512];
        while (std::fgets(piece, sizeof piece, stream)) {
            output = piece;
            std::cout << piece;
        }
        std::cout.flush();
    };
    return programs.run({"/bin/sh", scriptPath}, readOutput) == 0;
}

// ---- Install ----

namespace {

// Removes what an install that did not complete left besides the backup: the
// unpacked package and the version file prepared for it.
void discardPackage(const std::string &tempDir, const std::string &settingsPath)
{
    ZvApkBuild::cleanDir(tempDir);
    // Only when it is there: a read-only folder refuses even the removal of
    // a missing file.
    ZvApkBuild::cleanDir(preparedVersionFile(settingsPath));
}

// Removes what only the install needed: the unpacked package and the
// scripts' copies that came into the tree with it.
void removeInstallFiles(const std::string &tempDir, const std::string &targetDir)
{
    ZvApkBuild::cleanDir(tempDir);
    ZvApkBuild::cleanDir(targetDir + "/postinst.sh");
    ZvApkBuild::cleanDir(targetDir + "/preinst.sh");
}

// Puts the package's version file into place and removes what the install
// no longer needs; done once the new tree is complete.
void completeInstall(const std::string &tempDir, const std::string &targetDir, const std::string &settingsPath)
{
    const fs::path prepared = preparedVersionFile(settingsPath);
    if (fs::exists(prepared)) {
        if (const std::error_code error = DurableFile::renameSynced(prepared, settingsPath))
            throw fs::filesystem_error("cannot record the installed version", prepared, settingsPath, error);
    }
    removeInstallFiles(tempDir, targetDir);
}

// Ends what the install's programs left running, so that nothing writes
// into a tree that is being put back. Programs found still running say more
// than why the last look missed something (another program of the machine
// caught in exec, say), so that reason is only given when none was found.
void endInstallPrograms(const InstallPrograms &programs)
{
    const InstallPrograms::Ending ending = programs.end();
    if (!ending.complete())
        throw std::runtime_error("the install's programs do not end"
                                 + (ending.running > 0 ? std::string() : ": " + ending.unseen));
}

// Why the programs of an interrupted install may still run, for the
// recovery's line.
std::string notEnded(const InstallPrograms::Ending &ending)
{
    if (ending.running > 0)
        return std::to_string(ending.running) + " of its programs do not end";
    return "its programs do not end: " + ending.unseen;
}

// Writes the version file of the package beside the real one, so that a
// folder or disk it cannot be written to shows before anything is replaced.
// Empty on success, otherwise the reason.
std::string prepareVersionFile(const IniFile &versions, const std::string &settingsPath)
{
    std::error_code error;
    const fs::path file(settingsPath);
    if (file.has_parent_path())
        fs::create_directories(file.parent_path(), error);
    if (!error)
        error = DurableFile::writeSynced(preparedVersionFile(settingsPath), versions.text(), 0600);
    return error ? error.message() : std::string();
}

} // namespace

bool ZvApkBuild::recoverInterruptedInstall(const std::string &tempDir, const std::string &targetDir,
                                           const std::string &backupDir, const std::string &settingsPath,
                                           std::string &line)
{
    line.clear();
    const InstallJournal journal(backupDir);
    const InstallJournal::Entry entry = journal.read();
    const std::string kept = "; the backup is kept in " + backupDir + ", the install state in " + journal.file().string();
    const std::string failed = "Recovery of an interrupted app install failed: ";
    // A state it does not know may belong to any install: the backup may be
    // the only complete tree left, so nothing is touched.
    if (entry.phase == InstallJournal::Phase::Unknown) {
        line = failed + "unknown install state \"" + entry.text + "\"" + kept;
        return false;
    }
    // A program of the interrupted install that still runs could go on
    // writing into the folders put right below.
    InstallPrograms::Ending ending;
    if (entry.programs)
        ending = InstallPrograms(*entry.programs).end();
    if (!ending.complete()) {
        line = failed + notEnded(ending) + kept;
        return false;
    }
    const std::string endedNote = ending.ended > 0
            ? "; ended " + std::to_string(ending.ended) + " of its programs that were still running"
            : "";
    try {
        if (entry.phase == InstallJournal::Phase::None) {
            // No install under way, or one killed before it recorded a state,
            // which changed nothing: what it may have left (its archive, a
            // state or version file half written) goes without a word, as
            // does the archive that a refused package leaves.
            discardPackage(tempDir, settingsPath);
            cleanDir(journal.temporaryFile());
            return true;
        }
        if (entry.phase == InstallJournal::Phase::Commit) {
            completeInstall(tempDir, targetDir, settingsPath);
            line = "Interrupted app install completed: " + targetDir + " holds the new version";
        } else if (entry.phase == InstallJournal::Phase::Replace) {
            restoreBackup(backupDir, targetDir);
            DurableFile::syncFileSystem(targetDir);
            discardPackage(tempDir, settingsPath);
            line = "Interrupted app install rolled back: " + targetDir + " restored from " + backupDir;
        } else {
            // The backup was being made: the installed tree is untouched and
            // the partial backup is no backup. The folder may stay behind
            // when it is a mount point; it is then empty.
            std::error_code ignored;
            fs::remove_all(backupDir, ignored);
            discardPackage(tempDir, settingsPath);
            line = "Interrupted app install discarded: " + targetDir + " was not changed";
        }
        journal.clear();
        line += endedNote;
        return true;
    } catch (const std::exception &e) {
        line = failed + e.what() + kept;
        return false;
    }
}

bool ZvApkBuild::upgrade(const std::string &packagePath, const std::string &publicKeyPath,
                         const std::string &tempDir, const std::string &targetDir, const std::string &backupDir,
                         const std::string &settingsPath, ProgressCallback progress,
                         CurrentProgressCallback currentProgress)
{
    // Every report passes the pending message on once.
    std::string message;
    const auto report = [&](double pct, int code, bool busy = false) {
        progress(static_cast<float>(pct), code, message, busy);
        message.clear();
    };
    const auto fail = [&](double pct, const std::string &text, bool toStderr) {
        message = text;
        if (toStderr)
            std::cerr << text;
        report(pct, -1);
        return false;
    };
    rollbackFailed = false;

    report(0, 0);
    // Normally done at start-up already; an install must never back up a
    // tree that a crash left half replaced.
    std::string recovered;
    if (!recoverInterruptedInstall(tempDir, targetDir, backupDir, settingsPath, recovered)) {
        rollbackFailed = true;
        return fail(0, recovered + "\n", true);
    }
    if (!recovered.empty())
        std::cout << recovered << "\n";

    std::ifstream package(packagePath, std::ios::binary);
    if (!package.is_open())
        return fail(0, "Open package failed!\n", false);
    unsigned char raw[HeaderSize];
    package.read(reinterpret_cast<char *>(raw), HeaderSize);
    if (static_cast<std::size_t>(package.gcount()) < HeaderSize)
        return fail(0, "Failed to read package header\n", false);
    ZvApkHeader header;
    std::memcpy(&header, raw, HeaderSize);
    report(1, 0);

    const std::string magic(header.magic, strnlen(header.magic, sizeof header.magic));
    if (magic != MagicHead)
        return fail(1, "Invalid magic header!\n", true);
    report(2, 0);

    const InstallJournal journal(backupDir);
    try {
        std::error_code sizeError;
        const uint64_t fileSize = fs::file_size(packagePath, sizeError);
        uint64_t available = sizeError ? UINT64_MAX : fileSize - std::min<uint64_t>(fileSize, HeaderSize);

        Bytes signature;
        if (!readSection(package, header.signatureSize, available, signature))
            return fail(0, "Failed to read signature\n", false);
        report(3, 0);
        Bytes preinstSection;
        if (!readSection(package, header.preinstSize, available, preinstSection))
            return fail(0, "Failed to read preinst script\n", false);
        report(4, 0);
        Bytes postinstSection;
        if (!readSection(package, header.postinstSize, available, postinstSection))
            return fail(0, "Failed to read postinst script\n", false);
        report(5, 0);

        // Whatever an earlier package left here must not end up in this tree.
        cleanDir(tempDir);
        const std::string computedMd5 = calcMD5Stream(package, header.tarSize, tempDir);
        if (computedMd5.empty()) {
            const fs::path archive = fs::path(tempDir) / "app.tar";
            std::error_code ignored;
            fs::remove(archive, ignored);
            return fail(0, "Failed to write the archive " + archive.string() + "!\n", true);
        }
        const char *headerMd5Start = reinterpret_cast<const char *>(raw) + offsetof(ZvApkHeader, md5);
        const std::string headerMd5(headerMd5Start, strnlen(headerMd5Start, HeaderSize - offsetof(ZvApkHeader, md5)));
        if (computedMd5 != headerMd5)
            return fail(0, "MD5 mismatch ! clc:" + computedMd5 + " pkg:" + headerMd5 + "\n", true);
        package.close();

        const std::string preinst = header.preinstSize ? base64ToString(preinstSection) : std::string();
        const std::string postinst = header.postinstSize ? base64ToString(postinstSection) : std::string();
        report(6, 0);

        if (header.signatureSize == 0 || !verifySignature(computedMd5, signature, publicKeyPath))
            return fail(5, "RSA signature verification failed!\n", true);
        report(10, 0);

        const std::string newVersion = versionText(header.version);
        std::cout << "Package verified ✅\n"
                  << "Version: " << newVersion << "\n"
                  << "Build: " << std::string(header.buildTime, strnlen(header.buildTime, sizeof header.buildTime))
                  << "\n"
                  << "App.tar size: " << header.tarSize << " bytes\n";
        message = "New version: " + newVersion + "\n";
        report(10, 0);

        // The version file changes only when the new tree is complete; it is
        // written now, beside the real one, to know that it can be.
        std::string installed;
        IniFile versions;
        const bool versionAccepted = checkVersion(header.version, settingsPath, installed, versions);
        message = "current version: " + installed + "\n";
        report(10, 0);
        if (!versionAccepted)
            return fail(10, "new version < old version ,exec upgrade failed!\n", true);
        // Every program the install starts carries this token, which is on
        // the disk before the first one runs.
        const InstallPrograms programs;
        journal.set(InstallJournal::Phase::Backup);
        const std::string versionError = prepareVersionFile(versions, settingsPath);
        if (!versionError.empty()) {
            journal.clear();
            return fail(10, "Failed to write version file " + settingsPath + ": " + versionError + "\n", true);
        }
        report(10, 0);

        backupOldVersion(targetDir, backupDir, [&](float p) { report(10 + 0.3 * p, 0); });
        // The backup must be on the disk before the installed tree is touched:
        // after a power loss the state "replace" restores from it.
        DurableFile::syncFileSystem(backupDir);
        journal.set(InstallJournal::Phase::Replace, programs.token());
        message = "Unpack data, Please wait for a minute ...";
        report(41, 0, true);
        std::cout << "Old version backed up to " << backupDir << "\n";

        // When the install cannot be undone now, the backup and the state
        // stay as they are and the next start tries again.
        const auto keepBackup = [&](const std::exception &e) {
            rollbackFailed = true;
            return fail(0, std::string("Unexpected error: ") + e.what() + "\n", true);
        };
        // Failures before the replacement leave the installed tree as it is,
        // once no program of the install can write into it any more.
        const auto abandon = [&](double pct, const std::string &text) {
            fail(pct, text, true);
            try {
                endInstallPrograms(programs);
            } catch (const std::exception &e) {
                return keepBackup(e);
            }
            discardPackage(tempDir, settingsPath);
            journal.clear();
            return false;
        };
        // Failures after it put the backup back.
        const auto rollBack = [&](double pct, const std::string &text) {
            fail(pct, text, true);
            try {
                endInstallPrograms(programs);
                restoreBackup(backupDir, targetDir);
                DurableFile::syncFileSystem(targetDir);
            } catch (const std::exception &e) {
                return keepBackup(e);
            }
            discardPackage(tempDir, settingsPath);
            journal.clear();
            return false;
        };

        if (!unpackAppTar(tempDir, programs))
            return abandon(45, "Failed to unpack new version!\n");
        const int n = currentProgress();
        message = "unpack ok!\n";
        report(n + 1, 0);

        const std::string preinstFile = tempDir + "/preinst.sh";
        const std::string postinstFile = tempDir + "/postinst.sh";
        if (!preinst.empty()) {
            message = "save preinst.sh \n";
            report(n + 1, 0);
            if (!save_shell(preinst, preinstFile))
                return abandon(n + 2, "save preinst.sh failed!\n");
        }
        if (!postinst.empty()) {
            message = "save postinst.sh \n";
            report(n + 1, 0);
            if (!save_shell(postinst, postinstFile))
                return abandon(n + 2, "save postinst.sh failed!\n");
        }
        if (!preinst.empty()) {
            message = "exec preinst.sh \n";
            report(n + 1, 0);
            if (!shellExec(preinstFile, message, programs))
                return abandon(n + 2, "preinst.sh execution failed!\n" + message);
        }
        report(n + 2, 0);
        std::cout << "New version unpacked to " << tempDir << "\n";

        const int start = n + 2;
        const double scale = start <= 94 ? (95 - start) / 100.0 : 0.0;
        message = "copy new app to target dir\n";
        report(start, 0);
        try {
            // The folder itself stays: it may be a mount point.
            emptyDir(targetDir);
            copyDirWithProgress(tempDir, targetDir, [&](float p) { report(start + p * scale, 0); });
        } catch (const std::exception &e) {
            return rollBack(start,
                            std::string("Failed to replace old version, restoring backup! reason: ") + e.what() + "\n");
        }
        report(96, 0);

        if (!postinst.empty()) {
            message = "exec postinst.sh \n";
            report(96, 0);
            if (!shellExec(postinstFile, message, programs))
                return rollBack(96, "postinst.sh execution failed!\n" + message);
        }
        // The new tree, and what the post-install script wrote wherever it
        // wrote it, reach the disk before the version file says it is there.
        // The install's own files go first, so that they are not written out
        // only to be removed.
        removeInstallFiles(tempDir, targetDir);
        DurableFile::syncFileSystem(targetDir);
        if (!postinst.empty())
            ::sync();
        journal.set(InstallJournal::Phase::Commit);
        completeInstall(tempDir, targetDir, settingsPath);
        journal.clear();
        report(100, 0);
        std::cout << "Upgrade completed successfully ✅\n";
        return true;
    } catch (const std::bad_alloc &) {
        return fail(0, "Out of memory while processing package\n", true);
    } catch (const std::exception &e) {
        return fail(0, std::string("Unexpected error: ") + e.what() + "\n", true);
    }
}
