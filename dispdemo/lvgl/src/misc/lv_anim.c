/* Running animations, stepped by one timer every refresh period. */
#include "lv_anim_private.h"
#include "lv_math.h"
#include "lv_mem.h"
#include "lv_timer.h"
#include "../../lv_conf.h"
#include "../tick/lv_tick.h"

/* Each running animation is a copy owned by the list; lv_anim_start returns a pointer into its
   node, valid until the node is freed. */
typedef struct anim_node {
    lv_anim_t a;
    struct anim_node * next;
} anim_node_t;

/* New nodes are pushed at the head. */
static anim_node_t * anim_head;
static lv_timer_t * anim_timer;
static bool run_round;     /* flips every timer run: an animation steps once a round */
/* Set whenever a node is added or freed; anim_timer_cb clears it before each callback and restarts
   its walk when a callback set it, since its link may no longer be valid. */
static bool list_changed;

static void anim_timer_cb(lv_timer_t * t);

void lv_anim_core_init(void)
{
    anim_head = NULL;
    anim_timer = lv_timer_create(anim_timer_cb, LV_DEF_REFR_PERIOD, NULL);
    lv_timer_pause(anim_timer); /* runs only while animations exist */
}

void lv_anim_core_deinit(void)
{
    /* Goes through free_node, so each deleted_cb still runs. */
    lv_anim_delete_all();
    anim_timer = NULL; /* freed with the other timers */
}

void lv_anim_init(lv_anim_t * a)
{
    /* Defaults: one 500 ms run from 0 to 100 on a linear path, start value applied at once, no
       delay. */
    lv_memzero(a, sizeof(*a));
    a->duration = 500;
    a->start_value = 0;
    a->end_value = 100;
    a->repeat_cnt = 1;
    a->path_cb = lv_anim_path_linear;
    a->early_apply = true;
}

void lv_anim_set_var(lv_anim_t * a, void * var) { a->var = var; }
void lv_anim_set_exec_cb(lv_anim_t * a, lv_anim_exec_xcb_t exec_cb) { a->exec_cb = exec_cb; }
void lv_anim_set_custom_exec_cb(lv_anim_t * a, lv_anim_custom_exec_cb_t exec_cb) { a->custom_exec_cb = exec_cb; }
void lv_anim_set_duration(lv_anim_t * a, uint32_t duration) { a->duration = (int32_t)duration; }
/* A delay is stored as negative elapsed time: 200 ms gives act_time -200, which reaches 0 after
   200 ms of timer steps. */
void lv_anim_set_delay(lv_anim_t * a, uint32_t delay) { a->act_time = -(int32_t)delay; }
void lv_anim_set_path_cb(lv_anim_t * a, lv_anim_path_cb_t path_cb) { a->path_cb = path_cb; }
void lv_anim_set_start_cb(lv_anim_t * a, lv_anim_start_cb_t start_cb) { a->start_cb = start_cb; }
void lv_anim_set_completed_cb(lv_anim_t * a, lv_anim_completed_cb_t cb) { a->completed_cb = cb; }
void lv_anim_set_deleted_cb(lv_anim_t * a, lv_anim_deleted_cb_t cb) { a->deleted_cb = cb; }
void lv_anim_set_reverse_duration(lv_anim_t * a, uint32_t duration) { a->reverse_duration = duration; }
void lv_anim_set_reverse_delay(lv_anim_t * a, uint32_t delay) { a->reverse_delay = delay; }
void lv_anim_set_repeat_count(lv_anim_t * a, uint32_t cnt) { a->repeat_cnt = cnt; }
void lv_anim_set_repeat_delay(lv_anim_t * a, uint32_t delay) { a->repeat_delay = delay; }
void lv_anim_set_early_apply(lv_anim_t * a, bool en) { a->early_apply = en; }
void lv_anim_set_user_data(lv_anim_t * a, void * user_data) { a->user_data = user_data; }
void * lv_anim_get_user_data(const lv_anim_t * a) { return a->user_data; }

void lv_anim_set_values(lv_anim_t * a, int32_t start, int32_t end)
{
    a->start_value = start;
    a->current_value = INT32_MIN; /* forces the first value to be applied */
    a->end_value = end;
}

static void apply_value(lv_anim_t * a, int32_t v)
{
    /* Unchanged values are skipped, so exec callbacks run only when the path output changes; when
       both callbacks are set both run. */
    if(a->current_value == v) return;
    a->current_value = v;
    if(a->exec_cb) a->exec_cb(a->var, v);
    if(a->custom_exec_cb) a->custom_exec_cb(a, v);
}

lv_anim_t * lv_anim_start(const lv_anim_t * a)
{
    /* Starting a second animation on the same var and exec_cb replaces the first, whose deleted_cb
       runs; without an exec_cb nothing is replaced. */
    if(a->exec_cb) lv_anim_delete(a->var, a->exec_cb);

    anim_node_t * node = lv_malloc(sizeof(*node));
    if(node == NULL) return NULL;
    node->a = *a;
    /* Reset so the copy's first value is applied whatever current_value the caller's struct held. */
    node->a.current_value = INT32_MIN;
    node->a.run_round = run_round; /* not stepped before the next round */
    /* Elapsed time counts from this call, not from the last timer run. */
    node->a.last_timer_run = lv_tick_get();
    node->next = anim_head;
    anim_head = node;
    list_changed = true;
    /* The timer pauses itself when the list empties, so each start resumes it. */
    lv_timer_resume(anim_timer);

    lv_anim_t * running = &node->a;
    if(running->early_apply) {
        int32_t saved_time = running->act_time;
        /* act_time 0 makes the path return its start value even while a delay is pending; the
           delay is restored right after. */
        running->act_time = 0;
        apply_value(running, running->path_cb ? running->path_cb(running) : running->start_value);
        running->act_time = saved_time;
    }
    /* Without a delay the animation has started already. */
    if(running->act_time >= 0) {
        running->start_cb_called = true;
        if(running->start_cb) running->start_cb(running);
    }
    return running;
}

static void free_node(anim_node_t ** link)
{
    /* The node is unlinked before deleted_cb runs, so the callback sees the list without it; its
       memory stays valid until the callback returns. */
    anim_node_t * node = *link;
    *link = node->next;
    list_changed = true;
    if(node->a.deleted_cb) node->a.deleted_cb(&node->a);
    lv_free(node);
}

bool lv_anim_delete(void * var, lv_anim_exec_xcb_t exec_cb)
{
    bool deleted = false;
    anim_node_t ** link = &anim_head;
    /* The link advances only when nothing was removed, because free_node already moved the next
       node into it. */
    while(*link) {
        lv_anim_t * a = &(*link)->a;
        if((var == NULL || a->var == var) && (exec_cb == NULL || a->exec_cb == exec_cb)) {
            free_node(link);
            deleted = true;
        }
        else {
            link = &(*link)->next;
        }
    }
    return deleted;
}

void lv_anim_delete_all(void)
{
    while(anim_head) free_node(&anim_head);
}

lv_anim_t * lv_anim_get(void * var, lv_anim_exec_xcb_t exec_cb)
{
    for(anim_node_t * n = anim_head; n; n = n->next) {
        /* Unlike lv_anim_delete, var must match exactly; only a NULL exec_cb matches any. The most
           recently started match is returned, since nodes are pushed at the head. */
        if(n->a.var == var && (exec_cb == NULL || n->a.exec_cb == exec_cb)) return &n->a;
    }
    return NULL;
}

uint16_t lv_anim_count_running(void)
{
    uint16_t cnt = 0;
    /* Delayed animations are counted too. */
    for(anim_node_t * n = anim_head; n; n = n->next) cnt++;
    return cnt;
}

lv_timer_t * lv_anim_get_timer(void)
{
    return anim_timer;
}

uint32_t lv_anim_get_playtime(const lv_anim_t * a)
{
    if(a->repeat_cnt == LV_ANIM_REPEAT_INFINITE) return LV_ANIM_PLAYTIME_INFINITE;
    /* Example: duration 300, reverse 200 with no reverse delay, repeat_cnt 3 and repeat_delay 100
       give 500 * 3 + 100 * 2 = 1700 ms; repeat delays fall between runs, not after the last. */
    uint32_t one = (uint32_t)a->duration + a->reverse_delay + a->reverse_duration;
    return one * a->repeat_cnt + a->repeat_delay * (a->repeat_cnt ? a->repeat_cnt - 1 : 0);
}

uint32_t lv_anim_speed_to_time(uint32_t speed, int32_t start, int32_t end)
{
    uint32_t d = (uint32_t)LV_ABS(start - end);
    /* Speed is in units per second: speed 100 from 0 to 50 gives 50 * 1000 / 100 = 500 ms. A zero
       speed or zero distance gives 1 ms rather than 0. */
    uint32_t time = speed ? (d * 1000) / speed : 0;
    return time ? time : 1;
}

/* The animation reached the end of a run: reverse, repeat or finish.
 * Returns true when the node was freed. */
static bool anim_ready(anim_node_t ** link)
{
    lv_anim_t * a = &(*link)->a;
    /* Time past the end of this run, carried into the next so the steps keep pace. */
    int32_t overrun = a->act_time - a->duration;

    /* With a reverse part, reaching the forward end only switches to reverse; reaching the
       backward end counts as one finished repeat. */
    if(a->reverse_duration && !a->reverse_now) {
        a->reverse_now = true;
    }
    else {
        if(a->reverse_duration) a->reverse_now = false;
        if(a->repeat_cnt != LV_ANIM_REPEAT_INFINITE && a->repeat_cnt > 0) a->repeat_cnt--;
        /* repeat_cnt 1 ends after one run, or one forward and back; an infinite count never
           reaches 0. */
        if(a->repeat_cnt == 0) {
            if(a->completed_cb) a->completed_cb(a);
            free_node(link);
            return true;
        }
    }

    /* Swapping start and end and the two durations lets the same forward code play the reverse.
       Example: duration 300, reverse 200, act_time 310 gives overrun 10; the values swap, duration
       becomes 200 and act_time 10 minus reverse_delay. */
    if(a->reverse_duration) {
        int32_t tmp = a->start_value;
        a->start_value = a->end_value;
        a->end_value = tmp;
        uint32_t t = a->reverse_duration;
        a->reverse_duration = (uint32_t)a->duration;
        a->duration = (int32_t)t;
        a->act_time = overrun - (int32_t)(a->reverse_now ? a->reverse_delay : a->repeat_delay);
    }
    else {
        a->act_time = overrun - (int32_t)a->repeat_delay;
    }
    if(a->act_time > a->duration) a->act_time = 0; /* a long stall: start the next run fresh */
    return false;
}

static void anim_timer_cb(lv_timer_t * t)
{
    LV_UNUSED(t);
    /* Flipping marks every node as not yet stepped this round; a node is stepped when its flag
       differs, then takes the new value. */
    run_round = !run_round;

    bool restart;
    do {
        /* After a restart the walk begins at the head again but skips nodes already stepped this
           round. */
        restart = false;
        for(anim_node_t ** link = &anim_head; *link;) {
            lv_anim_t * a = &(*link)->a;
            if(a->run_round == run_round) {
                link = &(*link)->next;
                continue;
            }
            a->run_round = run_round;
            uint32_t now = lv_tick_get();
            /* Unsigned subtraction keeps the elapsed time right across a tick wraparound. */
            uint32_t elaps = now - a->last_timer_run;
            a->last_timer_run = now;

            a->act_time += (int32_t)elaps;
            list_changed = false;
            /* A delayed animation fires start_cb on the first step where its time reaches 0. */
            if(a->act_time >= 0 && !a->start_cb_called) {
                a->start_cb_called = true;
                if(a->start_cb) a->start_cb(a);
                if(list_changed) { restart = true; break; }
            }
            if(a->act_time >= 0) {
                int32_t saved = a->act_time;
                /* Time is clamped so the path gives the end value and not beyond; the real time is
                   restored so anim_ready can carry the overrun. */
                if(a->act_time > a->duration) a->act_time = a->duration;
                int32_t v = a->path_cb ? a->path_cb(a) : a->end_value;
                a->act_time = saved;
                apply_value(a, v);
                if(list_changed) { restart = true; break; }
                if(a->act_time >= a->duration) {
                    /* true means this node was freed, so its link must not be followed. */
                    if(anim_ready(link)) { restart = true; break; }
                    if(list_changed) { restart = true; break; }
                }
            }
            link = &(*link)->next;
        }
    } while(restart);

    /* Pausing stops idle runs; lv_anim_start resumes the timer. */
    if(anim_head == NULL) lv_timer_pause(anim_timer);
}

/* Paths: map the elapsed part of the run to a value between start and end. */

static int32_t path_bezier(const lv_anim_t * a, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    /* Elapsed time is mapped to the curve's input scale, and the curve's output is then scaled
       onto the value range. */
    int32_t t = lv_map(a->act_time, 0, a->duration, 0, LV_BEZIER_VAL_MAX);
    int32_t step = lv_cubic_bezier(t, x1, y1, x2, y2);
    /* The 64-bit product keeps step times range from overflowing before the shift. */
    int64_t v = (int64_t)step * (a->end_value - a->start_value);
    return (int32_t)(v >> LV_BEZIER_VAL_SHIFT) + a->start_value;
}

int32_t lv_anim_path_linear(const lv_anim_t * a)
{
    /* Same scaling as path_bezier without a curve: halfway through the duration gives about
       halfway between start and end. */
    int32_t step = lv_map(a->act_time, 0, a->duration, 0, LV_BEZIER_VAL_MAX);
    int64_t v = (int64_t)step * (a->end_value - a->start_value);
    return (int32_t)(v >> LV_BEZIER_VAL_SHIFT) + a->start_value;
}

int32_t lv_anim_path_ease_in(const lv_anim_t * a)
{
    return path_bezier(a, 430, 0, 1024, 1024); /* (0.42, 0, 1, 1) */
}

int32_t lv_anim_path_ease_out(const lv_anim_t * a)
{
    return path_bezier(a, 0, 0, 594, 1024); /* (0, 0, 0.58, 1) */
}

int32_t lv_anim_path_ease_in_out(const lv_anim_t * a)
{
    return path_bezier(a, 430, 0, 594, 1024); /* (0.42, 0, 0.58, 1) */
}

int32_t lv_anim_path_overshoot(const lv_anim_t * a)
{
    return path_bezier(a, 341, 0, 683, 1331); /* goes about 10 % past the end, then back */
}

int32_t lv_anim_path_bounce(const lv_anim_t * a)
{
    /* Falls to the end, then two shrinking bounces back from it. */
    int32_t t = lv_map(a->act_time, 0, a->duration, 0, 1024);
    /* t runs 0 to 1024 over the duration. With diff 1000: t 256 gives 250 on a quadratic fall and
       t 512 reaches the end; the first bounce peaks at t 672 at end minus 125 and lands at 832;
       the second peaks at 928 at end minus about 31 and lands at 1024. */
    int32_t diff = a->end_value - a->start_value;
    int32_t back;
    if(t < 512) return a->start_value + (int32_t)((int64_t)diff * t * t / (512 * 512));
    if(t < 832) {
        int32_t u = t - 672; /* peak of the first bounce at 672 */
        back = 160 * 160 - u * u;
        return a->end_value - (int32_t)((int64_t)diff * back / (160 * 160 * 8));
    }
    int32_t u = t - 928;
    back = 96 * 96 - u * u;
    /* Clamping keeps the value from passing the end when t goes beyond 1024. */
    if(back < 0) back = 0;
    return a->end_value - (int32_t)((int64_t)diff * back / (96 * 96 * 32));
}

int32_t lv_anim_path_step(const lv_anim_t * a)
{
    /* Jumps from start to end only once the full duration has passed. */
    return a->act_time >= a->duration ? a->end_value : a->start_value;
}
