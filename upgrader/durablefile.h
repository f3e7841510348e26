#ifndef DURABLEFILE_H
#define DURABLEFILE_H

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <system_error>

// Files whose content must survive a crash or a power loss: written, synced,
// and put into place by a rename whose folder is synced too.
namespace DurableFile {

// An owned file descriptor.
struct Descriptor
{
    explicit Descriptor(int descriptor) : fd(descriptor) {}
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    ~Descriptor() { close(); }
    int close();
    int fd;
};

std::filesystem::filesystem_error fileError(const std::string &what, const std::filesystem::path &path, int error);

// The folder that holds `file` ("." for a bare name).
std::filesystem::path parentOf(const std::filesystem::path &file);

// A file of the given name made anew: whatever entry had that name (a file,
// or a link that would otherwise be written through) is unlinked first, and
// the new one is created exclusively, without following links, with `mode`
// (less the umask). -1 on error.
int createNew(const std::filesystem::path &file, mode_t mode = 0600);

// Writes all of `data`; false with errno set otherwise.
bool writeAll(int fd, const char *data, std::size_t size);

// Flushes a folder's entries, so that a rename or a new name in it survives
// a power loss.
std::error_code syncDir(const std::filesystem::path &dir);

// Writes a new file with its content on the disk before it returns.
std::error_code writeSynced(const std::filesystem::path &file, const std::string &content, mode_t mode);

std::error_code renameSynced(const std::filesystem::path &from, const std::filesystem::path &to);

// Where replaceSynced writes a file's next content before the rename.
std::filesystem::path temporaryOf(const std::filesystem::path &file);

// Replaces a file by one holding `content`: written beside it, synced, then
// renamed over it, so that it always holds the old or the new content.
std::error_code replaceSynced(const std::filesystem::path &file, const std::string &content, mode_t mode);

// Forces everything written to the file system that holds `path` to the
// disk (one call for a whole tree, instead of a sync of each file). Throws.
void syncFileSystem(const std::filesystem::path &path);

} // namespace DurableFile

#endif // DURABLEFILE_H
