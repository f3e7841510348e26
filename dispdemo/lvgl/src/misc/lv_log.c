/* Log lines: "[Level]\t(seconds.ms, +since last)\t func: text \t(in file line #n)". */
#include "lv_log.h"
#include "../../lv_conf.h"
#include "../tick/lv_tick.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

static lv_log_print_g_cb_t custom_print_cb;
/* Tick of the previous printed line, used for the +ms gap; only lines that pass the level filter
   update it. */
static uint32_t last_log_time;

void lv_log_register_print_cb(lv_log_print_g_cb_t print_cb)
{
    custom_print_cb = print_cb;
}

static void emit(lv_log_level_t level, const char * line)
{
    /* A registered callback replaces printing to stdout entirely. */
    if(custom_print_cb) {
        custom_print_cb(level, line);
        return;
    }
#if LV_LOG_PRINTF
    fputs(line, stdout);
    fflush(stdout);
#endif
}

void lv_log_add(lv_log_level_t level, const char * file, int line, const char * func,
                const char * format, ...)
{
    static const char * const level_names[] = {"Trace", "Info", "Warn", "Error", "User"};
    if(!LV_USE_LOG || level < LV_LOG_LEVEL || level >= LV_LOG_LEVEL_NONE) return;

    char msg[512];
    va_list args;
    va_start(args, format);
    /* Messages longer than the 512-byte buffer are cut off. */
    vsnprintf(msg, sizeof(msg), format, args);
    va_end(args);

    const char * base = strrchr(file, '/');
    /* Keeps only the file name after the last slash, so src/misc/lv_log.c becomes lv_log.c. */
    base = base ? base + 1 : file;
    uint32_t now = lv_tick_get();
    uint32_t since = now - last_log_time;
    last_log_time = now;

    char out[768];
    /* A tick of 12345 ms prints as 12.345. */
    snprintf(out, sizeof(out), "[%s]\t(%u.%03u, +%u)\t %s: %s \t(in %s line #%d)\n", level_names[level],
             (unsigned)(now / 1000), (unsigned)(now % 1000), (unsigned)since, func, msg, base, line);
    emit(level, out);
}

void lv_log(const char * format, ...)
{
    char msg[512];
    va_list args;
    va_start(args, format);
    vsnprintf(msg, sizeof(msg), format, args);
    va_end(args);
    /* No level filter, time stamp or location is applied here; a callback receives the user level. */
    emit(LV_LOG_LEVEL_USER, msg);
}
