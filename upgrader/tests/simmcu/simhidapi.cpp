// A simulated microcontroller board behind the hidapi functions that
// upgrader calls. Built twice: linked into the test programs, and as a
// shared library named like Debian's libhidapi-hidraw.so.0 so that the real
// program can load it through LD_LIBRARY_PATH in a sandboxed run.
//
// The board lives in a folder, $ZV_SIM_MCU_DIR or else
// $UPGRADER_SANDBOX/sim-mcu, so that the sandbox's lsusb stand-in and the
// serial peer see the same board:
//   state       key=value lines, re-read on every call (see simmcu.md)
//   calls.log   one line per hidapi call: op, device, length, result, hex data
//   flash.bin   the image as the bootloader received it
// Without such a folder nothing is attached.

#include <hidapi/hidapi.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>

struct hid_device_
{
    unsigned short vid;
    unsigned short pid;
};

namespace {

constexpr unsigned short BoardVendor = 0x28e9;
constexpr unsigned short BootloaderProduct = 0xa7f1;
constexpr unsigned short ApplicationProduct = 0xa7fa;

std::mutex boardMutex;
// Status reads since the last data report; -1 when no report waits for its acknowledgement.
long statusReadsSinceData = -1;

std::string boardDir()
{
    if (const char *dir = std::getenv("ZV_SIM_MCU_DIR"); dir && *dir)
        return dir;
    if (const char *sandbox = std::getenv("UPGRADER_SANDBOX"); sandbox && *sandbox)
        return std::string(sandbox) + "/sim-mcu";
    return std::string();
}

using State = std::map<std::string, std::string>;

State readState(const std::string &dir)
{
    State state{{"mode", "absent"}, {"apphid", "1"}, {"ack_after", "1"}, {"status_len", "16"}};
    std::ifstream in(dir + "/state");
    std::string line;
    while (std::getline(in, line)) {
        const auto eq = line.find('=');
        if (eq != std::string::npos && line[0] != '#')
            state[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return state;
}

// Rewrites the state with a new mode; a rename keeps readers from seeing half a file.
void writeMode(const std::string &dir, const std::string &mode)
{
    std::ifstream in(dir + "/state");
    std::ostringstream out;
    std::string line;
    bool written = false;
    while (std::getline(in, line)) {
        if (line.rfind("mode=", 0) == 0) {
            if (written)
                continue;
            line = "mode=" + mode;
            written = true;
        }
        out << line << '\n';
    }
    if (!written)
        out << "mode=" << mode << '\n';
    const std::string tmp = dir + "/state.tmp";
    std::ofstream(tmp, std::ios::trunc) << out.str();
    std::rename(tmp.c_str(), (dir + "/state").c_str());
}

bool failing(const State &state, const std::string &operation)
{
    const auto it = state.find("fail");
    if (it == state.end())
        return false;
    std::set<std::string> ops;
    std::istringstream list(it->second);
    std::string op;
    while (std::getline(list, op, ','))
        ops.insert(op);
    return ops.count(operation) > 0;
}

long number(const State &state, const std::string &key)
{
    const auto it = state.find(key);
    return it == state.end() ? 0 : std::strtol(it->second.c_str(), nullptr, 10);
}

std::string deviceName(unsigned short vid, unsigned short pid)
{
    char text[16];
    std::snprintf(text, sizeof text, "%04x:%04x", vid, pid);
    return text;
}

void logCall(const std::string &dir, const char *op, const std::string &device, size_t length, int result,
             const unsigned char *data = nullptr, size_t dataLength = 0)
{
    std::ofstream log(dir + "/calls.log", std::ios::app);
    log << op << '\t' << device << '\t' << length << '\t' << result << '\t';
    static const char hex[] = "0123456789abcdef";
    std::string bytes;
    bytes.reserve(dataLength * 2);
    for (size_t i = 0; i < dataLength; ++i) {
        bytes += hex[data[i] >> 4];
        bytes += hex[data[i] & 0xf];
    }
    log << bytes << '\n';
}

bool attached(const State &state, unsigned short vid, unsigned short pid)
{
    const std::string &mode = state.at("mode");
    if (vid != BoardVendor)
        return false;
    if (pid == BootloaderProduct)
        return mode == "boot";
    if (pid == ApplicationProduct)
        return mode == "app" && state.at("apphid") == "1";
    return false;
}

std::string commandText(const unsigned char *data, size_t length)
{
    std::string text;
    for (size_t i = 1; i < length && data[i]; ++i)
        text += static_cast<char>(data[i]);
    return text;
}

unsigned long bigEndian(const unsigned char *bytes, int count)
{
    unsigned long value = 0;
    for (int i = 0; i < count; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

// Keeps the chunk of a data report where the bootloader would flash it.
void storeChunk(const std::string &dir, const unsigned char *report, size_t length)
{
    if (length < 16)
        return;
    const unsigned long offset = bigEndian(report + 9, 3);
    unsigned long chunk = bigEndian(report + 12, 2);
    if (chunk > length - 16)
        chunk = length - 16;
    const std::string file = dir + "/flash.bin";
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | (offset == 0 ? O_TRUNC : 0), 0644);
    if (fd < 0)
        return;
    const ssize_t written = ::pwrite(fd, report + 16, chunk, static_cast<off_t>(offset));
    (void)written;
    ::close(fd);
}

} // namespace

extern "C" {

int HID_API_EXPORT HID_API_CALL hid_init(void)
{
    return 0;
}

int HID_API_EXPORT HID_API_CALL hid_exit(void)
{
    std::lock_guard<std::mutex> lock(boardMutex);
    const std::string dir = boardDir();
    if (!dir.empty())
        logCall(dir, "exit", "-", 0, 0);
    return 0;
}

HID_API_EXPORT hid_device *HID_API_CALL hid_open(unsigned short vendor_id, unsigned short product_id, const wchar_t *serial_number)
{
    (void)serial_number;
    std::lock_guard<std::mutex> lock(boardMutex);
    const std::string dir = boardDir();
    if (dir.empty())
        return nullptr;
    const State state = readState(dir);
    const std::string name = deviceName(vendor_id, product_id);
    const bool refused = (product_id == BootloaderProduct && failing(state, "open_boot"))
            || (product_id == ApplicationProduct && failing(state, "open_app"));
    if (!attached(state, vendor_id, product_id) || refused) {
        logCall(dir, "open", name, 0, -1);
        return nullptr;
    }
    logCall(dir, "open", name, 0, 0);
    return new hid_device_{vendor_id, product_id};
}

void HID_API_EXPORT HID_API_CALL hid_close(hid_device *dev)
{
    if (!dev)
        return;
    std::lock_guard<std::mutex> lock(boardMutex);
    const std::string dir = boardDir();
    if (!dir.empty())
        logCall(dir, "close", deviceName(dev->vid, dev->pid), 0, 0);
    delete dev;
}

int HID_API_EXPORT HID_API_CALL hid_send_feature_report(hid_device *dev, const unsigned char *data, size_t length)
{
    std::lock_guard<std::mutex> lock(boardMutex);
    const std::string dir = boardDir();
    if (!dev || dir.empty() || !data || length == 0)
        return -1;
    const State state = readState(dir);
    const std::string name = deviceName(dev->vid, dev->pid);
    const bool dataReport = data[0] == 0x03;
    int result = static_cast<int>(length);
    if (!attached(state, dev->vid, dev->pid) || failing(state, dataReport ? "send_data" : "send_command"))
        result = -1;
    logCall(dir, "send", name, length, result, data, length);
    if (result < 0)
        return result;

    if (dev->pid == BootloaderProduct && dataReport) {
        storeChunk(dir, data, length);
        statusReadsSinceData = 0;
    } else if (data[0] == 0x04) {
        const std::string command = commandText(data, length);
        if (dev->pid == ApplicationProduct && command == "upgrade\r\n")
            writeMode(dir, "boot");
        else if (dev->pid == BootloaderProduct && command == "reset\r\n")
            writeMode(dir, "app");
    }
    return result;
}

int HID_API_EXPORT HID_API_CALL hid_get_feature_report(hid_device *dev, unsigned char *data, size_t length)
{
    std::lock_guard<std::mutex> lock(boardMutex);
    const std::string dir = boardDir();
    if (!dev || dir.empty() || !data || length == 0)
        return -1;
    const State state = readState(dir);
    const std::string name = deviceName(dev->vid, dev->pid);
    if (!attached(state, dev->vid, dev->pid) || failing(state, "get_status")) {
        logCall(dir, "get", name, length, -1);
        return -1;
    }

    // The acknowledgement of a data report shows in the ack_after-th status
    // read after it ("never": not at all), and in none after that.
    unsigned char reply[64] = {data[0]};
    if (statusReadsSinceData >= 0) {
        ++statusReadsSinceData;
        const long ackAfter = state.at("ack_after") == "never" ? -1 : number(state, "ack_after");
        if (ackAfter >= 0 && statusReadsSinceData >= ackAfter) {
            reply[8] = 0x64;
            statusReadsSinceData = -1;
        }
    }
    // status_len below 9 plays a reply whose count does not reach byte 8,
    // though the buffer behind it holds the acknowledgement byte.
    const size_t filled = length < sizeof reply ? length : sizeof reply;
    std::memcpy(data, reply, filled);
    size_t replyLength = static_cast<size_t>(number(state, "status_len"));
    if (replyLength > filled)
        replyLength = filled;
    logCall(dir, "get", name, length, static_cast<int>(replyLength));
    return static_cast<int>(replyLength);
}

} // extern "C"
