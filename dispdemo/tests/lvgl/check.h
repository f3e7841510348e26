/* Minimal checks for the graphics layer's test programs: each CHECK counts a
 * pass or prints the failure; CHECK_SUMMARY prints the counts and gives the
 * exit status. */
#ifndef LVGL_TEST_CHECK_H
#define LVGL_TEST_CHECK_H

#include <stdio.h>

static int check_passed;
static int check_failed;

#define CHECK(cond, ...)                                                   \
    do {                                                                   \
        if(cond) {                                                         \
            check_passed++;                                                \
        }                                                                  \
        else {                                                             \
            check_failed++;                                                \
            fprintf(stderr, "%s:%d: check failed: %s: ", __FILE__, __LINE__, #cond); \
            fprintf(stderr, __VA_ARGS__);                                  \
            fprintf(stderr, "\n");                                         \
        }                                                                  \
    } while(0)

static inline int check_summary(void)
{
    printf("%d passed, %d failed\n", check_passed, check_failed);
    return check_failed ? 1 : 0;
}

#endif
