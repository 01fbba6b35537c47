// Runs a fuzz target without libFuzzer: on every file of the folders (or the files) given, in
// name order. The ordinary build and the sanitizer build register it as a test, so the seeds
// and every input that once crashed or hung a target keep being checked by `make test`.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace fs = std::filesystem;

namespace
{

// The longest one input may take; a slower one fails the test like a crash (libFuzzer's
// -timeout in the fuzz runs). FUZZ_REPLAY_SECONDS changes it.
double timeLimitSeconds()
{
    if (const char *value = std::getenv("FUZZ_REPLAY_SECONDS"))
        return std::atof(value);
    return 10;
}

// Folders give their files, not their subfolders; dot files (.gitkeep) are no inputs. A folder
// that does not exist gives nothing: a target's regression folder appears with its first finding.
void collect(const fs::path &path, std::vector<fs::path> &inputs)
{
    std::error_code error;
    if (fs::is_directory(path, error)) {
        std::vector<fs::path> files;
        for (const fs::directory_entry &entry : fs::directory_iterator(path, error)) {
            if (entry.is_regular_file() && entry.path().filename().string().front() != '.')
                files.push_back(entry.path());
        }
        std::sort(files.begin(), files.end());
        inputs.insert(inputs.end(), files.begin(), files.end());
    } else if (fs::is_regular_file(path, error)) {
        inputs.push_back(path);
    }
}

} // namespace

int main(int argc, char *argv[])
{
    std::vector<fs::path> inputs;
    for (int i = 1; i < argc; ++i)
        collect(argv[i], inputs);
    if (inputs.empty()) {
        std::fprintf(stderr, "no inputs in the folders given\n");
        return 1;
    }

    const double limit = timeLimitSeconds();
    int slow = 0;
    for (const fs::path &input : inputs) {
        std::ifstream file(input, std::ios::binary);
        const std::string bytes { std::istreambuf_iterator<char>(file),
            std::istreambuf_iterator<char>() };
        if (!file.good() && !file.eof()) {
            std::fprintf(stderr, "cannot read %s\n", input.c_str());
            return 1;
        }
        // Named first: when the input crashes, the name is the last line of the output.
        std::printf("%s\n", input.c_str());
        std::fflush(stdout);
        const auto start = std::chrono::steady_clock::now();
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        if (took.count() > limit) {
            std::fprintf(
                stderr, "%s took %.1f s, more than %.1f s\n", input.c_str(), took.count(), limit);
            ++slow;
        }
    }
    std::printf("%zu inputs replayed, %d too slow\n", inputs.size(), slow);
    return slow == 0 ? 0 : 1;
}
