/* Sends standard output to a temporary file for a while. */
#include "stdout_capture.h"

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

void stdout_capture_begin(stdout_capture_t *cap)
{
    /* Flushing first keeps text already buffered for the real output out of the capture file. */
    fflush(stdout);
    cap->file = tmpfile();
    cap->saved_fd = dup(STDOUT_FILENO);
    dup2(fileno(cap->file), STDOUT_FILENO);
}

char *stdout_capture_end(stdout_capture_t *cap)
{
    /* Flushing before the restore makes buffered captured text reach the file. */
    fflush(stdout);
    dup2(cap->saved_fd, STDOUT_FILENO);
    close(cap->saved_fd);

    fseek(cap->file, 0, SEEK_END);
    long size = ftell(cap->file);
    /* One zeroed extra byte keeps the result a NUL-terminated string, empty when nothing was
       written. */
    char *text = calloc(1, (size_t)(size > 0 ? size : 0) + 1);

    rewind(cap->file);
    if (text != NULL && size > 0) {
        size_t n = fread(text, 1, (size_t)size, cap->file);
        text[n] = '\0';
    }
    fclose(cap->file);
    return text;
}

size_t count_text(const char *text, const char *needle)
{
    size_t count = 0;
    size_t len = strlen(needle);

    /* Searching on from p + len skips each match, so "aaaa" holds "aa" twice, not three times. */
    for (const char *p = strstr(text, needle); p != NULL; p = strstr(p + len, needle)) {
        count++;
    }
    return count;
}
