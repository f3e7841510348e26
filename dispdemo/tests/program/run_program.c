/* Runs a program as a child process and captures what it writes. */
#define _GNU_SOURCE
#include "run_program.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

typedef struct {
    char *data;
    size_t len;
} buffer_t;

static void buffer_append(buffer_t *buf, const char *bytes, size_t n)
{
    /* One extra byte keeps data a C string. With n = 0 on an empty buffer this makes just the
       terminator, used for empty streams. */
    char *grown = realloc(buf->data, buf->len + n + 1);

    if (grown == NULL) {
        abort();
    }
    buf->data = grown;
    memcpy(buf->data + buf->len, bytes, n);
    buf->len += n;
    buf->data[buf->len] = '\0';
}

static long now_ms(void)
{
    struct timespec ts;

    clock_gettime(CLOCK_MONOTONIC, &ts);
    /* Monotonic time in milliseconds, not affected by changes to the wall clock. */
    return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

static void apply_environment(const char *const env_set[])
{
    /* Takes a NULL-terminated list; a NULL list changes nothing. "NAME=value" sets NAME, split at
       the first '=' (so "A=b=c" sets A to "b=c"), while an entry without '=' unsets that name. */
    for (size_t i = 0; env_set != NULL && env_set[i] != NULL; i++) {
        const char *eq = strchr(env_set[i], '=');

        if (eq == NULL) {
            unsetenv(env_set[i]);
        } else {
            char *name = strndup(env_set[i], (size_t)(eq - env_set[i]));
            setenv(name, eq + 1, 1);
            free(name);
        }
    }
}

static void run_child(char *const argv[], const char *const env_set[], int out_fd, int err_fd)
{
    /* Runs in the forked child. The copies made on descriptors 0, 1 and 2 lack O_CLOEXEC, while
       the original pipe ends close at exec. */
    int devnull = open("/dev/null", O_RDONLY);

    dup2(devnull, STDIN_FILENO);
    dup2(out_fd, STDOUT_FILENO);
    dup2(err_fd, STDERR_FILENO);
    apply_environment(env_set);
    execv(argv[0], argv);
    fprintf(stderr, "cannot run %s: %s\n", argv[0], strerror(errno));
    /* Status 127 marks a program that could not be started. */
    _exit(127);
}

/* When a child is sent SIGTERM: term_after_ms after its standard output
 * first contains `output` (NULL: never). */
typedef struct {
    const char *output;
    int after_ms;
} term_rule_t;

/* Reads both pipes until they close or the deadline passes, and sends the
 * child SIGTERM once as the rule says. */
static int collect_output(int fds[2], buffer_t bufs[2], pid_t pid, term_rule_t rule, long deadline)
{
    int open_count = 2;
    char chunk[4096];
    /* 0 means no SIGTERM is pending. */
    long term_at = 0;

    while (open_count > 0) {
        struct pollfd pfd[2] = {
            { .fd = fds[0], .events = POLLIN },
            { .fd = fds[1], .events = POLLIN },
        };
        long now = now_ms();
        long left = deadline - now;

        if (left <= 0) {
            return -1;
        }
        /* SIGTERM is sent once, then cleared. */
        if (term_at != 0 && now >= term_at) {
            kill(pid, SIGTERM);
            term_at = 0;
        }
        /* Shortens the wait so the signal is sent on time; with 1000 ms to the deadline and the
           signal due in 200 ms, poll waits 200. */
        if (term_at != 0 && term_at - now < left) {
            left = term_at - now;
        }
        if (poll(pfd, 2, (int)left) < 0 && errno != EINTR) {
            return -1;
        }
        for (int i = 0; i < 2; i++) {
            /* A descriptor already closed is skipped. POLLHUP and POLLERR lead to a read that
               returns 0 or an error, which closes it. */
            if (fds[i] < 0 || !(pfd[i].revents & (POLLIN | POLLHUP | POLLERR))) {
                continue;
            }
            ssize_t n = read(fds[i], chunk, sizeof(chunk));
            if (n > 0) {
                buffer_append(&bufs[i], chunk, (size_t)n);
                /* Searches all stdout so far, so a marker split across reads is still found;
                   clearing output makes it fire once. */
                if (i == 0 && rule.output != NULL && strstr(bufs[0].data, rule.output) != NULL) {
                    term_at = now_ms() + rule.after_ms;
                    rule.output = NULL;
                }
            } else if (n == 0 || errno != EINTR) {
                close(fds[i]);
                fds[i] = -1;
                open_count--;
            }
        }
    }
    return 0;
}

int run_program(char *const argv[], const char *const env_set[], int timeout_ms,
                program_result_t *result)
{
    return run_program_terminated(argv, env_set, NULL, 0, timeout_ms, result);
}

int run_program_terminated(char *const argv[], const char *const env_set[],
                           const char *term_after_output, int term_after_ms, int timeout_ms,
                           program_result_t *result)
{
    int out_pipe[2];
    int err_pipe[2];

    memset(result, 0, sizeof(*result));
    /* Both pipe ends close when the child runs exec. */
    if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) {
        return -1;
    }

    pid_t pid = fork();
    if (pid < 0) {
        return -1;
    }
    if (pid == 0) {
        run_child(argv, env_set, out_pipe[1], err_pipe[1]);
    }
    /* The parent keeps only the read ends, so reads see end-of-file when the child is done. */
    close(out_pipe[1]);
    close(err_pipe[1]);

    int fds[2] = { out_pipe[0], err_pipe[0] };
    buffer_t bufs[2] = { { NULL, 0 }, { NULL, 0 } };
    term_rule_t rule = { term_after_output, term_after_ms };
    int hung = collect_output(fds, bufs, pid, rule, now_ms() + timeout_ms) != 0;
    int wstatus = 0;

    if (hung) {
        /* On a timeout the child is killed, so waitpid returns. */
        kill(pid, SIGKILL);
    }
    waitpid(pid, &wstatus, 0);
    for (int i = 0; i < 2; i++) {
        if (fds[i] >= 0) {
            close(fds[i]);
        }
        /* Streams with no output become "", so out and err are always strings. */
        if (bufs[i].data == NULL) {
            buffer_append(&bufs[i], "", 0);
        }
    }

    result->out = bufs[0].data;
    result->err = bufs[1].data;
    if (hung) {
        result->status = -1;
    } else if (WIFEXITED(wstatus)) {
        result->status = WEXITSTATUS(wstatus);
    } else {
        /* A child ended by a signal reports 128 plus its number; SIGTERM (15) gives 143. */
        result->status = 128 + WTERMSIG(wstatus);
    }
    return 0;
}

void program_result_free(program_result_t *result)
{
    free(result->out);
    free(result->err);
    /* With the pointers cleared, a second call frees nothing. */
    result->out = NULL;
    result->err = NULL;
}
