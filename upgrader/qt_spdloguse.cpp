/*
 * Routes the program's Qt messages into a spdlog logger that writes one file per day. When logging
 * starts, it deletes day files more than a week old. On a segmentation fault it logs a backtrace
 * and ends the process. InitQtSpdLog must run first: it installs the fault handler and fills the
 * shared logger, and until it succeeds QtSpdLogMessageOutPut drops every message. The fault
 * handler reads a per-thread flag that QtSpdLogMessageOutPut sets around each write, and releases
 * spdlog before it exits.
 */
#include "qt_spdloguse.h"

#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <spdlog/sinks/daily_file_sink.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <unistd.h>

// Stays null when the log file cannot be opened.
static std::shared_ptr<spdlog::logger> logger;

namespace {

// Set while this thread is inside a write to the log. A fault raised there
// must not log again: the sink's mutex is held by the faulting thread itself.
thread_local bool t_insideLogWrite = false;

// Seconds the crash handler may spend writing the log before it gives up.
constexpr unsigned CrashLogTimeLimit = 5;

const int DayFileSuffixLength = 15; // "_yyyy-mm-dd.log"

// Walks dir and its subfolders for files whose names end in name + "_" + a four-digit year, a
// two-digit month, a two-digit day and ".log". Offsets count from the start of that tail: with a
// 6-letter name, the year is at 7..10, the month at 12..13 and the day at 15..16.
void removeOldDayFiles(const QString &dir, const QString &name, int today)
{
    QDirIterator it(dir, QStringList() << name + QStringLiteral("*.log"), QDir::NoFilter,
                    QDirIterator::Subdirectories);
    const int n = name.size();
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.size() < n + DayFileSuffixLength)
            continue;
        const QString tail = path.right(n + DayFileSuffixLength);
        if (tail.left(n + 1) != name + QLatin1Char('_'))
            continue;
        bool ok = false;
        const int year = tail.mid(n + 1, 4).toInt(&ok, 10);
        if (!ok)
            continue;
        const int month = tail.mid(n + 6, 2).toInt(&ok, 10);
        if (!ok)
            continue;
        const int day = tail.mid(n + 9, 2).toInt(&ok, 10);
        if (!ok)
            continue;
        const int fileDay = CalDayCountSinceAC(year, month, day);
        // With a valid today, a file exactly 7 days old is kept and one 8 days old is removed;
        // with today 0 nothing is removed.
        if (today > 0 && today - fileDay > 7)
            QFile::remove(path);
    }
}

int todayDayNumber()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return CalDayCountSinceAC(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

// Writes straight to descriptor 2, bypassing spdlog and Qt, so it works while the log's lock is
// held.
void writeRaw(const char *text)
{
    const ssize_t ignored = ::write(STDERR_FILENO, text, std::strlen(text));
    (void)ignored;
}

// Runs on SIGALRM once the crash handler's time limit passes; _exit skips static destructors and
// exit handlers.
[[noreturn]] void crashLogTimedOut(int)
{
    writeRaw("Crash log could not be written in time\n");
    _exit(1);
}

} // namespace

void InitQtSpdLog(QString logDir, QString loggerName)
{
    // Installed first, so a fault while the log is being set up also reaches the handler.
    signal(SIGSEGV, signalHandler);

    QDir dir(logDir);
    if (!dir.exists()) {
        dir.mkpath(logDir);
        qDebug() << "mkdir " << logDir;
    }

    removeOldDayFiles(logDir, loggerName, todayDayNumber());

    try {
        // Rotates at 00:00, appends rather than truncates, and keeps any number of files; old ones
        // are deleted only by removeOldDayFiles above. logDir and the name are joined with no
        // separator, so logDir needs its trailing slash.
        logger = spdlog::daily_logger_mt(loggerName.toLocal8Bit().toStdString(),
                                         (logDir + loggerName + QStringLiteral(".log")).toStdString(),
                                         0, 0, false, 0);
    } catch (const spdlog::spdlog_ex &e) {
        std::fprintf(stderr, "upgrader: cannot open the log file in %s (%s); running without a log file\n",
                     qPrintable(logDir), e.what());
        // The logger stays null, so later Qt messages are dropped.
        return;
    }
    logger->set_level(spdlog::level::trace);
    spdlog::set_default_logger(logger);
    spdlog::flush_every(std::chrono::seconds(1));
}

void QtSpdLogMessageOutPut(QtMsgType type, const QMessageLogContext &context, const QString &msg)
{
    Q_UNUSED(context)
    const QByteArray utf8 = msg.toUtf8();
    if (!logger)
        return;

    spdlog::level::level_enum level;
    switch (type) {
    case QtDebugMsg:
        level = spdlog::level::debug;
        break;
    case QtWarningMsg:
        level = spdlog::level::warn;
        break;
    case QtCriticalMsg:
        level = spdlog::level::critical;
        break;
    case QtFatalMsg:
        level = spdlog::level::err;
        break;
    case QtInfoMsg:
        level = spdlog::level::info;
        break;
    default:
        return;
    }

    // Up to the first NUL, and as a plain message: braces stay as they are.
    const spdlog::string_view_t text(utf8.constData(), std::strlen(utf8.constData()));
    t_insideLogWrite = true;
    logger->log(level, text);
    t_insideLogWrite = false;
}

void signalHandler(int sig)
{
    if (t_insideLogWrite) {
        // The sink's lock is held by this very thread: logging or running the
        // static destructors would wait for ever.
        writeRaw("Caught signal inside a log write; the log is left as it is\n");
        _exit(1);
    }
    // Another thread could hold the sink's lock for ever only if it is stuck
    // itself; do not wait on it longer than this.
    signal(SIGALRM, crashLogTimedOut);
    alarm(CrashLogTimeLimit);

    // These lines reach the log file only if QtSpdLogMessageOutPut is installed as Qt's message
    // handler.
    qDebug() << "Caught signal: " << sig;
    if (sig == SIGSEGV)
        qDebug() << "Segment Fault" << "空指针异常";
    if (logger)
        logger->flush();

    spdlog::error("Caught signal: {}", sig);
    if (sig == SIGSEGV) {
        spdlog::error("Segment Fault: 空指针异常");
        void *frames[128];
        const int count = backtrace(frames, 128);
        char **symbols = backtrace_symbols(frames, count);
        spdlog::error("Backtrace ({} frames):", count);
        // backtrace_symbols may return null, and then no frame line is written.
        for (int i = 0; i < count && symbols; ++i)
            spdlog::error("  {}", symbols[i]);
        free(symbols);
    }
    if (logger)
        logger->flush();
    ReleaseQtSpdLog();
    exit(1);
}

void ReleaseQtSpdLog()
{
    spdlog::shutdown();
}

// Counts 365 days for each whole year before this one, adds the leap days among them, then the
// days before the month and the day itself. For year 1, month 1, day 1, y is 0 and the sum is 0 +
// 0 + 1 = 1. Day 30 of month 2 fails the length check and gives 0.
int CalDayCountSinceAC(int year, int month, int day)
{
    static const int daysBefore[2][12] = {
        {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334},
        {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335},
    };
    static const int monthLength[2][12] = {
        {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
        {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
    };

    if (year <= 0 || month < 1 || month > 12 || day < 1 || day > 31)
        return 0;
    const int leap = (year % 4 == 0 && (year % 100 != 0 || year % 400 == 0)) ? 1 : 0;
    if (day > monthLength[leap][month - 1])
        return 0;
    const int y = year - 1;
    return y * 365 + y / 4 - y / 100 + y / 400 + daysBefore[leap][month - 1] + day;
}
