#ifndef INSTALLPROGRAMS_H
#define INSTALLPROGRAMS_H

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

// Reads a program's standard output until it ends.
using ProgramOutput = std::function<void(FILE *)>;

// The programs that one package install starts (tar, the install scripts)
// and everything those start in turn. Each carries the install's token, a
// random value, in its environment, and children inherit it. When the
// upgrader dies while they run, they live on; the next start reads the token
// from the install state and ends exactly the live processes whose
// environment holds it, wherever they are, and nothing else. A program that
// starts another with an environment of its own making is outside.
class InstallPrograms
{
public:
    // The environment variable that carries the token.
    static constexpr const char *TokenVariable = "ZVAPK_INSTALL_TOKEN";

    // A new install's programs, under a token drawn now. Throws
    // std::system_error when the system has no random bytes to give.
    InstallPrograms();
    // The programs of a recorded install. Throws std::invalid_argument for
    // text that is not a token, so a damaged record can never match anyone.
    explicit InstallPrograms(std::string token);

    static bool isToken(const std::string &text);
    const std::string &token() const { return m_token; }

    // Runs `argv` (argv[0] a path, not looked up) with the token in its
    // environment and waits for it. With `output` set the program's standard
    // output goes to it, otherwise it is the caller's. Returns the wait
    // status, or -1 when the program could not be started.
    int run(const std::vector<std::string> &argv, const ProgramOutput &output = {}) const;

    // What end() did.
    struct Ending
    {
        int ended = 0;      // processes the signal reached
        int running = 0;    // holders that the last look still found
        std::string unseen; // why the last look could not see everything, if so
        bool complete() const { return running == 0 && unseen.empty(); }
    };

    // Ends, with SIGKILL, every live process whose environment holds the
    // token, and looks again until a look that saw every process finds none.
    // A process that could not be looked at for want of descriptors or
    // memory, or a holder that refused the signal, may still be running:
    // the ending is then incomplete once 10 s have passed, as it is when a
    // process stuck in the kernel does not go away. Processes that have gone
    // and those the upgrader may not look at are passed over.
    Ending end() const;

private:
    std::string m_token;
};

#endif // INSTALLPROGRAMS_H
