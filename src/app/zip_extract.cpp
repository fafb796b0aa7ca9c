/*
 * Extracts a zip archive into a folder through libzip. Archive owns the open archive and turns
 * member names into UTF-8, MemberFile streams one member's bytes, and writeMember puts them into a
 * file. extractZip walks the members in archive order and maps each name through
 * sanitizeMemberPath to a path under the folder. It creates directories for names ending in a
 * separator, writes the other members, and collects per-member failures instead of stopping. Both
 * wrapper classes release their libzip handle in the destructor and cannot be copied, so each
 * handle is released once, even when an error is thrown.
 */
#include "app/zip_extract.h"

#include <zip.h>

#include <filesystem>
#include <fstream>
#include <system_error>

#include "common/fs_path.h"
#include "common/system_error_text.h"
#include "encoding/text_codec.h"
#include "text/utf.h"

namespace quillmark {
namespace {

// True for an empty view; any byte of 0x80 or above belongs to a multi-byte sequence and rules the
// name out.
bool isAscii(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

bool isSeparator(char c) {
    return c == '/' || c == '\\';
}

// Only a letter followed by a colon counts, so "C:x" loses "C:" while "1:x" stays one part, "1:x".
bool startsWithDrive(std::string_view name) {
    const auto isLetter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    return name.size() >= 2 && isLetter(name[0]) && name[1] == ':';
}

class Archive {
  public:
    explicit Archive(const std::string& path) {
        int code = 0;
        // On failure libzip leaves only a numeric code, turned into text through a zip_error_t
        // that must be finalised afterwards.
        handle_ = zip_open(path.c_str(), ZIP_RDONLY, &code);
        if (handle_ == nullptr) {
            zip_error_t error;
            zip_error_init_with_code(&error, code);
            const std::string reason = zip_error_strerror(&error);
            zip_error_fini(&error);
            throw ZipError("无法读取压缩文件“" + path + "”：" + reason);
        }
    }
    ~Archive() { zip_discard(handle_); }
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    zip_int64_t count() const { return zip_get_num_entries(handle_, 0); }
    zip_t* get() const { return handle_; }

    // libzip converts a name it does not know as UTF-8 from CP437 when asked
    // strictly, so an unchanged name is one flagged as UTF-8 (or plain ASCII).
    std::string name(zip_uint64_t index) const {
        // Two readings of the same entry; equal text means libzip made no CP437 conversion.
        const char* raw = zip_get_name(handle_, index, ZIP_FL_ENC_RAW);
        const char* strict = zip_get_name(handle_, index, ZIP_FL_ENC_STRICT);
        if (raw == nullptr || strict == nullptr) {
            return {};
        }
        return memberNameToUtf8(raw, std::string_view(raw) == strict);
    }

  private:
    zip_t* handle_ = nullptr;
};

class MemberFile {
  public:
    MemberFile(zip_t* archive, zip_uint64_t index) : handle_(zip_fopen_index(archive, index, 0)) {
        if (handle_ == nullptr) {
            throw ZipError(zip_error_strerror(zip_get_error(archive)));
        }
    }
    ~MemberFile() { zip_fclose(handle_); }
    MemberFile(const MemberFile&) = delete;
    MemberFile& operator=(const MemberFile&) = delete;

    void copyTo(std::ostream& out) {
        char buffer[65536];
        zip_int64_t n = 0;
        // zip_fread gives 0 at the end of the entry and a negative count on a read error, which
        // the check after the loop turns into a ZipError.
        while ((n = zip_fread(handle_, buffer, sizeof buffer)) > 0) {
            out.write(buffer, n);
        }
        if (n < 0) {
            throw ZipError(zip_error_strerror(zip_file_get_error(handle_)));
        }
    }

  private:
    zip_file_t* handle_;
};

void writeMember(zip_t* archive, zip_uint64_t index, const std::filesystem::path& target) {
    // For a member such as "a/b/c.txt" this makes root/a/b first, so deep members need no
    // directory entries of their own.
    std::filesystem::create_directories(target.parent_path());
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    if (!out) {
        throw ZipError("无法写入");
    }
    try {
        MemberFile(archive, index).copyTo(out);
        // Closing flushes the stream, and a failed flush only shows in the stream state
        // afterwards, so the check must follow close.
        out.close();
        if (!out) {
            throw ZipError("无法写入");
        }
    } catch (...) {
        std::error_code ignored;
        std::filesystem::remove(target, ignored);  // no half-written member stays behind
        throw;
    }
}

}  // namespace

std::string sanitizeMemberPath(std::string_view name) {
    if (startsWithDrive(name)) {
        name.remove_prefix(2);
    }
    std::string out;
    std::size_t start = 0;
    // "<=" lets the part after the last separator be read too; when it is empty it is dropped.
    // Example: "C:\a/../b/" loses "C:", yields the parts "", "a", "..", "b" and "", and returns
    // "a/b".
    while (start <= name.size()) {
        std::size_t stop = start;
        while (stop < name.size() && !isSeparator(name[stop])) {
            ++stop;
        }
        const std::string_view part = name.substr(start, stop - start);
        if (!part.empty() && part != "." && part != "..") {
            if (!out.empty()) {
                out += '/';
            }
            out += part;
        }
        start = stop + 1;
    }
    return out;
}

std::string memberNameToUtf8(std::string_view raw, bool flaggedUtf8) {
    // ASCII reads the same in CP936 and UTF-8, so such names skip decoding; when decoding fails
    // the name becomes empty and extractZip skips it.
    if (flaggedUtf8 || isAscii(raw)) {
        return std::string(raw);
    }
    // Unflagged names come from Chinese Windows archivers: code page 936.
    const auto name = decodeBytes(raw, codecFor(std::string("CP936")), DecodeMode::DropInvalid);
    return name ? u32ToUtf8(*name) : std::string();
}

ZipExtractResult extractZip(const std::string& archivePath, const std::string& folder) {
    const Archive archive(archivePath);
    const std::filesystem::path root = pathFromUtf8(folder);
    std::error_code error;
    std::filesystem::create_directories(root, error);
    if (error) {
        throw ZipError("无法创建文件夹“" + folder + "”：" + systemErrorText(error));
    }
    ZipExtractResult result;
    const zip_int64_t count = archive.count();
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        const std::string name = archive.name(index);
        const std::string relative = sanitizeMemberPath(name);
        // Names such as "..", "/" or "." leave nothing and are skipped without a failure entry.
        if (relative.empty()) {
            continue;
        }
        const std::filesystem::path target = root / pathFromUtf8(relative);
        try {
            // name is not empty here, since relative is not. A trailing "/" or "\" marks a
            // directory entry, which is created but not listed in written.
            if (isSeparator(name.back())) {
                std::filesystem::create_directories(target);
                continue;
            }
            writeMember(archive.get(), index, target);
            result.written.push_back(relative);
        } catch (const std::filesystem::filesystem_error& e) {
            result.failures.push_back("“" + name + "”：" + systemErrorText(e.code()));
        } catch (const std::exception& e) {
            result.failures.push_back("“" + name + "”：" + e.what());
        }
    }
    return result;
}

}  // namespace quillmark
