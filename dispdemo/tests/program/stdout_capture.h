/* Sends standard output to a temporary file for a while and returns what was
 * written, to check the program's messages and LVGL's log lines. */
#ifndef STDOUT_CAPTURE_H
#define STDOUT_CAPTURE_H

#include <stddef.h>
#include <stdio.h>

typedef struct {
    FILE *file;
    int saved_fd;
} stdout_capture_t;

void stdout_capture_begin(stdout_capture_t *cap);

/* Restores standard output; returns the captured text (free it). */
char *stdout_capture_end(stdout_capture_t *cap);

/* Number of non-overlapping occurrences of needle in text. */
size_t count_text(const char *text, const char *needle);

#endif /* STDOUT_CAPTURE_H */
