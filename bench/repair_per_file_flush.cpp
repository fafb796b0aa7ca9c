// The encoding repair with one flush per file, as every rewrite was done
// before batched writes: the figure the batch writer is measured against.
// Usage: repair_per_file_flush FILE...
#include <cstdio>
#include <exception>

#include "encoding/text_file.h"
#include "output/atomic_write.h"

int main(int argc, char** argv) {
    int failed = 0;
    for (int i = 1; i < argc; ++i) {
        try {
            const quillmark::DecodedFile file = quillmark::readTextFile(argv[i], "GBK");
            if (file.usedFallback) {
                (void)quillmark::writeFileAtomically(
                    argv[i], quillmark::encodeText(file.text, std::string("GBK")));
            }
        } catch (const std::exception& error) {
            std::fprintf(stderr, "%s\n", error.what());
            failed = 1;
        }
    }
    return failed;
}
