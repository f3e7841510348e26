/* The two fixed frames must carry the CRC-32/MPEG-2 of their first twelve bytes. */
#include "check.h"
#include "power_board_frame.h"

#include <stdint.h>

/* CRC-32/MPEG-2: polynomial 0x04C11DB7, initial value all ones, no reflection, no final XOR. */
static uint32_t crc32_mpeg2(const unsigned char *data, size_t length)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < length; ++i) {
        crc ^= (uint32_t)data[i] << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

static uint32_t stored_crc(const PowerBoardFrame *frame)
{
    const unsigned char *b = frame->bytes + 12;
    return (uint32_t)b[0] << 24 | (uint32_t)b[1] << 16 | (uint32_t)b[2] << 8 | b[3];
}

static void check_frame(const PowerBoardFrame *frame, const char *name)
{
    check(sizeof frame->bytes == 16, name, "frame is not 16 bytes");
    check(frame->bytes[0] == 0x55, name, "frame does not start with 0x55");
    check(stored_crc(frame) == crc32_mpeg2(frame->bytes, 12), name, "bytes 12-15 are not the CRC of bytes 0-11");
}

int main(void)
{
    /* Known check value of the algorithm, so a wrong CRC routine cannot agree with wrong frames. */
    check(crc32_mpeg2((const unsigned char *)"123456789", 9) == 0x0376E6E7u, "crc32_mpeg2", "check value");
    check_frame(&power_board_request, "request");
    check_frame(&power_board_reply_ok, "reply ok");
    return check_summary();
}
