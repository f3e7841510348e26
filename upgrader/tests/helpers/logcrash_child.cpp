// Child process for the logging tests: starts the log the way upgrader does,
// then writes, or crashes, as its first argument says.
//   logcrash_child log DIR NAME TEXT | levels DIR NAME | crash DIR NAME
#include "qt_spdloguse.h"

#include <QCoreApplication>
#include <QDebug>

#include <cstdint>
#include <cstring>

// A real invalid access; kept out of the sanitizers' reach so that the fault
// arrives as SIGSEGV, as it does in the program.
__attribute__((no_sanitize("address", "undefined"))) static void fault()
{
    *reinterpret_cast<volatile int *>(std::uintptr_t(8)) = 1;
}

int main(int argc, char *argv[])
{
    if (argc < 4)
        return 2;
    QCoreApplication app(argc, argv);
    InitQtSpdLog(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    qInstallMessageHandler(QtSpdLogMessageOutPut);

    const char *mode = argv[1];
    if (std::strcmp(mode, "log") == 0 && argc > 4) {
        qDebug().noquote() << argv[4];
    } else if (std::strcmp(mode, "levels") == 0) {
        qDebug("a debug line");
        qInfo("an info line");
        qWarning("a warning line");
        qCritical("a critical line");
        qDebug("{\"key\": {}} stays {0} as it is");
    } else if (std::strcmp(mode, "crash") == 0) {
        qDebug("before the fault");
        fault();
    }
    return 0;
}
