/**
 * @file simulator_util.c
 */
#include "simulator_util.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

/* The one definition of the shared settings; being file-scope it starts zeroed, so maximize and
   fullscreen are false until an option sets them. */
simulator_settings_t settings;

void die(const char *format, ...)
{
    va_list args;

    va_start(args, format);
    vfprintf(stderr, format, args);
    va_end(args);
    exit(EXIT_FAILURE);
}

const char *getenv_default(const char *name, const char *dflt)
{
    const char *value = getenv(name);

    return value != NULL ? value : dflt;
}
