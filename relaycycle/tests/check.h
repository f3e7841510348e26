/*
 * Test bookkeeping shared by each test program through static counters. check counts a pass or
 * prints a FAIL line, check_text also prints the expected and actual strings, and check_summary
 * prints the tally and returns the exit status, which is 1 if any check failed.
 */
#ifndef RELAYCYCLE_TESTS_CHECK_H
#define RELAYCYCLE_TESTS_CHECK_H

#include <stdbool.h>
#include <stdio.h>
#include <string.h>

/* Minimal test bookkeeping: one line per failed check and a closing tally. */

static int checks_passed;
static int checks_failed;

static inline void check(bool ok, const char *test_case, const char *what)
{
    if (ok) {
        ++checks_passed;
        return;
    }
    ++checks_failed;
    printf("FAIL %s: %s\n", test_case, what);
}

static inline void check_text(const char *actual, const char *expected, const char *test_case, const char *what)
{
    const bool same = strcmp(actual, expected) == 0;
    check(same, test_case, what);
    if (!same)
        printf("  expected: [%s]\n  actual:   [%s]\n", expected, actual);
}

static inline int check_summary(void)
{
    printf("%d passed, %d failed\n", checks_passed, checks_failed);
    return checks_failed == 0 ? 0 : 1;
}

#endif
