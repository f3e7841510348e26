/* Minimal checks for the program's tests: report every failed check with its
 * place and go on, so that one run shows all faults. */
#ifndef CHECK_H
#define CHECK_H

#include <stdio.h>

extern int check_failures;

#define CHECK(cond, ...)                                                  \
    do {                                                                  \
        if (!(cond)) {                                                    \
            check_failures++;                                             \
            fprintf(stderr, "%s:%d: check failed: %s: ", __FILE__,        \
                    __LINE__, #cond);                                     \
            fprintf(stderr, __VA_ARGS__);                                 \
            fputc('\n', stderr);                                          \
        }                                                                 \
    } while (0)

/* Exit status of a test program: 0 when every check held. */
#define CHECK_RESULT() (check_failures == 0 ? 0 : 1)

#endif /* CHECK_H */
