// UTF-8 check and decoding throughput on a Chinese novel, for each path this
// processor has (byte by byte, SSE2, AVX2):
//   bench_utf8 [benchmark flags] [FILE]
// FILE (else $QUILLMARK_UTF8_BENCH_FILE, else 8 MiB of generated novel-like
// text) is UTF-8, e.g. novels/utf8/novel_01.txt of the benchmark corpus.
// bytes_per_second counts the file's bytes (binary prefixes: 1 GiB/s is
// 1073.7 MB/s).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "encoding/encoding_label.h"
#include "encoding/utf8_codec.h"
#include "encoding/utf8_kernels.h"

namespace {

using namespace quillmark;

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Lines as the novels have them: indented Chinese, full-width punctuation, a
// few ASCII digits, CR LF.
std::string generatedText() {
    const std::string lines[] = {
        "　　宋江道：“兄弟，你且听我说。”众人一齐上山去了，第12日方才回来。\r\n",
        "　　那妇人听了，心中暗喜，便去厨下安排酒食，请武松吃了三杯。\r\n",
        "\r\n",
        "　　第三十八章　及时雨会神行太保\r\n",
    };
    std::string text;
    for (std::size_t k = 0; text.size() < (std::size_t{8} << 20); ++k) {
        text += lines[k * 7 % 4];
    }
    return text;
}

const char* pathName(Utf8Path path) {
    switch (path) {
        case Utf8Path::Scalar:
            return "scalar";
        case Utf8Path::Sse2:
            return "sse2";
        case Utf8Path::Avx2:
            return "avx2";
    }
    return "?";
}

void countBytes(benchmark::State& state, const std::string& text) {
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

void check(benchmark::State& state, Utf8Path path, const std::string& text) {
    useUtf8PathForTesting(path);
    for (auto _ : state) {
        benchmark::DoNotOptimize(isWellFormedUtf8(text));
    }
    countBytes(state, text);
}

// The output buffer is reused, as the decoders of a file reuse theirs.
void decode(benchmark::State& state, Utf8Path path, const std::string& text, bool dropInvalid) {
    useUtf8PathForTesting(path);
    std::u32string out;
    std::size_t dropped = 0;
    for (auto _ : state) {
        out.clear();
        benchmark::DoNotOptimize(decodeUtf8(text, out, dropInvalid, &dropped));
        benchmark::DoNotOptimize(out.data());
    }
    countBytes(state, text);
}

void ascii(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(allAscii(text));
    }
    countBytes(state, text);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const char* fromEnvironment = std::getenv("QUILLMARK_UTF8_BENCH_FILE");
    const std::string file = argc > 1 ? argv[1] : fromEnvironment ? fromEnvironment : "";
    const std::string text = file.empty() ? generatedText() : readFile(file);
    if (!isWellFormedUtf8(text)) {
        std::cerr << "not well-formed UTF-8: " << file << "\n";
        return 2;
    }
    std::cerr << (file.empty() ? "generated text" : file) << ", " << text.size() << " bytes\n";
    for (const Utf8Path path : availableUtf8Paths()) {
        const std::string name = pathName(path);
        benchmark::RegisterBenchmark(("check/" + name).c_str(),
                                     [=](benchmark::State& s) { check(s, path, text); });
        benchmark::RegisterBenchmark(("decode/" + name).c_str(),
                                     [=](benchmark::State& s) { decode(s, path, text, false); });
        benchmark::RegisterBenchmark(("decode_dropping/" + name).c_str(),
                                     [=](benchmark::State& s) { decode(s, path, text, true); });
    }
    // allAscii on the ASCII-only text it is for (the label choice's window).
    const std::string asciiText(200000, 'a');
    benchmark::RegisterBenchmark("all_ascii/200000",
                                 [=](benchmark::State& s) { ascii(s, asciiText); });
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
