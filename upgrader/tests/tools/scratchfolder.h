#ifndef SCRATCHFOLDER_H
#define SCRATCHFOLDER_H

#include <QString>

#include <string>
#include <vector>

// The temporary folder of one run of a command-line tool, which can hold as
// much as the whole input: it goes when the run ends, whether normally or by
// SIGINT (Ctrl-C), SIGTERM, SIGHUP (a closed terminal) or SIGPIPE (a reader
// of the tool's output gone). Such a signal takes its course once the
// folder is gone; one that the tool was started with ignored stays ignored.
// The folder holds files, no folders. One at a time in a process.
class ScratchFolder
{
public:
    // Makes the folder under QDir::tempPath(), named `prefix` and a random part.
    explicit ScratchFolder(const QString &prefix);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder &) = delete;
    ScratchFolder &operator=(const ScratchFolder &) = delete;

    bool isValid() const { return !m_path.isEmpty(); }
    QString path() const { return m_path; }

    // Runs a program that writes into the folder (argv[0] looked up in PATH,
    // its output the tool's) and waits for it; a stop signal meanwhile ends
    // it before the folder goes. True when it exited with status 0.
    bool run(const std::vector<std::string> &argv);

private:
    QString m_path;
};

#endif // SCRATCHFOLDER_H
