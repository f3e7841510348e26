/**
 * @file simulator_util.h
 * Window settings shared by the start-up code and the SDL backend, and the
 * small helpers of the start-up code.
 */
#ifndef SIMULATOR_UTIL_H
#define SIMULATOR_UTIL_H

#include <stdbool.h>
#include <stdint.h>

typedef struct {
    uint32_t window_width;  /* pixels */
    uint32_t window_height; /* pixels */
    bool maximize;
    bool fullscreen;
} simulator_settings_t;

/* Written by main() from the environment and the options, read by the SDL
 * backend when it creates the window. */
extern simulator_settings_t settings;

/* Prints the formatted text to standard error as it is (no line end added)
 * and ends the program with status 1. */
void die(const char *format, ...) __attribute__((noreturn, format(printf, 1, 2)));

/* The value of the environment variable, or dflt when it is unset. */
const char *getenv_default(const char *name, const char *dflt);

#endif /* SIMULATOR_UTIL_H */
