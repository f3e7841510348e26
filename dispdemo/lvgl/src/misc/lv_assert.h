/* Assertions: a failed one logs "Asserted at expression: ..." at error level,
 * then runs LV_ASSERT_HANDLER (empty in this build, so execution continues). */
#ifndef LV_ASSERT_H
#define LV_ASSERT_H

#include "../../lv_conf.h"
#include "lv_log.h"

#ifndef LV_ASSERT_HANDLER
#define LV_ASSERT_HANDLER while(1);
#endif

#define LV_ASSERT_MSG(expr, msg)                                             \
    do {                                                                     \
        if(!(expr)) {                                                        \
            LV_LOG_ERROR("Asserted at expression: %s (%s)", #expr, msg);     \
            LV_ASSERT_HANDLER                                                \
        }                                                                    \
    } while(0)

#define LV_ASSERT(expr) LV_ASSERT_MSG(expr, "")
#define LV_ASSERT_NULL(p) LV_ASSERT_MSG(p != NULL, "NULL pointer")
#define LV_ASSERT_MALLOC(p) LV_ASSERT_MSG(p != NULL, "Out of memory")

#endif
