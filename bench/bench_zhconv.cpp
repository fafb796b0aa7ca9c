// Conversion cost per character, in process, for the texts named on the
// command line: bench_zhconv [benchmark flags] TABLE FILE...
// (TABLE is zh-hant or zh-hans; each FILE is UTF-8.) bench_convert.sh runs it
// on ordinary prose and on densely overlapping phrases.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "text/utf.h"
#include "zhconv/phrase_converter.h"
#include "zhconv/zhconv.h"

namespace {

using namespace quillmark;

std::u32string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return utf8ToU32(bytes.str());
}

// Streams the text through a converter in pieces, reusing the output buffer
// as quillmark-cli does, and the converter's own buffers from one run to the
// next: what is measured is the engine, not the allocator.
void convertText(benchmark::State& state, const std::string& table, const std::u32string& text) {
    constexpr std::size_t kPiece = 1 << 16;
    std::u32string out;
    Converter converter(table);
    for (auto _ : state) {
        converter.start();
        std::size_t written = 0;
        for (std::size_t at = 0; at < text.size(); at += kPiece) {
            converter.feedText(std::u32string_view(text).substr(at, kPiece));
            converter.takeResult(out);
            written += out.size();
        }
        converter.end();
        converter.takeResult(out);
        benchmark::DoNotOptimize(written += out.size());
    }
    const auto chars = static_cast<double>(text.size());
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
    state.counters["ns_per_char"] = benchmark::Counter(
        chars * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (argc < 3) {
        std::cerr << "usage: bench_zhconv [benchmark flags] TABLE FILE...\n";
        return 2;
    }
    registerShippedTables();
    const std::string table = argv[1];
    for (int i = 2; i < argc; ++i) {
        const std::string path = argv[i];
        const std::u32string text = readText(path);
        benchmark::RegisterBenchmark(path.c_str(), [table, text](benchmark::State& state) {
            convertText(state, table, text);
        })->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
