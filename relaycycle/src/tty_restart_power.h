#ifndef RELAYCYCLE_TTY_RESTART_POWER_H
#define RELAYCYCLE_TTY_RESTART_POWER_H

#include <stdbool.h>

/*
 * One power-cycle request on the serial port at path: sends the request
 * frame and waits up to 5 s for the board's answer. Returns true only if
 * the first 16 bytes received are the "ok" reply frame. Progress goes to
 * standard output, failed system calls to standard error. The port is
 * closed again before returning.
 */
bool tty_restart_power(const char *path, int baud);

#endif
