#ifndef POWERBOARDFRAME_H
#define POWERBOARDFRAME_H

// One 16-byte frame of the power-control board's serial protocol. It starts
// with 0x55; its last four bytes are the CRC-32/MPEG-2 of the first twelve,
// most significant byte first. The system only ever sends one request and
// accepts one reply, so both frames are fixed constants and no CRC is
// computed at run time: the request goes out unchanged and a reply counts
// only when its first 16 bytes equal the "ok" frame byte for byte.
struct PowerBoardFrame
{
    static constexpr int Size = 16;
    unsigned char bytes[Size];

    const char *data() const { return reinterpret_cast<const char *>(bytes); }
};

// Asks the board to cycle the machine's power.
inline constexpr PowerBoardFrame PowerBoardRequest = {{
    0x55, 0x00, 0x07, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x19, 0x16, 0x90, 0x84,
}};

// The board's confirmation, carrying the letters "ok".
inline constexpr PowerBoardFrame PowerBoardReplyOk = {{
    0x55, 0x00, 0x07, 0x02, 'o', 'k',
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0xB4, 0x02, 0x31, 0x70,
}};

#endif // POWERBOARDFRAME_H
