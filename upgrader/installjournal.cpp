/*
 * Keeps an install's phase in a small state file beside the backup folder. set() writes one to
 * three lines through DurableFile::replaceSynced, and clear() removes the file and any temporary
 * it left. read() accepts only the exact forms set() writes. It reports anything else as Unknown,
 * along with a short printable copy of what it found.
 */
#include "installjournal.h"

#include "durablefile.h"
#include "installprograms.h"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char *const BackupWord = "backup";
const char *const ReplaceWord = "replace";
const char *const CommitWord = "commit";
const std::string ProgramsPrefix = "programs ";
// A state file is a few dozen bytes; more is not one of ours.
constexpr std::size_t MaxStateSize = 4096;
constexpr std::size_t MaxShownSize = 80;

// A name beside a folder: "./backup_app" gives "backup_app" + suffix.
fs::path besideDir(const std::string &dir, const char *suffix)
{
    // "./backup_app/" normalizes to "backup_app/", which has an empty filename. Its parent
    // "backup_app" then gives "backup_app.state".
    fs::path path = fs::path(dir).lexically_normal();
    if (!path.has_filename())
        path = path.parent_path();
    return path.string() + suffix;
}

// The file's content for a report line: control characters and line ends
// escaped, cut short.
std::string shown(const std::string &content)
{
    std::string text;
    // Only the first 80 bytes are looked at, and a tab becomes '?'. A 100-byte file shows 80
    // characters followed by "...".
    for (const char c : content.substr(0, MaxShownSize)) {
        if (c == '\n')
            text += "\\n";
        else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            text += '?';
        else
            text += c;
    }
    return content.size() > MaxShownSize ? text + "..." : text;
}

std::vector<std::string> linesOf(const std::string &content)
{
    std::vector<std::string> lines;
    std::istringstream in(content);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

InstallJournal::Entry parse(const std::string &content)
{
    InstallJournal::Entry entry;
    const std::vector<std::string> lines = linesOf(content);
    // A missing final newline marks a write that was cut short. So "backup" alone reads as
    // Unknown, while "backup\n" gives the single line "backup".
    const bool terminated = !content.empty() && content.back() == '\n';
    if (terminated && lines.size() == 1 && lines[0] == BackupWord)
        entry.phase = InstallJournal::Phase::Backup;
    else if (terminated && lines.size() == 1 && lines[0] == CommitWord)
        entry.phase = InstallJournal::Phase::Commit;
    else if (terminated && lines.size() == 1 && lines[0] == ReplaceWord)
        entry.phase = InstallJournal::Phase::Replace;
    else if (terminated && lines.size() == 2 && lines[0] == ReplaceWord
             && lines[1].compare(0, ProgramsPrefix.size(), ProgramsPrefix) == 0
             && InstallPrograms::isToken(lines[1].substr(ProgramsPrefix.size()))) {
        entry.phase = InstallJournal::Phase::Replace;
        entry.programs = lines[1].substr(ProgramsPrefix.size());
    } else {
        entry.phase = InstallJournal::Phase::Unknown;
        entry.text = shown(content);
    }
    return entry;
}

} // namespace

InstallJournal::InstallJournal(const std::string &backupDir) : m_file(besideDir(backupDir, ".state")) {}

InstallJournal::Entry InstallJournal::read() const
{
    std::error_code error;
    // A symbolic link counts as present and is not followed. A path with nothing at it means no
    // install is under way.
    if (!fs::exists(fs::symlink_status(m_file, error)))
        return Entry();
    std::ifstream in(m_file, std::ios::binary);
    // Reading one byte past the limit keeps an oversized file from being read whole. It then
    // cannot match any phase, so it comes back as Unknown.
    std::string content(MaxStateSize + 1, '\0');
    in.read(content.data(), static_cast<std::streamsize>(content.size()));
    // A short read sets eof and fail together, which is the normal case. Fail without eof means
    // the file could not be opened or read.
    if (in.bad() || (!in && !in.eof())) {
        Entry unreadable;
        unreadable.phase = Phase::Unknown;
        unreadable.text = "(unreadable)";
        return unreadable;
    }
    content.resize(static_cast<std::size_t>(in.gcount()));
    return parse(content);
}

void InstallJournal::set(Phase phase, const std::string &programs) const
{
    // None and Unknown have no word, so they throw rather than write.
    const char *word = phase == Phase::Backup ? BackupWord
            : phase == Phase::Replace         ? ReplaceWord
            : phase == Phase::Commit          ? CommitWord
                                              : nullptr;
    if (!word)
        throw std::invalid_argument("not a phase to record");
    std::string text = std::string(word) + "\n";
    // Replace with a token writes "replace\nprograms <token>\n".
    if (!programs.empty())
        text += ProgramsPrefix + programs + "\n";
    // The file is written with mode 0600. A nonzero error code means the state may not be on disk,
    // so the caller must not go on.
    if (const std::error_code error = DurableFile::replaceSynced(m_file, text, 0600))
        throw fs::filesystem_error("cannot record the install state", m_file, error);
}

void InstallJournal::clear() const
{
    // fs::remove does not mind a missing file, but it throws on any other failure. Syncing the
    // parent afterwards makes the removals durable.
    fs::remove(temporaryFile());
    fs::remove(m_file);
    DurableFile::syncDir(DurableFile::parentOf(m_file));
}

fs::path InstallJournal::temporaryFile() const
{
    return DurableFile::temporaryOf(m_file);
}
