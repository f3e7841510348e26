#ifndef SANDBOX_H
#define SANDBOX_H

#include <QList>
#include <QString>
#include <QStringList>

// A throwaway system tree for one test program: fixed paths, stand-in tools
// that record their calls, and a working directory. Creating it points
// upgrader's SystemRoot at it for the whole process.
class Sandbox
{
public:
    struct Call
    {
        double time = 0; // seconds since the epoch
        QString tool;
        QStringList args;
    };

    Sandbox();
    ~Sandbox();
    Sandbox(const Sandbox &) = delete;
    Sandbox &operator=(const Sandbox &) = delete;

    QString root() const { return m_root; }
    // A fixed system path inside the sandbox, e.g. path("/opt/rom").
    QString path(const QString &fixedPath) const { return m_root + fixedPath; }
    QString workDir() const { return m_root + QStringLiteral("/work"); }

    // Writes a file at a fixed path of the sandbox, creating its folders.
    void writeFile(const QString &fixedPath, const QByteArray &content) const;

    // Configures a stand-in tool's answer.
    void setToolOutput(const QString &tool, const QByteArray &out) const;
    void setToolStatus(const QString &tool, int status) const;
    void setToolScript(const QString &tool, const QByteArray &bashSnippet) const;
    void removeTool(const QString &tool) const;

    // Calls recorded so far, in order; all tools when `tool` is empty.
    QList<Call> calls(const QString &tool = QString()) const;
    void clearCalls() const;

    // A program of the host, looked up on the PATH the test started with
    // (the sandbox restricts this process's PATH to its own bin folder).
    static QString hostTool(const QString &name);
    // That PATH, for host programs that start further programs.
    static QString hostPath();

    // The upgrader program and the compiled translations of this build.
    static QString upgraderBinary();
    static QString translationsDir();
    static QString sourceDir();

    // True when upgrader's SystemRoot points at this sandbox; says why not otherwise.
    static bool isActive(const Sandbox &sandbox);

private:
    QString m_root;
};

// Test entry point that refuses to run unless a sandbox is in force.
#define ZV_SANDBOXED_TEST_MAIN(TestObject, AppClass) ZV_SANDBOXED_TEST_MAIN_AFTER(true, TestObject, AppClass)

// The same, after a first step that must succeed (evaluated before anything
// else, while the process has a single thread).
#define ZV_SANDBOXED_TEST_MAIN_AFTER(firstStep, TestObject, AppClass) \
    int main(int argc, char *argv[]) \
    { \
        if (!(firstStep)) \
            return 1; \
        Sandbox sandbox; \
        if (!Sandbox::isActive(sandbox)) \
            return 1; \
        AppClass app(argc, argv); \
        TestObject tc(sandbox); \
        QTEST_SET_MAIN_SOURCE_PATH \
        return QTest::qExec(&tc, argc, argv); \
    }

#endif // SANDBOX_H
