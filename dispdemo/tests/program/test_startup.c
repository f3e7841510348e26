/* Start-up pieces of dispdemo inside one process: the backend registry and
 * the settings taken from the environment and the options. main.c is built
 * into this test with its main() renamed, so configure_simulator() is the
 * program's own. */
#define _GNU_SOURCE
#include <getopt.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include "lib/driver_backends.h"
#include "lib/simulator_util.h"

#include "check.h"
#include "stdout_capture.h"

int check_failures;

void configure_simulator(int argc, char **argv);

/* When armed, calloc succeeds calloc_budget more times and then fails, to
 * run the registry out of memory at each of its allocations. */
static bool calloc_armed;
static int calloc_budget;
void *__real_calloc(size_t n, size_t size);
void *__wrap_calloc(size_t n, size_t size)
{
    if (calloc_armed && calloc_budget-- <= 0) {
        return NULL;
    }
    return __real_calloc(n, size);
}

/* Runs fn with standard output sent to a file; returns what it printed. */
static char *capture_stdout(void (*fn)(void))
{
    static char text[4096];
    stdout_capture_t cap;

    stdout_capture_begin(&cap);
    fn();
    char *out = stdout_capture_end(&cap);
    snprintf(text, sizeof(text), "%s", out);
    free(out);
    return text;
}

static int print_result;
static void print_supported(void)
{
    print_result = driver_backends_print_supported();
}

static void test_registry_before_registering(void)
{
    char *out = capture_stdout(print_supported);

    CHECK(print_result == -1, "print_supported returned %d", print_result);
    CHECK(strstr(out, "Please call driver_backends_register first") != NULL, "log [%s]", out);
    CHECK(driver_backends_init_backend(NULL) == -1, "init before register");
}

/* Out of memory at any of the three allocations of registering (record,
 * handle, the SDL backend's own record): a half-built registry is no use, so
 * the program stops with status 1. Runs in children, before the parent
 * registers. */
static void test_registry_out_of_memory(void)
{
    for (int failing = 0; failing < 3; failing++) {
        pid_t pid = fork();

        if (pid == 0) {
            freopen("/dev/null", "w", stdout);
            freopen("/dev/null", "w", stderr);
            calloc_budget = failing;
            calloc_armed = true;
            driver_backends_register();
            _exit(0);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        CHECK(WIFEXITED(status) && WEXITSTATUS(status) == 1, "status %d", status);
    }
}

static void test_registry(void)
{
    driver_backends_register();
    driver_backends_register();

    char *out = capture_stdout(print_supported);
    CHECK(print_result == 0, "print_supported returned %d", print_result);
    CHECK(strcmp(out, "Default backend: SDL\nSupported backends: SDL \n") == 0,
          "registered twice: [%s]", out);

    char name[] = "sdl";
    CHECK(driver_backends_is_supported(name) == 1, "sdl");
    CHECK(strcmp(name, "SDL") == 0, "upper-cased in place: %s", name);

    char other[] = "fbdev";
    CHECK(driver_backends_is_supported(other) == 0, "fbdev");
    CHECK(strcmp(other, "FBDEV") == 0, "upper-cased in place: %s", other);

    char unknown[] = "NOPE";
    CHECK(driver_backends_init_backend(unknown) == 0, "unknown name initialises nothing");
}

typedef struct {
    const char *name;
    const char *width_env;  /* NULL: unset */
    const char *height_env;
    const char *args[6];
    uint32_t width;
    uint32_t height;
    bool fullscreen;
    bool maximize;
} settings_case_t;

static const settings_case_t settings_cases[] = {
    { "defaults", NULL, NULL, { NULL }, 1920, 1080, false, false },
    { "environment", "1280", "720", { NULL }, 1280, 720, false, false },
    { "option over environment", "1280", NULL, { "-W", "800" }, 800, 1080, false, false },
    { "decimal prefix with blanks and sign", " +640px", "480.5", { NULL }, 640, 480, false, false },
    { "height option", NULL, NULL, { "-H", "600" }, 1920, 600, false, false },
    { "flags", NULL, NULL, { "-f", "-m" }, 1920, 1080, true, true },
};

static void set_or_unset(const char *name, const char *value)
{
    if (value != NULL) {
        setenv(name, value, 1);
    } else {
        unsetenv(name);
    }
}

static void test_settings(void)
{
    for (size_t i = 0; i < sizeof(settings_cases) / sizeof(settings_cases[0]); i++) {
        const settings_case_t *c = &settings_cases[i];
        char *argv[8] = { "dispdemo" };
        int argc = 1;

        for (size_t a = 0; c->args[a] != NULL; a++) {
            argv[argc++] = (char *)c->args[a];
        }
        set_or_unset("LV_SIM_WINDOW_WIDTH", c->width_env);
        set_or_unset("LV_SIM_WINDOW_HEIGHT", c->height_env);
        memset(&settings, 0, sizeof(settings));
        optind = 0; /* a fresh getopt scan for every case */

        configure_simulator(argc, argv);

        CHECK(settings.window_width == c->width, "%s: width %u", c->name, settings.window_width);
        CHECK(settings.window_height == c->height, "%s: height %u", c->name, settings.window_height);
        CHECK(settings.fullscreen == c->fullscreen, "%s: fullscreen", c->name);
        CHECK(settings.maximize == c->maximize, "%s: maximize", c->name);
    }
}

static void test_getenv_default(void)
{
    setenv("DISPDEMO_TEST_VAR", "set", 1);
    CHECK(strcmp(getenv_default("DISPDEMO_TEST_VAR", "dflt"), "set") == 0, "set variable");
    unsetenv("DISPDEMO_TEST_VAR");
    CHECK(strcmp(getenv_default("DISPDEMO_TEST_VAR", "dflt"), "dflt") == 0, "unset variable");
}

int main(void)
{
    /* The registry is process-wide: these run before anything registers. */
    test_registry_before_registering();
    test_registry_out_of_memory();

    test_registry();
    test_settings();
    test_getenv_default();
    return CHECK_RESULT();
}
