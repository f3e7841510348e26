// A simulated print-head board as a program of its own, for trying the
// head-board update from the window: listens on one loopback address until
// it is stopped.
//   headboardsim --address 127.0.0.101 --port 9100 [--data reject] [--early-reply]
//                [--read-rate 4194304] [--read-limit 0] [--receive-buffer 262144] ...

#include "headboardsim.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QMap>

#include <cstdio>

namespace {

// Keys are the accepted words of --version, --data and --completion; keys() comes back sorted, so
// the error message lists them alphabetically.
const QMap<QString, HeadBoardReply> Replies = {
    {QStringLiteral("answer"), HeadBoardReply::Answer},   {QStringLiteral("silent"), HeadBoardReply::Silent},
    {QStringLiteral("reject"), HeadBoardReply::Reject},   {QStringLiteral("garbage"), HeadBoardReply::Garbage},
    {QStringLiteral("split"), HeadBoardReply::Split},
};

// Sets `reply` only on success; an unknown word prints the accepted ones and returns false, and
// main then exits with status 2.
bool replyOption(const QCommandLineParser &parser, const QString &name, HeadBoardReply &reply)
{
    const QString value = parser.value(name);
    if (!Replies.contains(value)) {
        std::fprintf(stderr, "headboardsim: --%s must be one of %s\n", qPrintable(name),
                     qPrintable(QStringList(Replies.keys()).join(QLatin1Char('|'))));
        return false;
    }
    reply = Replies.value(value);
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Simulated print-head board on a loopback address."));
    parser.addHelpOption();
    // Only the help text uses this list; parsing checks against Replies.
    const QString replies = QStringLiteral("answer|silent|reject|garbage|split");
    parser.addOptions({
        {QStringLiteral("address"), QStringLiteral("Loopback address to listen on."), QStringLiteral("ip"),
         QStringLiteral("127.0.0.101")},
        {QStringLiteral("port"), QStringLiteral("TCP port."), QStringLiteral("port"), QStringLiteral("9100")},
        {QStringLiteral("version"), QStringLiteral("Answer to read-version: ") + replies, QStringLiteral("reply"),
         QStringLiteral("answer")},
        {QStringLiteral("data"), QStringLiteral("Answer to firmware data: ") + replies, QStringLiteral("reply"),
         QStringLiteral("answer")},
        {QStringLiteral("completion"), QStringLiteral("Completion frame: ") + replies, QStringLiteral("reply"),
         QStringLiteral("answer")},
        {QStringLiteral("joined"), QStringLiteral("Send data reply and completion frame together.")},
        {QStringLiteral("flash-ms"), QStringLiteral("Time between data reply and completion frame."),
         QStringLiteral("ms"), QStringLiteral("2000")},
        {QStringLiteral("cpu"), QStringLiteral("CPU number in the version reply."), QStringLiteral("n"),
         QStringLiteral("1")},
        {QStringLiteral("early-reply"),
         QStringLiteral("Send the data reply right after the firmware frame's header, then read the image.")},
        {QStringLiteral("read-rate"), QStringLiteral("Read the image at most this fast (0: no limit)."),
         QStringLiteral("bytes/s"), QStringLiteral("0")},
        {QStringLiteral("read-limit"),
         QStringLiteral("Stop reading the image after this many bytes and hold the connection (-1: no limit)."),
         QStringLiteral("bytes"), QStringLiteral("-1")},
        {QStringLiteral("receive-buffer"), QStringLiteral("Receive buffer of a connection (0: the system's)."),
         QStringLiteral("bytes"), QStringLiteral("0")},
    });
    // process() handles --help and unknown options itself, ending the program before any of the
    // setup below.
    parser.process(app);

    HeadBoardScript script;
    if (!replyOption(parser, QStringLiteral("version"), script.version)
        || !replyOption(parser, QStringLiteral("data"), script.data)
        || !replyOption(parser, QStringLiteral("completion"), script.completion))
        return 2;
    script.joinDataAndCompletion = parser.isSet(QStringLiteral("joined"));
    // Values that do not parse become 0 through toInt, toUInt and toLongLong; --cpu is cut to 8
    // bits, e.g. 257 becomes 1.
    script.completionDelayMs = parser.value(QStringLiteral("flash-ms")).toInt();
    script.cpu = quint8(parser.value(QStringLiteral("cpu")).toUInt());
    script.replyBeforePayload = parser.isSet(QStringLiteral("early-reply"));
    script.readBytesPerSecond = parser.value(QStringLiteral("read-rate")).toLongLong();
    script.readLimit = parser.value(QStringLiteral("read-limit")).toLongLong();
    script.receiveBuffer = parser.value(QStringLiteral("receive-buffer")).toInt();
    script.keepPayload = false;
    script.verbose = true;

    // An address that does not parse gives a null QHostAddress, which is not loopback and so fails
    // the check below like any other address.
    const QHostAddress address(parser.value(QStringLiteral("address")));
    bool portOk = false;
    const uint port = parser.value(QStringLiteral("port")).toUInt(&portOk);
    // The port must parse and lie in 1..65535 before it is narrowed to quint16, so 70000 is
    // refused rather than wrapped to 4464.
    if (!address.isLoopback() || !portOk || port == 0 || port > 65535) {
        std::fprintf(stderr, "headboardsim: needs a loopback address and a TCP port\n");
        return 2;
    }
    HeadBoardSim board(script);
    if (!board.listen(address, quint16(port))) {
        std::fprintf(stderr, "headboardsim: cannot listen on %s:%u\n", qPrintable(address.toString()), port);
        // Exit status 1 for a failed listen and 2 for bad arguments let a caller tell the two
        // apart.
        return 1;
    }
    std::printf("headboardsim %s:%u: listening\n", qPrintable(address.toString()), port);
    // Flushed at once so a parent reading the pipe sees the line before the event loop starts;
    // stdout to a pipe is not line-buffered.
    std::fflush(stdout);
    // Nothing here quits the loop, so the program runs until it is stopped from outside.
    return app.exec();
}
