// Loading a text against the plainest possible load: open, fstat, allocate,
// one read() and close, on the same cached 256 MiB file. Compare bytes/s.

#include "inputs/sources.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The file is 256 MiB (256 << 20 bytes); both benchmarks compute bytes/s from this constant, not
// from what each iteration actually read.
constexpr std::size_t FILE_SIZE = std::size_t{256} << 20;

const std::string& textFile() {
    // The file is written only once, by this static's initializer on the first call, so every
    // iteration of both benchmarks reads the same file.
    static const std::string path = [] {
        std::string file =
            (std::filesystem::temp_directory_path() / "seekmark-load-bench.txt").string();
        const std::string chunk(std::size_t{1} << 20, 'x');
        std::FILE* out = std::fopen(file.c_str(), "w");
        // The 1 MiB chunk of 'x' divides FILE_SIZE evenly, so 256 writes fill exactly FILE_SIZE
        // bytes.
        for (std::size_t written = 0; written < FILE_SIZE; written += chunk.size()) {
            std::fwrite(chunk.data(), 1, chunk.size(), out);
        }
        std::fclose(out);
        return file;
    }();
    return path;
}

void BM_LoadText(benchmark::State& state) {
    for (auto _ : state) {
        auto source = inputs::openTextSource(inputs::SearchMode::Natural, textFile().c_str());
        auto text = inputs::loadText(std::move(*source));
        // Using the loaded data keeps the compiler from dropping the load as unused work.
        benchmark::DoNotOptimize(text->view().data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(FILE_SIZE));
}

void BM_OneRead(benchmark::State& state) {
    for (auto _ : state) {
        const int descriptor = ::open(textFile().c_str(), O_RDONLY);
        struct stat status {};
        ::fstat(descriptor, &status);
        const auto size = static_cast<std::size_t>(status.st_size);
        // The buffer is sized from fstat's st_size, so one read() can fill the whole file.
        auto* buffer = static_cast<char*>(std::malloc(size));
        benchmark::DoNotOptimize(::read(descriptor, buffer, size));
        ::close(descriptor);
        benchmark::DoNotOptimize(buffer);
        std::free(buffer);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(FILE_SIZE));
}

BENCHMARK(BM_LoadText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneRead)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Calling textFile() here creates the file first if no benchmark ran, and then removes it.
    std::filesystem::remove(textFile());
    return 0;
}
