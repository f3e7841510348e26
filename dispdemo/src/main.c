/**
 * @file main.c
 * dispdemo: shows the boot screen on the board's display.
 *
 * Reads the window size from the environment and the command line, lets the
 * user list or choose a backend, brings up LVGL on that backend, builds the
 * boot screen and hands control to the backend's endless run loop.
 */
#include <getopt.h>
#include <inttypes.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "lvgl/lvgl.h"

#include "lib/driver_backends.h"
#include "lib/simulator_util.h"
#include "ui/ui.h"

/* Upper-cased name given with -b; NULL selects the default backend. */
static char *selected_backend;

static void print_usage(void)
{
    fprintf(stdout, "\ndispdemo [-V] [-B] [-f] [-m] [-b backend_name] [-W window_width] [-H window_height]\n\n");
    fprintf(stdout, "-V print LVGL version\n");
    fprintf(stdout, "-B list supported backends\n");
    fprintf(stdout, "-f fullscreen\n");
    fprintf(stdout, "-m maximize\n");
}

static void print_lvgl_version(void)
{
    fprintf(stdout, "%d.%d.%d-%s\n", lv_version_major(), lv_version_minor(),
            lv_version_patch(), lv_version_info());
}

/* Decimal prefix of text as atoi() reads it (leading blanks and a sign
 * accepted, 0 without digits), kept as the unsigned 32-bit field holds it.
 * Values beyond 32 bits stay out of range instead of wrapping around. */
static uint32_t parse_window_size(const char *text)
{
    long value = strtol(text, NULL, 10);

    if (value > (long)UINT32_MAX) {
        return UINT32_MAX;
    }
    if (value < INT32_MIN) {
        return (uint32_t)INT32_MIN;
    }
    return (uint32_t)value;
}

/* A window needs at least one pixel each way; a negative size arrives here
 * as a value above INT32_MAX. */
static int window_size_is_valid(uint32_t size)
{
    return size > 0 && size <= INT32_MAX;
}

static void select_backend(char *name)
{
    if (!driver_backends_is_supported(name)) {
        die("error no such backend: %s\n", name);
    }
    selected_backend = strdup(name);
    if (selected_backend == NULL) {
        die("Out of memory\n");
    }
}

/* Steps 2 and 3 of start-up: the environment, then the options. Not static,
 * so that the start-up test can drive it. */
void configure_simulator(int argc, char **argv)
{
    int opt;

    settings.window_width = parse_window_size(getenv_default("LV_SIM_WINDOW_WIDTH", "1920"));
    settings.window_height = parse_window_size(getenv_default("LV_SIM_WINDOW_HEIGHT", "1080"));

    /* The leading ':' keeps getopt quiet and tells a missing argument apart. */
    while ((opt = getopt(argc, argv, ":b:fmW:H:BVh")) != -1) {
        switch (opt) {
        case 'b':
            select_backend(optarg);
            break;
        case 'f':
            settings.fullscreen = true;
            break;
        case 'm':
            settings.maximize = true;
            break;
        case 'W':
            settings.window_width = parse_window_size(optarg);
            break;
        case 'H':
            settings.window_height = parse_window_size(optarg);
            break;
        case 'B':
            driver_backends_print_supported();
            exit(EXIT_SUCCESS);
        case 'V':
            print_lvgl_version();
            exit(EXIT_SUCCESS);
        case 'h':
            print_usage();
            exit(EXIT_SUCCESS);
        case ':':
            print_usage();
            die("Option -%c requires an argument.\n", optopt);
        default:
            print_usage();
            die("Unknown option -%c.\n", optopt);
        }
    }

    if (!window_size_is_valid(settings.window_width) ||
        !window_size_is_valid(settings.window_height)) {
        print_usage();
        die("Invalid window size %" PRId32 "x%" PRId32 ".\n",
            (int32_t)settings.window_width, (int32_t)settings.window_height);
    }
}

int main(int argc, char **argv)
{
    selected_backend = NULL;
    driver_backends_register();

    configure_simulator(argc, argv);

    lv_init();

    if (driver_backends_init_backend(selected_backend) == -1) {
        die("Failed to initialize display backend");
    }

    ui_init();
    ui_tick();

    driver_backends_run_loop();
    return 0;
}
