#ifndef INSTALLJOURNAL_H
#define INSTALLJOURNAL_H

#include <filesystem>
#include <optional>
#include <string>

// How far a package install has got, kept on disk so that the next start
// can put a crashed install right: a file beside the backup folder
// ("./backup_app" gives "./backup_app.state"), replaced atomically. No file
// means that no install is under way. Its first line is the phase:
//   backup   the backup is being made; the installed tree is untouched
//   replace  the backup is complete; the installed tree may be changing.
//            A second line "programs <token>" names the token that every
//            program the install starts carries (see installprograms.h);
//            it is on the disk before the first program runs.
//   commit   the new tree and its post-install script are done; the version
//            file and the clean-up may be missing
// Anything else was not written by this installer (a damaged file, or one
// of a later version): it is read as unknown, and nothing is done with it.
class InstallJournal
{
public:
    enum class Phase { None, Backup, Replace, Commit, Unknown };

    struct Entry
    {
        Phase phase = Phase::None;
        std::optional<std::string> programs; // the token, with Replace
        std::string text; // what an unknown file holds, shortened and printable
    };

    explicit InstallJournal(const std::string &backupDir);

    Entry read() const;
    // Records a phase; `programs` goes with Replace. Throws when the state
    // cannot be made durable.
    void set(Phase phase, const std::string &programs = std::string()) const;
    void clear() const;

    const std::filesystem::path &file() const { return m_file; }
    // What a crash while the state was being replaced may have left.
    std::filesystem::path temporaryFile() const;

private:
    std::filesystem::path m_file;
};

#endif // INSTALLJOURNAL_H
