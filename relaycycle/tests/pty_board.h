#ifndef RELAYCYCLE_TESTS_PTY_BOARD_H
#define RELAYCYCLE_TESTS_PTY_BOARD_H

#include <stdbool.h>
#include <sys/types.h>

/*
 * A serial line to a simulated power-control board: a pty pair made by
 * socat in a private temporary directory, with board_sim on one end.
 * `port` is the end the code under test opens.
 */
typedef struct PtyBoard {
    char dir[64];
    char port[96];
    char board_end[96];
    char request_log[96];
    pid_t socat;
    pid_t board;
} PtyBoard;

/* Starts socat and the board in the given mode; false if either did not come up. */
bool pty_board_start(PtyBoard *line, const char *board_sim, const char *mode);

/* The request the board received as hex pairs, or "" if none came. */
const char *pty_board_request(const PtyBoard *line, char *buffer, size_t size);

/* Stops both processes and removes the directory. */
void pty_board_stop(PtyBoard *line);

#endif
