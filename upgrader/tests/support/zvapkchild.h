#ifndef ZVAPKCHILD_H
#define ZVAPKCHILD_H

#include "zvapkfixture.h"

#include <QByteArrayList>
#include <QString>
#include <QStringList>

#include <functional>

// The package installer in a process of its own (helpers/zvapk_install_child,
// built beside the tests): to kill an install at a chosen point, to run the
// start-up recovery, or to install inside a private mount namespace.
class ZvApkChild
{
public:
    struct Result
    {
        bool killed = false; // ended by SIGKILL
        int exitCode = -1;
        QByteArrayList lines; // standard output, one entry a line
    };

    static QString program();
    // The arguments of an install of a prepared folder; with `pausePct` set
    // the child stops at the first report at or above it.
    static QStringList installArgs(const ZvApkInstall &install, const QString &publicKey, float pausePct = -1);
    static QStringList recoverArgs(const ZvApkInstall &install);

    // Runs `program` with `args` to its end.
    static Result run(const QString &program, const QStringList &args);
    // Starts an install that pauses at `pausePct`, and kills it with SIGKILL
    // once it says it has paused there.
    static Result killAt(const ZvApkInstall &install, const QString &publicKey, float pausePct);
    // Starts an install and kills it with SIGKILL once `marker` exists (a
    // program of the install makes it). Only the installer's process is
    // killed: what it started lives on, as after a crash.
    static Result killOnceExists(const ZvApkInstall &install, const QString &publicKey, const QString &marker);
};

#endif // ZVAPKCHILD_H
