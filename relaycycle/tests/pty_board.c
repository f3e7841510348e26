/*
 * Builds and tears down a simulated serial line for the tests. pty_board_start makes a private
 * directory under /tmp and names the two pty links and the request log inside it. It then starts
 * socat, waits until both links exist, starts board_sim and waits for its ready line. On any later
 * failure it calls pty_board_stop to undo what did start. A pid of 0 or less marks a process that
 * is not running, so stopping skips it.
 */
#include "pty_board.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

enum { START_TIMEOUT_MS = 5000, POLL_MS = 10 };

static void sleep_ms(int ms)
{
    /* For example, 10 ms becomes tv_sec 0 and tv_nsec 10000000. */
    struct timespec pause = { .tv_sec = ms / 1000, .tv_nsec = (long)(ms % 1000) * 1000000L };
    nanosleep(&pause, NULL);
}

static pid_t spawn(char *const argv[], int stdout_fd)
{
    const pid_t pid = fork();
    if (pid == 0) {
        const int null_fd = open("/dev/null", O_WRONLY);
        /* The child's standard error always goes to /dev/null. If exec fails, the child exits with
           127, but the parent still holds a positive pid, so the failure shows only as links that
           never appear or a missing ready line. */
        dup2(stdout_fd >= 0 ? stdout_fd : null_fd, STDOUT_FILENO);
        dup2(null_fd, STDERR_FILENO);
        execvp(argv[0], argv);
        _exit(127);
    }
    return pid;
}

static void stop_process(pid_t *pid)
{
    if (*pid <= 0)
        return;
    kill(*pid, SIGTERM);
    waitpid(*pid, NULL, 0);
    *pid = 0;
}

static bool wait_for_links(const PtyBoard *line)
{
    struct stat st;
    /* Checks every 10 ms for up to 5000 ms, which is at most 500 attempts. */
    for (int waited = 0; waited < START_TIMEOUT_MS; waited += POLL_MS) {
        if (stat(line->port, &st) == 0 && stat(line->board_end, &st) == 0)
            return true;
        sleep_ms(POLL_MS);
    }
    return false;
}

static bool start_socat(PtyBoard *line)
{
    char left[128], right[128];
    snprintf(left, sizeof left, "pty,raw,echo=0,link=%s", line->port);
    snprintf(right, sizeof right, "pty,raw,echo=0,link=%s", line->board_end);
    char *argv[] = { "socat", left, right, NULL };
    line->socat = spawn(argv, -1);
    return line->socat > 0 && wait_for_links(line);
}

/* The board prints "ready" once its end of the line is open and raw. */
static bool start_board(PtyBoard *line, const char *board_sim, const char *mode)
{
    int ready[2];
    if (pipe(ready) != 0)
        return false;
    char *argv[] = { (char *)board_sim, line->board_end, (char *)mode, line->request_log, NULL };
    line->board = spawn(argv, ready[1]);
    /* The parent closes its write end, so the read below sees end of file if the child exits
       without printing ready. */
    close(ready[1]);

    char text[8] = { 0 };
    /* A single read of at most 7 bytes, which is enough for "ready\n"; the text stays
       NUL-terminated. */
    const ssize_t n = read(ready[0], text, sizeof text - 1);
    close(ready[0]);
    return line->board > 0 && n > 0 && strncmp(text, "ready", 5) == 0;
}

bool pty_board_start(PtyBoard *line, const char *board_sim, const char *mode)
{
    /* Zeroing leaves both pids at 0, so a stop after a partial start skips processes that never
       ran. */
    memset(line, 0, sizeof *line);
    snprintf(line->dir, sizeof line->dir, "/tmp/relaycycle-test-XXXXXX");
    if (!mkdtemp(line->dir))
        return false;
    snprintf(line->port, sizeof line->port, "%s/port", line->dir);
    snprintf(line->board_end, sizeof line->board_end, "%s/board", line->dir);
    snprintf(line->request_log, sizeof line->request_log, "%s/request", line->dir);

    if (start_socat(line) && start_board(line, board_sim, mode))
        return true;
    pty_board_stop(line);
    return false;
}

const char *pty_board_request(const PtyBoard *line, char *buffer, size_t size)
{
    buffer[0] = '\0';
    FILE *log = fopen(line->request_log, "r");
    if (!log)
        return buffer;
    if (!fgets(buffer, (int)size, log))
        buffer[0] = '\0';
    fclose(log);
    buffer[strcspn(buffer, "\n")] = '\0';
    return buffer;
}

void pty_board_stop(PtyBoard *line)
{
    stop_process(&line->board);
    stop_process(&line->socat);
    unlink(line->request_log);
    unlink(line->port);
    unlink(line->board_end);
    rmdir(line->dir);
}
