#ifndef PACKAGEOUTPUT_H
#define PACKAGEOUTPUT_H

#include <cstddef>
#include <filesystem>
#include <initializer_list>
#include <system_error>
#include <utility>

// Writing a package file so that its name only ever holds a complete
// package: before the package takes the name, the name holds what it held
// (or nothing), also when the writer is ended by a signal or a crash.
//
// The package is made as a file without a name (O_TMPFILE) in the folder of
// its output and linked into place, through /proc, once every byte is on the
// disk. On a file system without such files (FAT, say), or without /proc (a
// chroot), it is written under the name beside the output ("X.zvapk.tmp")
// and renamed over it; SIGINT, SIGTERM and SIGHUP are held back in the
// writing thread meanwhile, so that such a signal stops the write and
// removes that name before it takes its course. A device or a pipe at the
// output (/dev/full, or a pipe as /dev/stdout) is written in place, because
// a rename would replace the device itself. Links at the output are
// followed, a dangling one too, as writing through them would.
namespace PackageOutput {

using Piece = std::pair<const void *, std::size_t>;

// The error that writing a package to `path` would meet first (a missing or
// read-only folder, a folder at the path...), found without creating or
// changing anything; none when the package can be written.
std::error_code checkWritable(const std::filesystem::path &path);

// Writes the pieces, one after the other, as the package at `path`. Returns
// false when the file cannot be created; sets `error` when the package
// cannot be written completely, which leaves a file at the output as it was.
bool write(const std::filesystem::path &path, std::initializer_list<Piece> pieces, std::error_code &error);

} // namespace PackageOutput

#endif // PACKAGEOUTPUT_H
