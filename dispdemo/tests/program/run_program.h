/* Runs a program as a child process and captures what it writes. */
#ifndef RUN_PROGRAM_H
#define RUN_PROGRAM_H

#include <stddef.h>

typedef struct {
    char *out;   /* everything written to standard output, NUL-terminated */
    char *err;   /* everything written to standard error, NUL-terminated */
    int status;  /* exit status, or 128 + signal number; -1 if it hung */
} program_result_t;

/* Runs argv[0] with argv, in the current environment changed by env_set
 * ("NAME=value" entries, NULL-terminated; "NAME" alone unsets it), with no
 * standard input. A child still running after timeout_ms is killed.
 * Returns 0, or -1 if the program could not be started. */
int run_program(char *const argv[], const char *const env_set[], int timeout_ms,
                program_result_t *result);

/* The same, sending the child SIGTERM, as a user's kill or a service
 * manager's stop would, term_after_ms after its standard output first
 * contains term_after_output: a child that is slow to start on a busy
 * machine is still stopped at the same point of its run. */
int run_program_terminated(char *const argv[], const char *const env_set[],
                           const char *term_after_output, int term_after_ms, int timeout_ms,
                           program_result_t *result);

void program_result_free(program_result_t *result);

#endif /* RUN_PROGRAM_H */
