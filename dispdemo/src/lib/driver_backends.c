/**
 * @file driver_backends.c
 * Registry of the display and input backends.
 */
#include "driver_backends.h"

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "display_backends/sdl.h"
#include "simulator_util.h"

/* Constructors of every backend built into the program; the first one is the
 * default backend. */
static const backend_init_t available_backends[] = {
    backend_init_sdl,
    NULL,
};

/* The count includes the terminating NULL, so backends gets one spare slot that stays NULL and
   ends every loop over it. Here it has 2 slots. */
#define BACKEND_SLOTS (sizeof(available_backends) / sizeof(available_backends[0]))

/* One registered backend per constructor, terminated by NULL. */
static backend_t *backends[BACKEND_SLOTS];

/* The display backend that driver_backends_init_backend() initialised. */
static display_backend_t *sel_display_backend;

/* Allocates a zeroed registry record; a start-up without its backends cannot
 * go on, so running out of memory here ends the program. */
static void *alloc_record(size_t size)
{
    /* calloc zeroes the record, so the handle's pointers start out NULL until a constructor fills
       them. */
    void *record = calloc(1, size);

    LV_ASSERT_NULL(record);
    if (record == NULL) {
        die("Out of memory while registering the backends\n");
    }
    return record;
}

void driver_backends_register(void)
{
    /* A filled first slot means registration already happened, so repeated calls do nothing. The
       other functions use the same test to check that registration has happened. */
    if (backends[0] != NULL) {
        return;
    }

    /* Slot i holds the record of constructor i, so backends[0] stays the default backend. */
    for (size_t i = 0; available_backends[i] != NULL; i++) {
        backend_t *backend = alloc_record(sizeof(*backend));

        backend->handle = alloc_record(sizeof(*backend->handle));
        /* The SDL constructor returns non-zero only for a NULL record or a failed calloc, which is
           why this is treated as running out of memory. */
        if (available_backends[i](backend) != 0) {
            die("Out of memory while registering the backends\n");
        }
        backends[i] = backend;
    }
}

static int init_display_backend(backend_t *backend)
{
    display_backend_t *dispb = backend->handle->display;

    /* The selection is recorded only on success, so a failed init leaves any earlier selection in
       place. */
    dispb->display = dispb->init_display();
    if (dispb->display == NULL) {
        LV_LOG_ERROR("Failed to init display with %s backend", backend->name);
        return -1;
    }
    sel_display_backend = dispb;
    return 0;
}

static int init_indev_backend(backend_t *backend)
{
    /* An input backend attaches to the display chosen by an earlier call, so the display backend
       must be initialised first. */
    if (sel_display_backend == NULL) {
        LV_LOG_ERROR("Failed to init indev backend: %s - display needs to be initialized",
                     backend->name);
        return -1;
    }
    /* init_indev gives no result, so this path always reports success. */
    backend->handle->indev->init_indev(sel_display_backend->display);
    return 0;
}

int driver_backends_init_backend(char *backend_name)
{
    if (backends[0] == NULL) {
        LV_LOG_ERROR("Please call driver_backends_register first");
        return -1;
    }

    /* A NULL name selects backends[0], but only if it is a display backend. */
    if (backend_name == NULL) {
        backend_t *dflt = backends[0];

        if (dflt->type != BACKEND_DISPLAY) {
            LV_LOG_ERROR("The default backend: %s is not a display driver backend", dflt->name);
            return -1;
        }
        return init_display_backend(dflt);
    }

    for (size_t i = 0; backends[i] != NULL; i++) {
        backend_t *backend = backends[i];

        /* The comparison is exact and case-sensitive. Names such as "SDL" match only after
           driver_backends_is_supported has upper-cased the caller's string. */
        if (strcmp(backend->name, backend_name) != 0) {
            continue;
        }
        if (backend->type == BACKEND_DISPLAY) {
            return init_display_backend(backend);
        }
        /* Any type other than display is treated as an input backend and uses handle->indev. */
        return init_indev_backend(backend);
    }

    /* Callers check the name with driver_backends_is_supported() first. */
    return 0;
}

int driver_backends_print_supported(void)
{
    if (backends[0] == NULL) {
        LV_LOG_ERROR("Please call driver_backends_register first");
        return -1;
    }

    /* The default backend, the first registered, is printed first. */
    fprintf(stdout, "Default backend: %s\n", backends[0]->name);
    fprintf(stdout, "Supported backends: ");
    for (size_t i = 0; backends[i] != NULL; i++) {
        fprintf(stdout, "%s ", backends[i]->name);
    }
    fprintf(stdout, "\n");
    return 0;
}

int driver_backends_is_supported(char *backend_name)
{
    /* The caller's string is upper-cased in place, so it must be writable and non-NULL. For
       example, "sdl" becomes "SDL", and that same buffer then matches in
       driver_backends_init_backend. If nothing is registered, the loop below finds no entry and
       the result is 0. */
    for (char *c = backend_name; *c != '\0'; c++) {
        *c = (char)toupper((unsigned char)*c);
    }

    for (size_t i = 0; backends[i] != NULL; i++) {
        if (strcmp(backends[i]->name, backend_name) == 0) {
            return 1;
        }
    }
    return 0;
}

void driver_backends_run_loop(void)
{
    /* With the SDL backend, run_loop never returns, so the return after it is reached only by a
       backend whose loop ends. */
    if (sel_display_backend != NULL && sel_display_backend->run_loop != NULL) {
        sel_display_backend->run_loop();
        return;
    }
    LV_LOG_ERROR("No backend has been selected - initialize the backend first");
}
