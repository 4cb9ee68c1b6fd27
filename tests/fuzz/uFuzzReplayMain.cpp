// Feeds every file of the given folders (or the given files) to the fuzz entry point once,
// so the seed corpus runs as an ordinary test without libFuzzer.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size);

namespace {

int RunFile(const std::filesystem::path &APath)
{
    std::ifstream In(APath, std::ios::binary);
    if (!In) {
        std::fprintf(stderr, "cannot read %s\n", APath.c_str());
        return 1;
    }
    std::vector<uint8_t> Bytes((std::istreambuf_iterator<char>(In)),
                               std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(Bytes.data(), Bytes.size());
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    int Failures = 0;
    size_t Count = 0;
    for (int I = 1; I < argc; ++I) {
        const std::filesystem::path Arg(argv[I]);
        if (std::filesystem::is_directory(Arg)) {
            for (const auto &Entry : std::filesystem::recursive_directory_iterator(Arg)) {
                if (Entry.is_regular_file()) {
                    Failures += RunFile(Entry.path());
                    ++Count;
                }
            }
        } else {
            Failures += RunFile(Arg);
            ++Count;
        }
    }
    if (Count == 0) {
        std::fprintf(stderr, "no seed files given\n");
        return 1;
    }
    std::printf("%zu inputs replayed\n", Count);
    return Failures == 0 ? 0 : 1;
}
