/* The command line of dispdemo, run as a user runs it: each case gives the
 * arguments and environment and expects standard output, standard error and
 * the exit status. Usage: test_options PATH_TO_DISPDEMO */
#include <stdlib.h>
#include <string.h>

#include "check.h"
#include "run_program.h"
#include "stdout_capture.h"

int check_failures;

#define USAGE                                                                                \
    "\ndispdemo [-V] [-B] [-f] [-m] [-b backend_name] [-W window_width] [-H window_height]\n\n" \
    "-V print LVGL version\n"                                                                \
    "-B list supported backends\n"                                                           \
    "-f fullscreen\n"                                                                        \
    "-m maximize\n"

#define VERSION "9.5.0-dev\n"
#define MAX_ARGS 8

typedef struct {
    const char *name;
    const char *args[MAX_ARGS];
    const char *env[4];
    const char *out; /* NULL: not compared */
    const char *err;
    int status;
} option_case_t;

static const option_case_t cases[] = {
    { "list backends", { "-B" }, { NULL },
      "Default backend: SDL\nSupported backends: SDL \n", "", 0 },
    { "version", { "-V" }, { NULL }, VERSION, "", 0 },
    { "help", { "-h" }, { NULL }, USAGE, "", 0 },
    { "backend name is upper-cased and accepted", { "-b", "sdl", "-V" }, { NULL }, VERSION, "", 0 },
    { "unknown backend", { "-b", "foo" }, { NULL }, "", "error no such backend: FOO\n", 1 },
    { "backend checked before help", { "-b", "foo", "-h" }, { NULL },
      "", "error no such backend: FOO\n", 1 },
    { "missing argument", { "-W" }, { NULL }, USAGE, "Option -W requires an argument.\n", 1 },
    { "unknown option", { "-x" }, { NULL }, USAGE, "Unknown option -x.\n", 1 },
    { "options before an exiting one are taken", { "-f", "-m", "-W", "800", "-V" }, { NULL },
      VERSION, "", 0 },
    { "arguments that are not options are ignored", { "extra", "-V" }, { NULL }, VERSION, "", 0 },
    { "zero width", { "-W", "0" }, { NULL }, USAGE, "Invalid window size 0x1080.\n", 1 },
    { "width without digits", { "-W", "abc" }, { NULL }, USAGE, "Invalid window size 0x1080.\n", 1 },
    { "negative height", { "-H", "-5" }, { NULL }, USAGE, "Invalid window size 1920x-5.\n", 1 },
    { "width beyond 32 bits does not wrap", { "-W", "4294967297" }, { NULL },
      USAGE, "Invalid window size -1x1080.\n", 1 },
    { "bad environment size", { NULL }, { "LV_SIM_WINDOW_HEIGHT=tall" },
      USAGE, "Invalid window size 1920x0.\n", 1 },
    { "option overrides a bad environment size", { "-W", "0" }, { "LV_SIM_WINDOW_WIDTH=1280" },
      USAGE, "Invalid window size 0x1080.\n", 1 },
    { "size checked only when the program goes on", { "-W", "0", "-h" }, { NULL }, USAGE, "", 0 },
    { "no display", { NULL }, { "SDL_VIDEODRIVER=no-such-driver" },
      NULL, "Failed to initialize display backend", 1 },
};

static void run_case(const char *program, const option_case_t *c)
{
    char *argv[MAX_ARGS + 2] = { (char *)program };
    const char *env[8] = { "LV_SIM_WINDOW_WIDTH", "LV_SIM_WINDOW_HEIGHT",
                           "SDL_VIDEODRIVER=dummy" };
    size_t n_env = 3;
    program_result_t r;

    for (size_t i = 0; i < MAX_ARGS && c->args[i] != NULL; i++) {
        argv[i + 1] = (char *)c->args[i];
    }
    for (size_t i = 0; c->env[i] != NULL; i++) {
        env[n_env++] = c->env[i];
    }

    if (run_program(argv, env, 60000, &r) != 0) {
        CHECK(0, "%s: cannot run %s", c->name, program);
        return;
    }
    CHECK(r.status == c->status, "%s: status %d, expected %d", c->name, r.status, c->status);
    CHECK(c->out == NULL || strcmp(r.out, c->out) == 0, "%s: stdout [%s], expected [%s]",
          c->name, r.out, c->out);
    CHECK(strcmp(r.err, c->err) == 0, "%s: stderr [%s], expected [%s]", c->name, r.err, c->err);
    program_result_free(&r);
}

/* Without options the program opens its 1920 x 1080 display and runs until
 * it is stopped; under the dummy video driver only the software renderer
 * exists, so the fallback notice appears once. SIGTERM reaches it as SDL's
 * quit event and ends it with status 0. */
static void test_runs_until_stopped(const char *program)
{
    char *argv[] = { (char *)program, NULL };
    const char *env[] = { "LV_SIM_WINDOW_WIDTH", "LV_SIM_WINDOW_HEIGHT",
                          "SDL_VIDEODRIVER=dummy", NULL };
    const char *first = "加速渲染器创建失败: ";
    const char *second = "\n尝试回退到软件渲染...\n";
    program_result_t r;

    /* Stopped well after its notice, however long a busy machine takes to
     * get it there. */
    if (run_program_terminated(argv, env, second, 1500, 60000, &r) != 0) {
        CHECK(0, "cannot run %s", program);
        return;
    }
    CHECK(r.status == 0, "stopped program: status %d, stderr [%s]", r.status, r.err);
    /* The notice's two lines, with SDL's error text in the first, and
     * nothing else. */
    size_t len = strlen(r.out);
    CHECK(strncmp(r.out, first, strlen(first)) == 0 && len > strlen(second) &&
              strcmp(r.out + len - strlen(second), second) == 0 &&
              count_text(r.out, "\n") == 2,
          "stopped program: stdout [%s]", r.out);
    program_result_free(&r);
}

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s PATH_TO_DISPDEMO\n", argv[0]);
        return 2;
    }
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
        run_case(argv[1], &cases[i]);
    }
    test_runs_until_stopped(argv[1]);
    return CHECK_RESULT();
}
