#include "packageoutput.h"

#include "durablefile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

namespace fs = std::filesystem;

namespace PackageOutput {

namespace {

// The pieces go out in chunks of this size; a held signal is seen between two.
constexpr std::size_t ChunkSize = 1024 * 1024;
// As many links as the kernel follows in one path.
constexpr int MaxLinks = 40;

std::error_code lastError()
{
    return std::error_code(errno, std::generic_category());
}

// An existing file at `path` that is no regular file (a device, a pipe),
// reached through links as a write reaches it: /dev/stdout and
// /proc/self/fd/N too, whose targets ("pipe:[N]") are no paths.
bool isSpecialFile(const fs::path &path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode);
}

// Where a write through `path` lands: its links followed, a dangling one
// too, to the missing name that the write creates.
fs::path writeTarget(const fs::path &path)
{
    std::error_code error;
    const fs::path resolved = fs::canonical(path, error);
    if (!error)
        return resolved;
    fs::path target = path;
    for (int hop = 0; hop < MaxLinks && fs::is_symlink(fs::symlink_status(target, error)); ++hop) {
        const fs::path next = fs::read_symlink(target, error);
        if (error)
            break;
        target = target.parent_path() / next;
    }
    return target;
}

// The signals that end a writer from outside: Ctrl-C, kill's default and a
// closed terminal.
constexpr int StopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Holds the stop signals back in this thread while a named temporary file
// of the package exists, so that the writer can remove it before such a
// signal ends the process; the destructor lets a held signal through. A
// signal that is ignored, or that the caller holds back already, is left
// alone. A signal sent to the process reaches this thread only when the
// process's other threads (zvapkpack has none) block it too.
class StopSignalsHeld
{
public:
    StopSignalsHeld()
    {
        sigset_t blocked;
        ::pthread_sigmask(SIG_SETMASK, nullptr, &blocked);
        ::sigemptyset(&m_held);
        for (const int stop : StopSignals) {
            struct sigaction action {};
            if (::sigaction(stop, nullptr, &action) == 0 && action.sa_handler != SIG_IGN
                && ::sigismember(&blocked, stop) == 0)
                ::sigaddset(&m_held, stop);
        }
        ::pthread_sigmask(SIG_BLOCK, &m_held, nullptr);
    }
    ~StopSignalsHeld() { ::pthread_sigmask(SIG_UNBLOCK, &m_held, nullptr); }
    StopSignalsHeld(const StopSignalsHeld &) = delete;
    StopSignalsHeld &operator=(const StopSignalsHeld &) = delete;

    // True when a held signal waits to be let through.
    bool arrived() const
    {
        sigset_t pending;
        ::sigpending(&pending);
        for (const int stop : StopSignals) {
            if (::sigismember(&m_held, stop) == 1 && ::sigismember(&pending, stop) == 1)
                return true;
        }
        return false;
    }

private:
    sigset_t m_held;
};

// Writes the pieces one after the other. With signals held, stops with
// EINTR at the first chunk boundary after one of them arrived.
std::error_code writePieces(int fd, std::initializer_list<Piece> pieces, const StopSignalsHeld *held)
{
    for (const Piece &piece : pieces) {
        const char *data = static_cast<const char *>(piece.first);
        for (std::size_t done = 0; done < piece.second;) {
            if (held && held->arrived())
                return std::make_error_code(std::errc::interrupted);
            const std::size_t size = std::min(ChunkSize, piece.second - done);
            if (!DurableFile::writeAll(fd, data + done, size))
                return lastError();
            done += size;
        }
    }
    return {};
}

// Fills a new file with the pieces and gives it the mode of the file it
// replaces, if any; everything is on the disk when it returns.
std::error_code fillSynced(int fd, const struct stat *earlier, std::initializer_list<Piece> pieces,
                           const StopSignalsHeld *held)
{
    if (earlier && ::fchmod(fd, earlier->st_mode & 07777) != 0)
        return lastError();
    std::error_code error = writePieces(fd, pieces, held);
    if (!error && ::fsync(fd) != 0)
        error = lastError();
    return error;
}

// The path by which the unnamed file `fd` can be given a name.
std::string procPathOf(int fd)
{
    return "/proc/self/fd/" + std::to_string(fd);
}

// Whether the unnamed file `fd` can be given a name: only through /proc,
// which a chroot or a build container may lack.
bool nameable(int fd)
{
    struct stat status {};
    return ::stat(procPathOf(fd).c_str(), &status) == 0;
}

// Gives the unnamed file `fd` the name `name`; false with errno set otherwise.
bool linkUnnamed(int fd, const fs::path &name)
{
    return ::linkat(AT_FDCWD, procPathOf(fd).c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

// Gives the complete unnamed file `fd` the name `target`. A free name is
// linked at once, so that no other name ever shows. A taken one can only be
// replaced by a rename, from a link beside it: SIGINT and SIGTERM are held
// back while that link exists.
std::error_code nameUnnamed(int fd, const fs::path &target)
{
    if (linkUnnamed(fd, target))
        return DurableFile::syncDir(DurableFile::parentOf(target));
    if (errno != EEXIST)
        return lastError();
    const StopSignalsHeld held;
    const fs::path temporary = DurableFile::temporaryOf(target);
    ::unlink(temporary.c_str()); // left by a writer that was killed outright
    if (!linkUnnamed(fd, temporary))
        return lastError();
    const std::error_code error = DurableFile::renameSynced(temporary, target);
    if (error)
        ::unlink(temporary.c_str());
    return error;
}

// For a file system without unnamed files, or a system without /proc to
// name one by: the package is written beside the target and renamed over
// it. A held stop signal stops the write, and the name beside the target is
// gone before the signal takes its course.
bool writeNamed(const fs::path &target, const struct stat *earlier, std::initializer_list<Piece> pieces,
                std::error_code &error)
{
    const StopSignalsHeld held;
    const fs::path temporary = DurableFile::temporaryOf(target);
    DurableFile::Descriptor fd(DurableFile::createNew(temporary, 0666));
    if (fd.fd < 0)
        return false;
    error = fillSynced(fd.fd, earlier, pieces, &held);
    if (fd.close() != 0 && !error)
        error = lastError();
    if (!error)
        error = DurableFile::renameSynced(temporary, target);
    if (error)
        ::unlink(temporary.c_str());
    return true;
}

bool writeInPlace(const fs::path &target, std::initializer_list<Piece> pieces, std::error_code &error)
{
    DurableFile::Descriptor fd(::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
    if (fd.fd < 0)
        return false;
    error = writePieces(fd.fd, pieces, nullptr);
    if (fd.close() != 0 && !error)
        error = lastError();
    return true;
}

} // namespace

std::error_code checkWritable(const fs::path &path)
{
    if (isSpecialFile(path))
        return ::access(path.c_str(), W_OK) == 0 ? std::error_code() : lastError();
    const fs::path target = writeTarget(path);
    struct stat status {};
    if (::stat(target.c_str(), &status) == 0) {
        if (S_ISDIR(status.st_mode))
            return std::make_error_code(std::errc::is_a_directory);
        if (::access(target.c_str(), W_OK) != 0)
            return lastError();
    } else if (errno != ENOENT) {
        return lastError();
    }
    // A missing name leaves the folder as the first thing that can be wrong:
    // a missing one, or one that takes no new names.
    if (::access(DurableFile::parentOf(target).c_str(), W_OK | X_OK) != 0)
        return lastError();
    return {};
}

bool write(const fs::path &path, std::initializer_list<Piece> pieces, std::error_code &error)
{
    if (isSpecialFile(path))
        return writeInPlace(path, pieces, error);
    const fs::path target = writeTarget(path);
    struct stat existing {};
    const struct stat *earlier = ::stat(target.c_str(), &existing) == 0 ? &existing : nullptr;
    // Closed unchecked: fsync has reported any error of its writes.
    DurableFile::Descriptor unnamed(
            ::open(DurableFile::parentOf(target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
    const int openError = errno;
    if (unnamed.fd >= 0 && nameable(unnamed.fd)) {
        error = fillSynced(unnamed.fd, earlier, pieces, nullptr);
        if (!error)
            error = nameUnnamed(unnamed.fd, target);
        return true;
    }
    // EISDIR comes from a kernel older than O_TMPFILE.
    if (unnamed.fd >= 0 || openError == EOPNOTSUPP || openError == EISDIR) {
        unnamed.close();
        return writeNamed(target, earlier, pieces, error);
    }
    errno = openError;
    return false;
}

} // namespace PackageOutput
