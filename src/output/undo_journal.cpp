/*
 * Writes and reads an undo journal: a text file that starts with a fixed header and then holds one
 * tab-separated record per line. The header's files, kept and undone values sit at fixed offsets
 * and widths, so JournalFile can overwrite them with pwrite while append adds records at the end.
 * The line builders make the records that append writes. readJournal parses the header, then
 * replays the p, c, k and s records in file order into a Journal, checking that their numbers run
 * in sequence; malformed input throws Error.
 */
#include "output/undo_journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <utility>

#include "common/errors.h"
#include "common/fs_path.h"
#include "common/system_error_text.h"

namespace quillmark {
namespace {

namespace fs = std::filesystem;

// The fields written in place come first, at fixed places and widths.
constexpr std::string_view kMagic = "quillmark-undo\t1\n";
constexpr std::string_view kFilesKey = "files\t";
constexpr std::string_view kKeptKey = "kept\t";
constexpr std::string_view kUndoneKey = "undone\t";
constexpr std::size_t kFilesWidth = 10;
constexpr std::size_t kKeptWidth = 20;
// kMagic is 17 bytes and kFilesKey 6, so the files digits start at byte 23, the kept digits at 23
// + 10 + 1 + 5 = 39, and the undone mark at 39 + 20 + 1 + 7 = 67.
constexpr auto kFilesAt = static_cast<std::int64_t>(kMagic.size() + kFilesKey.size());
constexpr auto kKeptAt = kFilesAt + static_cast<std::int64_t>(kFilesWidth + 1 + kKeptKey.size());
constexpr auto kUndoneAt = kKeptAt + static_cast<std::int64_t>(kKeptWidth + 1 + kUndoneKey.size());

// Zero-padding to a fixed width keeps every later offset still when a value is rewritten in place:
// padded(42, 10) gives "0000000042".
std::string padded(std::uint64_t value, std::size_t width) {
    std::string digits = std::to_string(value);
    if (digits.size() < width) {
        digits.insert(0, width - digits.size(), '0');
    }
    return digits;
}

// The switch has no default, so a value outside the four listed kinds falls through to 'W'.
char kindLetter(ChangeKind kind) {
    switch (kind) {
        case ChangeKind::Rewrite:
            return 'W';
        case ChangeKind::NewFile:
            return 'N';
        case ChangeKind::Rename:
            return 'R';
        case ChangeKind::Deletion:
            return 'D';
    }
    return 'W';
}

// Any other field, an empty one included, throws, so a damaged record is never read as some kind.
ChangeKind kindOf(std::string_view letter) {
    if (letter == "N") {
        return ChangeKind::NewFile;
    }
    if (letter == "R") {
        return ChangeKind::Rename;
    }
    if (letter == "D") {
        return ChangeKind::Deletion;
    }
    if (letter == "W") {
        return ChangeKind::Rewrite;
    }
    throw Error("撤销记录有误");
}

// An absent file is written as "-". Otherwise the stamp is four colon-separated numbers,
// inode:size:seconds:nanoseconds, for example "12:300:5:7".
std::string stampText(const FileStamp& stamp) {
    if (!stamp.exists) {
        return "-";
    }
    return std::to_string(stamp.inode) + ':' + std::to_string(stamp.size) + ':' +
           std::to_string(stamp.modifiedSeconds) + ':' + std::to_string(stamp.modifiedNanoseconds);
}

// The whole text must be the number. "12x", an empty field, a value out of range, or a minus sign
// for an unsigned type all throw.
template <typename Number>
Number numberOf(std::string_view text) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        throw Error("撤销记录有误");
    }
    return value;
}

// Reverses stampText. "-" gives a stamp whose exists is false, and anything other than exactly
// four parts throws, so "1:2:3" fails.
FileStamp stampOf(std::string_view text) {
    if (text == "-") {
        return {};
    }
    FileStamp stamp{.exists = true};
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t colon = text.find(':', start);
        parts.push_back(text.substr(start, colon - start));
        if (colon == std::string_view::npos) {
            break;
        }
        start = colon + 1;
    }
    if (parts.size() != 4) {
        throw Error("撤销记录有误");
    }
    stamp.inode = numberOf<ino_t>(parts[0]);
    stamp.size = numberOf<std::int64_t>(parts[1]);
    stamp.modifiedSeconds = numberOf<std::int64_t>(parts[2]);
    stamp.modifiedNanoseconds = numberOf<std::int64_t>(parts[3]);
    return stamp;
}

// Every tab splits and empty fields are kept, so "a\t\tb" gives three fields and an empty line
// gives one empty field; a record therefore always has a first field.
std::vector<std::string_view> fieldsOf(std::string_view line) {
    std::vector<std::string_view> fields;
    for (std::size_t start = 0;;) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab - start));
        if (tab == std::string_view::npos) {
            return fields;
        }
        start = tab + 1;
    }
}

// The complete lines of text: a line a crash cut short is no record.
std::vector<std::string_view> linesOf(std::string_view text) {
    // The views point into text, so text must outlive them.
    std::vector<std::string_view> lines;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            return lines;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

// Reads up to most bytes in one call and, when the file fills them, appends the rest. The whole
// file comes back either way; most only sizes the first read.
std::string readAll(const fs::path& file, std::size_t most) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw Error("无法读取撤销记录“" + pathToUtf8(file) + "”");
    }
    std::string text(most, '\0');
    in.read(text.data(), static_cast<std::streamsize>(most));
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() == most) {
        text.append(std::istreambuf_iterator<char>(in), {});
    }
    return text;
}

JournalHeader headerOf(const std::vector<std::string_view>& lines, std::size_t& next) {
    if (lines.empty() || std::string(lines[0]) + '\n' != kMagic) {
        throw Error("不是撤销记录");
    }
    JournalHeader header;
    bool complete = false;
    // Header lines are key, tab, value. Unknown keys are skipped, and the loop stops after the
    // operation line, leaving next at the first record line.
    for (next = 1; next < lines.size() && !complete; ++next) {
        const std::vector<std::string_view> fields = fieldsOf(lines[next]);
        if (fields.size() != 2) {
            throw Error("撤销记录有误");
        }
        const std::string_view key = fields[0];
        const std::string_view value = fields[1];
        if (key == "files") {
            header.files = numberOf<std::size_t>(value);
        } else if (key == "kept") {
            header.keptBytes = numberOf<std::uint64_t>(value);
        } else if (key == "undone") {
            // Only "1" reads as undone.
            header.undone = value == "1";
        } else if (key == "id") {
            header.id = unescapeJournalField(value);
        } else if (key == "time") {
            header.time = numberOf<std::int64_t>(value);
        } else if (key == "operation") {
            header.operation = unescapeJournalField(value);
            complete = true;  // the header's last line
        }
    }
    // A header cut off before its operation line throws instead of giving partial fields.
    if (!complete) {
        throw Error("撤销记录有误");
    }
    return header;
}

// The place must already be listed by an earlier p record. This is why writers put a folder's p
// line before any record that names it.
std::size_t placeIndex(std::string_view text, const Journal& journal) {
    const auto place = numberOf<std::size_t>(text);
    if (place >= journal.places.size()) {
        throw Error("撤销记录有误");
    }
    return place;
}

// p lists a folder, c adds an entry, k amends an entry's kept content, and s marks an entry
// skipped. Each kind needs its exact field count, p and c numbers must equal the count already
// read (0, 1, 2, ...), and any other line throws.
void readRecord(const std::vector<std::string_view>& f, Journal& journal) {
    if (f[0] == "p" && f.size() == 3) {
        if (numberOf<std::size_t>(f[1]) != journal.places.size()) {
            throw Error("撤销记录有误");
        }
        journal.places.push_back(pathFromUtf8(unescapeJournalField(f[2])));
    } else if (f[0] == "c" && f.size() == 9) {
        JournalEntry entry;
        entry.seq = numberOf<std::size_t>(f[1]);
        if (entry.seq != journal.entries.size()) {
            throw Error("撤销记录有误");
        }
        entry.kind = kindOf(f[2]);
        entry.path = unescapeJournalField(f[3]);
        entry.other = unescapeJournalField(f[4]);
        entry.left = stampOf(f[5]);
        if (f[6] != "-") {
            entry.kept = journal.places[placeIndex(f[6], journal)] /
                         pathFromUtf8(unescapeJournalField(f[7]));
        }
        entry.keptStamp = stampOf(f[8]);
        journal.entries.push_back(std::move(entry));
    } else if (f[0] == "k" && f.size() == 6) {
        const auto seq = numberOf<std::size_t>(f[1]);
        if (seq >= journal.entries.size()) {
            throw Error("撤销记录有误");
        }
        JournalEntry& entry = journal.entries[seq];
        // A k record replaces the kept location entirely, so a k with "-" leaves the entry with
        // nothing kept even when its c record named a file.
        entry.kept.clear();
        if (f[2] != "-") {
            entry.kept = journal.places[placeIndex(f[2], journal)] /
                         pathFromUtf8(unescapeJournalField(f[3]));
        }
        entry.keptStamp = stampOf(f[4]);
        entry.lost = unescapeJournalField(f[5]);
    } else if (f[0] == "s" && f.size() == 2) {
        const auto seq = numberOf<std::size_t>(f[1]);
        // An s record for a seq that was never recorded is ignored rather than thrown on.
        if (seq < journal.entries.size()) {
            journal.entries[seq].skipped = true;
        }
    } else {
        throw Error("撤销记录有误");
    }
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

}  // namespace

// A rename ends at its new name, and a rewrite ends at other when the file on disk had a different
// name. Every other case ends at path.
std::string JournalEntry::resultPath() const {
    if (kind == ChangeKind::Rename) {
        return other;
    }
    return kind == ChangeKind::Rewrite && !other.empty() ? other : path;
}

// Control bytes (tab and newline among them), 0x7F and '%' itself become %XX in upper-case hex, so
// a tab becomes "%09" and '%' becomes "%25". Bytes from 0x80 up pass through unchanged.
std::string escapeJournalField(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || c == '%') {
            text += '%';
            text += kHex[byte >> 4];
            text += kHex[byte & 0xF];
        } else {
            text += c;
        }
    }
    return text;
}

std::string unescapeJournalField(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A '%' that is not followed by two hex digits is copied as is. escapeJournalField never
        // writes one, because it escapes every '%'.
        if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
            hexValue(text[i + 2]) >= 0) {
            bytes += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            bytes += text[i];
        }
    }
    return bytes;
}

std::string placeLine(std::size_t place, const fs::path& folder) {
    return "p\t" + std::to_string(place) + '\t' + escapeJournalField(pathToUtf8(folder)) + '\n';
}

// Builds the nine-field c record. A negative place writes "-" and an empty name field, for example
// "c\t3\tW\ta.txt\t\t-\t-\t\t-\n". Only the file name of entry.kept is written; a reader rebuilds
// its folder from the place number.
std::string changeLine(const JournalEntry& entry, long place) {
    std::string line = "c\t" + std::to_string(entry.seq) + '\t' + kindLetter(entry.kind) + '\t' +
                       escapeJournalField(entry.path) + '\t' + escapeJournalField(entry.other) +
                       '\t' + stampText(entry.left) + '\t';
    if (place < 0) {
        line += "-\t\t";
    } else {
        line += std::to_string(place) + '\t' +
                escapeJournalField(pathToUtf8(entry.kept.filename())) + '\t';
    }
    return line + stampText(entry.keptStamp) + '\n';
}

// Six fields: seq, place or "-", name, stamp, and the reason the content was lost (empty when it
// was kept).
std::string keptLine(std::size_t seq, long place, const std::string& name, const FileStamp& stamp,
                     std::string_view lost) {
    return "k\t" + std::to_string(seq) + '\t' + (place < 0 ? "-" : std::to_string(place)) + '\t' +
           escapeJournalField(name) + '\t' + stampText(stamp) + '\t' + escapeJournalField(lost) +
           '\n';
}

std::string skippedLine(std::size_t seq) {
    return "s\t" + std::to_string(seq) + '\n';
}

JournalHeader readJournalHeader(const fs::path& file) {
    const std::string text = readAll(file, 4096);
    std::size_t next = 0;
    return headerOf(linesOf(text), next);
}

Journal readJournal(const fs::path& file) {
    const std::string text = readAll(file, std::size_t{1} << 20);
    const std::vector<std::string_view> lines = linesOf(text);
    Journal journal;
    std::size_t next = 0;
    journal.header = headerOf(lines, next);
    for (; next < lines.size(); ++next) {
        readRecord(fieldsOf(lines[next]), journal);
    }
    return journal;
}

JournalFile JournalFile::create(const fs::path& file, const JournalHeader& header) {
    // O_EXCL refuses a file that already exists, and mode 0600 limits the journal to its owner.
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        throw Error(systemErrorText(errno));
    }
    // The descriptor is owned before the header is written, so if append throws, the destructor
    // still closes it.
    JournalFile journal(fd);
    std::string text(kMagic);
    text += std::string(kFilesKey) + padded(header.files, kFilesWidth) + '\n';
    text += std::string(kKeptKey) + padded(header.keptBytes, kKeptWidth) + '\n';
    text += std::string(kUndoneKey) + (header.undone ? '1' : '0') + '\n';
    text += "id\t" + escapeJournalField(header.id) + '\n';
    text += "time\t" + std::to_string(header.time) + '\n';
    text += "operation\t" + escapeJournalField(header.operation) + '\n';
    journal.append(text);
    return journal;
}

JournalFile JournalFile::open(const fs::path& file) {
    // O_NOFOLLOW makes the open fail when the final name is a symbolic link.
    const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        throw Error(systemErrorText(errno));
    }
    return JournalFile(fd);
}

JournalFile::JournalFile(JournalFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

JournalFile& JournalFile::operator=(JournalFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

JournalFile::~JournalFile() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

void JournalFile::append(std::string_view lines) {
    // Seeking to the end on every call puts records after everything already in the file.
    if (::lseek(fd_, 0, SEEK_END) < 0) {
        throw Error(systemErrorText(errno));
    }
    while (!lines.empty()) {
        // write may take only part of the text, so the loop writes the rest and retries after
        // EINTR.
        const ssize_t n = ::write(fd_, lines.data(), lines.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw Error(systemErrorText(errno));
        }
        lines.remove_prefix(static_cast<std::size_t>(n));
    }
}

void JournalFile::writeAt(std::string_view text, std::int64_t offset) {
    if (::pwrite(fd_, text.data(), text.size(), offset) != static_cast<ssize_t>(text.size())) {
        throw Error(systemErrorText(errno));
    }
}

// Only the digits are overwritten: files 7 writes "0000000007" at byte 23 and the kept digits at
// byte 39, leaving every other byte untouched.
void JournalFile::setCounts(std::size_t files, std::uint64_t keptBytes) {
    writeAt(padded(files, kFilesWidth), kFilesAt);
    writeAt(padded(keptBytes, kKeptWidth), kKeptAt);
}

void JournalFile::setUndone(bool undone) {
    writeAt(undone ? "1" : "0", kUndoneAt);
}

// A failure is returned as the errno value instead of thrown, so a caller may ignore it.
int JournalFile::sync() {
    return ::fdatasync(fd_) == 0 ? 0 : errno;
}

}  // namespace quillmark
