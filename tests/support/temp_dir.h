/*
 * Gives each test its own folder under the system temporary directory and removes it, with its
 * contents, when the object is destroyed. Files are written and read as raw bytes, with no
 * line-end conversion.
 */
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace quillmark::testkit {

// A fresh folder for one test, removed with everything in it afterwards.
class TempDir {
  public:
    TempDir() {
        std::random_device device;
        const auto base = std::filesystem::temp_directory_path();
        // create_directory returns false when the name is already taken, so another random name is
        // drawn until one is new.
        do {
            path_ = base / ("quillmark-test-" + std::to_string(device()));
        } while (!std::filesystem::create_directory(path_));
    }
    ~TempDir() {
        // Failures are reported through the error code, so the destructor never throws.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    // Copying is refused, since two copies would each remove the same folder.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string file(std::string_view name) const { return (path_ / name).string(); }

    // Writes the bytes to a file of that name; returns its path.
    std::string write(std::string_view name, std::string_view bytes) const {
        const std::string target = file(name);
        // An existing file of that name is truncated before the bytes are written.
        std::ofstream out(target, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return target;
    }

    // The names in the folder, sorted.
    std::vector<std::string> names() const {
        std::vector<std::string> result;
        for (const auto& entry : std::filesystem::directory_iterator(path_)) {
            result.push_back(entry.path().filename().string());
        }
        // Directory order is unspecified, so the names are sorted before tests compare them.
        std::sort(result.begin(), result.end());
        return result;
    }

  private:
    std::filesystem::path path_;
};

inline std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace quillmark::testkit
