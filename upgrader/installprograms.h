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

    // Ends, with SIGKILL, every live process whose environment holds the
    // token, again and again until none is left; `ended` counts them. False
    // when some still ran after 10 s (a process stuck in the kernel).
    bool end(int &ended) const;

private:
    std::string m_token;
};

#endif // INSTALLPROGRAMS_H
