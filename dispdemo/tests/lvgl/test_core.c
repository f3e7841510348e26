/* Core services: the log and version, timers, animations, screen loading and
 * the spinner's motion, driven by a tick the test moves by hand. */
#include "check.h"
#include "mem_display.h"

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* The clock LVGL reads through get_tick; time passes only when a test sets it or adds to it. */
static uint32_t tick;
static uint32_t get_tick(void) { return tick; }

/* The tick callback is installed before lv_init, and every caller ends with lv_deinit, so the next
   start begins again at tick 1000. */
static void start_core(void)
{
    tick = 1000;
    lv_tick_set_cb(get_tick);
    lv_init();
}

static int runs_a, runs_b;
/* Handle of the timer that deletes itself; cleared in its callback so that it does not point at a
   deleted timer. */
static lv_timer_t * self_deleting;

static void count_a(lv_timer_t * t) { (void)t; runs_a++; }
static void count_b(lv_timer_t * t) { (void)t; runs_b++; }
/* Counts into runs_a like count_a, so in the repeat test runs_a adds up both kinds of run. */
static void delete_self(lv_timer_t * t)
{
    runs_a++;
    lv_timer_delete(t);
    self_deleting = NULL;
}

/* Trace: the timer is created at tick 1000 with period 100, so the handler reports 100 ms to wait.
   At 1060 it reports 40 and runs nothing, and at 1100 it runs once and reports a full period
   again. While the only timer is paused, the handler reports LV_NO_TIMER_READY even 200 ms past
   due. Resuming makes the overdue timer run at once, and lv_timer_ready forces a run with no time
   passing. */
static void test_timer_period_and_next_due(void)
{
    start_core();
    runs_a = 0;
    lv_timer_t * t = lv_timer_create(count_a, 100, NULL);
    CHECK(lv_timer_handler() == 100, "next due in a full period");
    tick = 1060;
    CHECK(lv_timer_handler() == 40 && runs_a == 0, "not yet due: 40 ms left");
    tick = 1100;
    CHECK(lv_timer_handler() == 100 && runs_a == 1, "ran once, next in 100 ms (runs %d)", runs_a);
    lv_timer_pause(t);
    tick = 1300;
    CHECK(lv_timer_handler() == LV_NO_TIMER_READY && runs_a == 1, "paused timer neither runs nor counts");
    lv_timer_resume(t);
    lv_timer_handler();
    CHECK(runs_a == 2, "overdue timer runs on resume");
    lv_timer_ready(t);
    lv_timer_handler();
    CHECK(runs_a == 3, "ready runs at the next handler call");
    lv_deinit();
}

static void test_timer_repeat_and_delete_in_callback(void)
{
    start_core();
    runs_a = runs_b = 0;
    /* Five rounds of 10 ms: this timer runs in the first two and is then removed by its repeat
       count, delete_self runs only in the first, and after runs in all five. */
    lv_timer_t * twice = lv_timer_create(count_b, 10, NULL);
    lv_timer_set_repeat_count(twice, 2);
    self_deleting = lv_timer_create(delete_self, 10, NULL);
    lv_timer_t * after = lv_timer_create(count_a, 10, NULL);
    for(int i = 0; i < 5; i++) {
        tick += 10;
        lv_timer_handler();
    }
    CHECK(runs_b == 2, "repeat count 2: %d runs", runs_b);
    /* The self-deleting timer ran once, the one after it five times, in the same rounds. */
    CHECK(runs_a == 1 + 5, "timers after a deleted one still run: %d", runs_a);
    lv_timer_delete(after);
    /* With the repeat-limited timer gone, the self-deleting one gone and after deleted here, no
       timer is left to wait for. */
    CHECK(lv_timer_handler() == LV_NO_TIMER_READY, "no timers left");
    lv_deinit();
}

static int32_t last_value;
static int completed;
static void exec_value(void * var, int32_t v) { (void)var; last_value = v; }
static void on_completed(lv_anim_t * a) { (void)a; completed++; }

/* One millisecond per handler call whenever ms is nonzero, so step(66) calls lv_timer_handler 66
   times and the animations get a chance at every tick. */
static void step(uint32_t ms)
{
    while(ms) {
        uint32_t s = ms < 1 ? ms : 1;
        tick += s;
        ms -= s;
        lv_timer_handler();
    }
}

/* Timeline: a 66 ms delay, then 330 ms from 0 to 1000. After step(66) the delay has just ended.
   165 ms later the run is half done, so a linear value within 110 of 500 is expected. Another 200
   ms brings the total to 431 ms, past the end at 66 + 330 = 396, so the end value and exactly one
   completion call are expected. */
static void test_anim_linear_delay_and_completion(void)
{
    start_core();
    static int var;
    completed = 0;
    lv_anim_t a;
    lv_anim_init(&a);
    lv_anim_set_var(&a, &var);
    lv_anim_set_exec_cb(&a, exec_value);
    lv_anim_set_values(&a, 0, 1000);
    lv_anim_set_duration(&a, 330);
    lv_anim_set_delay(&a, 66);
    lv_anim_set_completed_cb(&a, on_completed);
    last_value = -1;
    lv_anim_start(&a);
    CHECK(last_value == 0, "start value applied at once: %d", last_value);
    step(66);
    CHECK(last_value == 0, "still in the delay: %d", last_value);
    step(165);
    CHECK(abs(last_value - 500) <= 110, "linear value halfway: %d", last_value);
    step(200);
    CHECK(last_value == 1000 && completed == 1, "end value %d, completed %d", last_value, completed);
    CHECK(lv_anim_count_running() == 0, "finished animation removed");
    lv_deinit();
}

/* Calls each path function directly, with act_time set by hand on a 1000 ms run from 0 to 1000, so
   no timer or tick is involved. The ranges put ease-in below the linear line and ease-out above it
   at both points. The step path stays at the start value until the end. */
static void test_anim_paths(void)
{
    static const struct {
        lv_anim_path_cb_t path;
        int32_t at_quarter_min, at_quarter_max, at_half_min, at_half_max;
    } cases[] = {
        {lv_anim_path_linear, 245, 255, 495, 505},
        {lv_anim_path_ease_in_out, 50, 200, 480, 520},
        {lv_anim_path_ease_in, 50, 200, 250, 450},
        {lv_anim_path_ease_out, 300, 500, 550, 750},
        {lv_anim_path_step, 0, 0, 0, 0},
    };
    for(unsigned i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
        lv_anim_t a;
        lv_anim_init(&a);
        lv_anim_set_values(&a, 0, 1000);
        lv_anim_set_duration(&a, 1000);
        a.act_time = 250;
        int32_t q = cases[i].path(&a);
        a.act_time = 500;
        int32_t h = cases[i].path(&a);
        a.act_time = 1000;
        int32_t e = cases[i].path(&a);
        CHECK(q >= cases[i].at_quarter_min && q <= cases[i].at_quarter_max, "path %u at 1/4: %d", i, q);
        CHECK(h >= cases[i].at_half_min && h <= cases[i].at_half_max, "path %u at 1/2: %d", i, h);
        CHECK(e == 1000, "path %u ends at the end value: %d", i, e);
    }
}

/* Ten full 100 ms runs pass first, then the next 300 ms are sampled every millisecond. lowest and
   highest start crossed, at 100 and 0, so the first sample sets both. */
static void test_anim_repeat_and_delete(void)
{
    start_core();
    static int var;
    lv_anim_t a;
    lv_anim_init(&a);
    lv_anim_set_var(&a, &var);
    lv_anim_set_exec_cb(&a, exec_value);
    lv_anim_set_values(&a, 0, 100);
    lv_anim_set_duration(&a, 100);
    lv_anim_set_repeat_count(&a, LV_ANIM_REPEAT_INFINITE);
    lv_anim_start(&a);
    step(1000);
    int32_t lowest = 100, highest = 0;
    for(int i = 0; i < 300; i++) {
        step(1);
        if(last_value < lowest) lowest = last_value;
        if(last_value > highest) highest = last_value;
    }
    CHECK(highest - lowest > 25, "infinite repeat still sweeps after 10 runs (3 runs sampled every 33 ms): %d..%d", lowest, highest);
    CHECK(lv_anim_count_running() == 1, "still running");
    /* Deletes by the pair of variable and exec callback used above; a nonzero return is expected
       once the animation is found and deleted. */
    CHECK(lv_anim_delete(&var, exec_value), "deleted");
    int32_t frozen = last_value;
    step(200);
    CHECK(last_value == frozen && lv_anim_count_running() == 0, "no more steps after delete");

    /* Reverse: up, then back down to the start. */
    lv_anim_set_repeat_count(&a, 1);
    /* The same descriptor is started again for one run with a 100 ms way back: 100 ms up, then 100
       ms down. At 150 ms it is halfway down, about 50. At 250 ms it is over and back at 0. */
    lv_anim_set_reverse_duration(&a, 100);
    lv_anim_start(&a);
    step(150);
    CHECK(last_value > 20 && last_value < 80, "on the way back: %d", last_value);
    step(100);
    CHECK(last_value == 0 && lv_anim_count_running() == 0, "back at the start: %d", last_value);
    lv_deinit();
}

/* User data strings of the events in the order they arrive; record_event drops any past the
   eighth. */
static const char * events_seen[8];
static int events_cnt;
static void record_event(lv_event_t * e)
{
    if(events_cnt < 8) events_seen[events_cnt++] = lv_event_get_user_data(e);
}

static void test_screen_load_fade(void)
{
    mem_display_open(64, 48);
    lv_obj_t * first = lv_screen_active();
    lv_obj_t * second = lv_obj_create(NULL);
    events_cnt = 0;
    lv_obj_add_event_cb(second, record_event, LV_EVENT_SCREEN_LOAD_START, "load start");
    lv_obj_add_event_cb(second, record_event, LV_EVENT_SCREEN_LOADED, "loaded");
    lv_obj_add_event_cb(first, record_event, LV_EVENT_SCREEN_UNLOADED, "unloaded");

    /* A 200 ms fade with no delay and auto_del false. The load start event is expected at once,
       the loaded and unloaded events only after the fade, checked here at 250 ms. */
    lv_screen_load_anim(second, LV_SCREEN_LOAD_ANIM_FADE_IN, 200, 0, false);
    CHECK(lv_screen_active() == second && lv_display_get_screen_prev(NULL) == first, "both screens drawn");
    CHECK(events_cnt == 1, "load start sent: %d events", events_cnt);
    advance(150);
    CHECK(events_cnt == 1, "not loaded before 200 ms");
    advance(100);
    CHECK(events_cnt == 3 && events_seen[1] != NULL, "loaded and unloaded after the fade: %d", events_cnt);
    CHECK(lv_obj_get_style_opa(second, LV_PART_MAIN) == LV_OPA_COVER, "full opacity after the fade");
    CHECK(lv_obj_is_valid(first), "old screen kept");

    /* With auto_del the old screen goes; a load during a running fade finishes it first. */
    lv_obj_t * third = lv_obj_create(NULL);
    /* Loading first without animation while the fade to third still runs is expected to finish
       that fade, delete second because auto_del was set, and make first active at once. */
    lv_screen_load_anim(third, LV_SCREEN_LOAD_ANIM_FADE_IN, 200, 0, true);
    lv_screen_load_anim(first, LV_SCREEN_LOAD_ANIM_NONE, 0, 0, false);
    CHECK(!lv_obj_is_valid(second), "auto_del removed the old screen");
    CHECK(lv_screen_active() == first && lv_obj_is_valid(third), "immediate load after the interrupted fade");
    mem_display_close();
}

static void test_spinner_motion(void)
{
    /* A 200x200 spinner at (10, 10) on a 220x220 display, sampled every 5 ms for 2 s: 400 samples. */
    mem_display_open(220, 220);
    lv_obj_t * spinner = lv_spinner_create(lv_screen_active());
    lv_obj_set_pos(spinner, 10, 10);
    lv_obj_set_size(spinner, 200, 200);
    lv_refr_now(NULL);

    int32_t min_len = 360, max_len = 0;
    int changes = 0;
    int32_t prev_start = lv_arc_get_angle_start(spinner);
    for(int ms = 0; ms < 2000; ms += 5) {
        advance(5);
        int32_t s = lv_arc_get_angle_start(spinner), e = lv_arc_get_angle_end(spinner);
        /* Arc length across the 0 degree point: start 350 and end 20 give 20 + 360 - 350 = 30. */
        int32_t len = e >= s ? e - s : e + 360 - s;
        if(len < min_len) min_len = len;
        if(len > max_len) max_len = len;
        changes += s != prev_start;
        prev_start = s;
    }
    CHECK(changes > 40, "the indicator turns: %d changes", changes);
    CHECK(min_len > 0 && max_len < 360, "indicator length stays within a turn: %d..%d", min_len, max_len);
    CHECK(max_len - min_len > 20, "the indicator stretches and shrinks: %d..%d", min_len, max_len);
    CHECK(lv_arc_get_rotation(spinner) == 270, "starts at 12 o'clock");

    /* The spinner's frames touch only its own box. */
    mem_display_reset_flushes();
    advance(100);
    /* The box spans 10..209 on both axes. inside starts false when nothing was flushed, so a
       spinner that draws nothing fails the check. */
    bool inside = md.flush_cnt > 0;
    for(int i = 0; i < md.flush_cnt; i++) {
        inside = inside && md.flushed[i].x1 >= 10 && md.flushed[i].y1 >= 10 && md.flushed[i].x2 <= 209 &&
                 md.flushed[i].y2 <= 209;
    }
    CHECK(inside, "spinner redraws stay in its box (%d flushes)", md.flush_cnt);
    mem_display_close();
}

/* Runs fn with standard output going to a file; returns what it printed. */
static char * capture_stdout(void (*fn)(void))
{
    /* One static buffer: each call overwrites the previous result, and output past 2047 bytes is
       cut off. */
    static char text[2048];
    FILE * tmp = tmpfile();
    /* Flushing before each switch makes stdio's buffered text land on the side of the switch where
       it was printed. */
    fflush(stdout);
    /* The original standard output is kept in saved so that dup2 can put it back after fn returns. */
    int saved = dup(STDOUT_FILENO);
    dup2(fileno(tmp), STDOUT_FILENO);
    fn();
    fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    rewind(tmp);
    size_t n = fread(text, 1, sizeof(text) - 1, tmp);
    text[n] = '\0';
    fclose(tmp);
    return text;
}

static void log_each_level(void)
{
    /* The null pointer makes LV_ASSERT_NULL fire. The test expects the assertion to print its
       report and return, so that the printf after it still runs. */
    void * p = NULL;
    LV_LOG_INFO("info line");
    LV_LOG_WARN("warn line %d", 1);
    LV_LOG_ERROR("error line");
    LV_ASSERT_NULL(p);
    printf("after the assertion\n");
}

static void test_log_and_version(void)
{
    start_core();
    const char * out = capture_stdout(log_each_level);
    /* Info is expected to be filtered out, while warnings and errors reach standard output with
       their level tags. */
    CHECK(strstr(out, "info line") == NULL, "info is below the log level: %s", out);
    CHECK(strstr(out, "[Warn]") && strstr(out, "warn line 1"), "warning on stdout: %s", out);
    CHECK(strstr(out, "[Error]") && strstr(out, "error line"), "error on stdout: %s", out);
    CHECK(strstr(out, "Asserted at expression: p != NULL (NULL pointer)") != NULL, "null assertion: %s", out);
    CHECK(strstr(out, "after the assertion") != NULL, "execution continues after an assertion");
    CHECK(lv_version_major() == 9 && lv_version_minor() == 5 && lv_version_patch() == 0 &&
              strcmp(lv_version_info(), "dev") == 0, "version 9.5.0-dev");
    lv_deinit();
}

/* The exit status comes from check_summary: 1 if any check failed, else 0. */
int main(void)
{
    test_log_and_version();
    test_timer_period_and_next_due();
    test_timer_repeat_and_delete_in_callback();
    test_anim_linear_delay_and_completion();
    test_anim_paths();
    test_anim_repeat_and_delete();
    test_screen_load_fade();
    test_spinner_motion();
    return check_summary();
}
