#ifndef RELAYCYCLE_POWER_BOARD_FRAME_H
#define RELAYCYCLE_POWER_BOARD_FRAME_H

/*
 * Frames of the power-control board's serial protocol.
 *
 * Every frame is 16 bytes: 0x55, eleven bytes of command and payload, then
 * the CRC-32/MPEG-2 of the first twelve bytes, most significant byte first.
 * The tool only ever sends the request and expects the "ok" reply, so both
 * are kept as fixed constants and no CRC is computed at run time.
 */

enum { POWER_BOARD_FRAME_SIZE = 16 };

typedef struct PowerBoardFrame {
    unsigned char bytes[POWER_BOARD_FRAME_SIZE];
} PowerBoardFrame;

/* Asks the board to cycle the machine's power. */
extern const PowerBoardFrame power_board_request;

/* The board's confirmation ("ok") of the request. */
extern const PowerBoardFrame power_board_reply_ok;

#endif
