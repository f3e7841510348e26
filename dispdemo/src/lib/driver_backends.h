/**
 * @file driver_backends.h
 * Registry of the display and input backends that dispdemo can run on.
 *
 * Every backend comes as a constructor in the table of available backends;
 * driver_backends_register() builds one record per constructor, and the first
 * record is the default backend. Adding a backend means adding a constructor.
 */
#ifndef DRIVER_BACKENDS_H
#define DRIVER_BACKENDS_H

#include "lvgl/lvgl.h"

typedef enum {
    BACKEND_DISPLAY = 0, /* creates the display */
    BACKEND_INDEV = 1,   /* creates an input device on the selected display */
} backend_type_t;

typedef lv_display_t *(*display_init_t)(void);
typedef void (*run_loop_t)(void);
typedef lv_indev_t *(*indev_init_t)(lv_display_t *display);

typedef struct {
    display_init_t init_display;
    run_loop_t run_loop;
    lv_display_t *display; /* what init_display returned */
} display_backend_t;

typedef struct {
    indev_init_t init_indev;
} indev_backend_t;

typedef union {
    display_backend_t *display;
    indev_backend_t *indev;
} backend_handle_t;

typedef struct {
    backend_handle_t *handle; /* the member is chosen by type */
    const char *name;         /* upper case, e.g. "SDL" */
    backend_type_t type;
} backend_t;

/* Fills a backend whose handle is already allocated; returns 0 on success. */
typedef int (*backend_init_t)(backend_t *backend);

/* Builds the registry once; later calls do nothing. */
void driver_backends_register(void);

/* Initialises the named backend, or the default one for NULL.
 * Returns 0 or -1. */
int driver_backends_init_backend(char *backend_name);

/* Prints the default and all registered backends; 0, or -1 when nothing is
 * registered. */
int driver_backends_print_supported(void);

/* Upper-cases backend_name in place; 1 if a registered backend has exactly
 * that name, else 0. */
int driver_backends_is_supported(char *backend_name);

/* Runs the run loop of the selected display backend. */
void driver_backends_run_loop(void);

#endif /* DRIVER_BACKENDS_H */
