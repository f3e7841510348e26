/*
 * Writes files so that their content survives a crash or a power loss. replaceSynced writes the
 * new content to a ".tmp" sibling through writeSynced, which creates the file anew, writes it all,
 * sets its mode, fsyncs it and closes it. renameSynced then moves the sibling over the target and
 * fsyncs the folder, so the new name is on the disk too. Descriptor closes its fd on every path.
 * Errors come back as std::error_code built from errno, except in syncFileSystem, which throws.
 */
#include "durablefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace fs = std::filesystem;

namespace DurableFile {

namespace {

std::error_code lastError()
{
    return std::error_code(errno, std::generic_category());
}

} // namespace

int Descriptor::close()
{
    // A second call does nothing and returns 0, because fd is already -1. The result of ::close is
    // passed on so that writeSynced can fail when close fails.
    const int result = fd >= 0 ? ::close(fd) : 0;
    fd = -1;
    return result;
}

fs::filesystem_error fileError(const std::string &what, const fs::path &path, int error)
{
    return fs::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

fs::path parentOf(const fs::path &file)
{
    return file.has_parent_path() ? file.parent_path() : fs::path(".");
}

int createNew(const fs::path &file, mode_t mode)
{
    // ENOENT only means there was nothing to remove. Any other unlink error returns -1 here, with
    // errno set for the caller.
    if (::unlink(file.c_str()) != 0 && errno != ENOENT)
        return -1;
    return ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
}

bool writeAll(int fd, const char *data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write of 0 bytes is reported as ENOSPC, so errno always explains a false result.
            // EINTR was retried above.
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

std::error_code syncDir(const fs::path &dir)
{
    Descriptor fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.fd < 0 || ::fsync(fd.fd) != 0)
        return lastError();
    return {};
}

std::error_code writeSynced(const fs::path &file, const std::string &content, mode_t mode)
{
    Descriptor fd(createNew(file));
    if (fd.fd < 0 || !writeAll(fd.fd, content.data(), content.size()) || ::fchmod(fd.fd, mode) != 0
        || ::fsync(fd.fd) != 0 || fd.close() != 0) {
        // errno is read before the unlink, which could overwrite it. The partly written file is
        // removed on any failed step.
        const std::error_code error = lastError();
        ::unlink(file.c_str());
        return error;
    }
    return {};
}

std::error_code renameSynced(const fs::path &from, const fs::path &to)
{
    if (::rename(from.c_str(), to.c_str()) != 0)
        return lastError();
    return syncDir(parentOf(to));
}

fs::path temporaryOf(const fs::path &file)
{
    return file.string() + ".tmp";
}

std::error_code replaceSynced(const fs::path &file, const std::string &content, mode_t mode)
{
    const fs::path temporary = temporaryOf(file);
    std::error_code error = writeSynced(temporary, content, mode);
    if (!error)
        error = renameSynced(temporary, file);
    // The temporary file is removed whichever step failed. After a successful rename it no longer
    // exists.
    if (error)
        ::unlink(temporary.c_str());
    return error;
}

void syncFileSystem(const fs::path &path)
{
    const Descriptor fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.fd < 0 || ::syncfs(fd.fd) != 0)
        throw fileError("cannot write to the disk", path, errno);
}

} // namespace DurableFile
