// Feeds arbitrary bytes to the package installer as a .zvapk file. The
// public key is ZV_FUZZ_PUBLIC_KEY (so that a signed seed gets past the
// signature) or a key made here. The sandbox has no tar, so a package never
// gets past unpacking and its (unsigned) scripts never run.
#include "fuzzsandbox.h"
#include "zvapkbuild.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdint>
#include <fstream>

namespace {

std::string publicKey()
{
    if (const char *given = std::getenv("ZV_FUZZ_PUBLIC_KEY"))
        return given;
    const std::string path = fuzzRoot() + "/public.pem";
    EVP_PKEY *key = EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", size_t(2048));
    FILE *file = std::fopen(path.c_str(), "w");
    if (!key || !file || PEM_write_PUBKEY(file, key) != 1)
        std::abort();
    std::fclose(file);
    EVP_PKEY_free(key);
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::string root = fuzzRoot();
    static const std::string key = publicKey();
    const std::string package = root + "/package.zvapk";
    {
        std::ofstream out(package, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
    }
    ZvApkBuild build;
    build.upgrade(package, key, root + "/upgrade_tmp", root + "/app", root + "/backup_app", root + "/config.ini",
                  [](float, int, const std::string &, bool) {}, [] { return 50; });
    ZvApkBuild::cleanDir(root + "/upgrade_tmp");
    ZvApkBuild::cleanDir(root + "/config.ini");
    return 0;
}
