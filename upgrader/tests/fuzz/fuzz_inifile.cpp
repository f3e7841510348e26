// Feeds arbitrary bytes to IniFile::load, writes the result back, reads it
// again, and runs the version check on the same file.
#include "fuzzsandbox.h"
#include "zvapkbuild.h"

#include <cstdint>
#include <fstream>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::string root = fuzzRoot();
    const std::string input = root + "/in.ini";
    const std::string output = root + "/out.ini";
    {
        std::ofstream out(input, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
    }
    IniFile ini;
    ini.load(input);
    ini.getValue("Version", "major", "0");
    ini.save(output);
    IniFile again;
    again.load(output);

    ZvApkBuild build;
    std::string installed;
    build.versionCheck(ZvApkVersion{1, 2, 3}, input, installed);
    return 0;
}
