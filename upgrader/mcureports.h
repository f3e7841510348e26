#ifndef MCUREPORTS_H
#define MCUREPORTS_H

#include <array>
#include <cstdint>
#include <cstring>

// The HID feature reports of the microcontroller board. Byte 0 of each
// buffer is the report id, as hidapi passes it.

// A text command ("upgrade\r\n", "reset\r\n") for the application-mode
// interface or the bootloader: report id 4, zero-padded to 64 bytes.
struct McuCommandReport
{
    static constexpr std::size_t Size = 64;
    static constexpr unsigned char Id = 0x04;

    explicit McuCommandReport(const char *command)
    {
        bytes.fill(0);
        bytes[0] = Id;
        std::strncpy(reinterpret_cast<char *>(bytes.data()) + 1, command, Size - 2);
    }

    std::array<unsigned char, Size> bytes{};
};

// One chunk of the image for the bootloader: report id 3, 4096 bytes,
// numbers big-endian.
struct McuDataReport
{
    static constexpr std::size_t Size = 4096;
    static constexpr std::size_t HeaderSize = 16;
    static constexpr std::size_t ChunkSize = Size - HeaderSize; // 4080
    static constexpr unsigned char Id = 0x03;

    McuDataReport(uint32_t totalLength, uint32_t offset, const unsigned char *chunk, uint16_t chunkLength,
                  uint16_t sequence)
    {
        bytes.fill(0);
        bytes[0] = Id;
        bytes[2] = 0x02;
        bytes[3] = 0x01;
        putBigEndian(5, totalLength, 3);
        putBigEndian(9, offset, 3);
        putBigEndian(12, chunkLength, 2);
        putBigEndian(14, sequence, 2);
        std::memcpy(bytes.data() + HeaderSize, chunk, chunkLength);
    }

    std::array<unsigned char, Size> bytes{};

private:
    void putBigEndian(std::size_t at, uint32_t value, int count)
    {
        for (int i = count - 1; i >= 0; --i) {
            bytes[at + i] = static_cast<unsigned char>(value & 0xff);
            value >>= 8;
        }
    }
};

// The bootloader's 16-byte status: byte 8 = 'd' acknowledges the last data report.
struct McuStatusReport
{
    static constexpr std::size_t Size = 16;
    static constexpr unsigned char Id = 0x01;
    static constexpr std::size_t AckByte = 8;
    static constexpr unsigned char Ack = 0x64;

    // Clears the buffer for the next read, so that a short reply cannot leave
    // an earlier acknowledgement behind.
    void prepare()
    {
        bytes.fill(0);
        bytes[0] = Id;
    }

    // `received` is what the read returned; a reply too short to hold byte 8
    // acknowledges nothing.
    bool acknowledges(int received) const
    {
        return received > int(AckByte) && bytes[AckByte] == Ack;
    }

    std::array<unsigned char, Size> bytes{};
};

#endif // MCUREPORTS_H
