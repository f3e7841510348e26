#ifndef QT_SPDLOGUSE_H
#define QT_SPDLOGUSE_H

#include <QString>
#include <QtGlobal>

// The application's one log: a file a day in the log directory, written
// through spdlog, fed by every Qt message once QtSpdLogMessageOutPut is
// installed as Qt's message handler.

void InitQtSpdLog(QString logDir, QString loggerName);
void QtSpdLogMessageOutPut(QtMsgType type, const QMessageLogContext &context, const QString &msg);
[[noreturn]] void signalHandler(int sig);
void ReleaseQtSpdLog();

// Day number in the proleptic Gregorian calendar, 0001-01-01 being day 1;
// 0 for an invalid date.
int CalDayCountSinceAC(int year, int month, int day);

#endif // QT_SPDLOGUSE_H
