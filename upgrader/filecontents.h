#ifndef FILECONTENTS_H
#define FILECONTENTS_H

#include <cstddef>
#include <cstdint>

// The whole content of a file, read into one block of memory of its size.
//
// The block is an anonymous mapping that starts on a 2 MiB boundary and asks
// for transparent huge pages: hundreds of MiB are then faulted in a few
// hundred huge pages instead of tens of thousands of 4 KiB pages, which on a
// virtual machine costs more than the read itself. Nothing is zero-filled
// before the read either, as a resized vector would be. Where huge pages are
// not given, the block is paged in the ordinary way.
class FileContents
{
public:
    FileContents() = default;
    FileContents(const FileContents &) = delete;
    FileContents &operator=(const FileContents &) = delete;
    ~FileContents();

    // Reads `size` bytes from the descriptor's position, replacing what was
    // held. False, holding nothing, when the memory cannot be had, a read
    // fails or the file ends before `size` bytes.
    bool load(int fd, std::size_t size);

    const uint8_t *data() const { return m_data; }
    std::size_t size() const { return m_size; }

private:
    bool map(std::size_t size);
    void release();

    uint8_t *m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_mapped = 0;
};

#endif // FILECONTENTS_H
