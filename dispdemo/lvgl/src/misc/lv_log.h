/* Log with levels; lines at or above LV_LOG_LEVEL are printed. */
#ifndef LV_LOG_H
#define LV_LOG_H

#include "lv_types.h"

#define LV_LOG_LEVEL_TRACE 0
#define LV_LOG_LEVEL_INFO 1
#define LV_LOG_LEVEL_WARN 2
#define LV_LOG_LEVEL_ERROR 3
#define LV_LOG_LEVEL_USER 4
#define LV_LOG_LEVEL_NONE 5

typedef int8_t lv_log_level_t;

/* Receives each formatted log line instead of printf. */
typedef void (*lv_log_print_g_cb_t)(lv_log_level_t level, const char * buf);

void lv_log_register_print_cb(lv_log_print_g_cb_t print_cb);

/* Print a message without level, file or line. */
void lv_log(const char * format, ...) __attribute__((format(printf, 1, 2)));

void lv_log_add(lv_log_level_t level, const char * file, int line, const char * func,
                const char * format, ...) __attribute__((format(printf, 5, 6)));

#define LV_LOG_TRACE(...) lv_log_add(LV_LOG_LEVEL_TRACE, __FILE__, __LINE__, __func__, __VA_ARGS__)
#define LV_LOG_INFO(...) lv_log_add(LV_LOG_LEVEL_INFO, __FILE__, __LINE__, __func__, __VA_ARGS__)
#define LV_LOG_WARN(...) lv_log_add(LV_LOG_LEVEL_WARN, __FILE__, __LINE__, __func__, __VA_ARGS__)
#define LV_LOG_ERROR(...) lv_log_add(LV_LOG_LEVEL_ERROR, __FILE__, __LINE__, __func__, __VA_ARGS__)
#define LV_LOG_USER(...) lv_log_add(LV_LOG_LEVEL_USER, __FILE__, __LINE__, __func__, __VA_ARGS__)
#define LV_LOG(...) lv_log(__VA_ARGS__)

#endif
