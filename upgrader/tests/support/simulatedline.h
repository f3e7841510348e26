#ifndef SIMULATEDLINE_H
#define SIMULATEDLINE_H

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

class Sandbox;

// A serial line for tests: a real pty pair made by socat. The port end is
// linked into the sandbox's /dev under the given name (what upgrader opens);
// the far end, in the sandbox's /tmp, is taken either by the test itself or
// by a simulated power-control board.
class SimulatedLine
{
public:
    SimulatedLine(const Sandbox &sandbox, const QString &name);
    ~SimulatedLine();
    SimulatedLine(const SimulatedLine &) = delete;
    SimulatedLine &operator=(const SimulatedLine &) = delete;

    // Starts socat; true once both ends exist.
    bool start();
    // Puts a simulated board (see helpers/powerboard_sim.cpp for the modes)
    // on the far end; true once it listens.
    bool attachBoard(const QString &mode);
    // Opens the far end for the test itself.
    bool openFarEnd();
    void writeFar(const QByteArray &bytes);
    // Reads from the far end until `count` bytes came or `timeoutMs` passed.
    QByteArray readFar(int count, int timeoutMs);
    // Requests the board received so far, each as hex pairs.
    QStringList boardRequests() const;
    // Ends socat and the board: the port disappears as if unplugged.
    void stop();

    QString portPath() const { return m_port; }

private:
    QString m_port;
    QString m_far;
    QString m_requestLog;
    QProcess m_socat;
    QProcess m_board;
    int m_farFd = -1;
};

#endif // SIMULATEDLINE_H
