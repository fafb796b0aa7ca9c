/*
 * Turns listed text files into EPUB books, either one book per file or all files merged into one.
 * A run first checks the settings. Each file is then read by readSource: it is decoded with a GBK
 * fallback, its headings are found, its script is converted if asked, and it is outlined and
 * scanned for a title and author. The merged path reads every file first and refuses if any fails,
 * while the one-each path hands each file to rewriteFiles. Both paths refuse bad book paths
 * through checkBookPaths before writing, stage the EPUB bytes in an OutputBatch, and report
 * through finish. previewEpubs does the same reading and planning without writing.
 */
#include "epub/epub_run.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <new>
#include <sstream>
#include <system_error>

#include "common/fs_path.h"
#include "encoding/text_file.h"
#include "epub/epub_writer.h"
#include "epub/xml_text.h"
#include "filelist/entry_path.h"
#include "output/batch_rewrite.h"
#include "output/file_stamp.h"
#include "output/staged_file.h"
#include "text/utf.h"
#include "zhconv/zhconv.h"

namespace quillmark {
namespace fs = std::filesystem;

namespace {

// Longer lists in a message are cut, saying how many there were.
constexpr std::size_t kBooksListedAtMost = 20;
// The longest name, in bytes, a file system holds.
constexpr std::size_t kMaxBookNameBytes = 255;

Notice epubRefusal(std::string text) {
    return {NoticeKind::Error, std::string(kEpubTitle), std::move(text)};
}

// Each line is preceded by a newline. Past 20 lines only the first 20 are shown, followed by the
// full count: 25 lines give 20 lines and "共25个".
std::string bookList(const std::vector<std::string>& lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size() && i < kBooksListedAtMost; ++i) {
        text += "\n" + lines[i];
    }
    if (lines.size() > kBooksListedAtMost) {
        text += formatMessage("\n……（共{}个）", {std::to_string(lines.size())});
    }
    return text;
}

// The appended "-" closes the last part so that it is checked inside the loop. The first part must
// be 2–3 letters; later parts must be 1–8 letters or digits. "zh-Hant-TW" passes. "zh-" and ""
// fail on an empty part, and a 9-character subtag also fails.
bool isLanguageTag(std::string_view tag) {
    // language, then subtags of letters and digits: zh, zh-CN, zh-Hant-TW
    std::size_t part = 0;
    std::size_t length = 0;
    for (const char c : std::string(tag) + "-") {
        if (c == '-') {
            const bool fits = part == 0 ? length >= 2 && length <= 3 : length >= 1 && length <= 8;
            if (!fits) {
                return false;
            }
            ++part;
            length = 0;
            continue;
        }
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!letter && !(part > 0 && c >= '0' && c <= '9')) {
            return false;
        }
        ++length;
    }
    return true;
}

std::u32string u32(const std::string& utf8) {
    return utf8ToU32(utf8);
}

// The file's name without its extension, as readable text.
std::u32string stemOf(const std::string& entry) {
    return splitStem(readableEntry(splitEntry(entry).name)).base;
}

// The name a book is saved under: the characters a file system (or the
// user's other systems) refuses become "_", cut to fit.
std::string bookFileName(std::u32string_view title) {
    // Control characters, the nine listed characters and anything isXmlCharacter rejects become
    // "_". The name then falls back to 电子书 when it is empty, "." or "..".
    std::u32string name;
    for (const char32_t c : title) {
        const bool refused =
            c < 0x20 || std::u32string_view(U"/\\:*?\"<>|").find(c) != std::u32string_view::npos;
        name += refused || !isXmlCharacter(c) ? U'_' : c;
    }
    if (name.empty() || name == U"." || name == U"..") {
        name = U"电子书";
    }
    std::string bytes = u32ToUtf8(name);
    // Whole code points are dropped from the end, so the UTF-8 stays valid, until the name plus
    // the 5 bytes of ".epub" fits in 255. For example, 100 three-byte characters (300 bytes) are
    // cut to 83 characters, giving 249 + 5 = 254 bytes.
    while (bytes.size() + 5 > kMaxBookNameBytes) {
        name.pop_back();
        bytes = u32ToUtf8(name);
    }
    return bytes + ".epub";
}

// A listed file's book: its name with .epub for its extension.
std::string bookNameOf(const std::string& entry) {
    const std::string name = splitEntry(entry).name;
    const std::size_t dot = name.rfind('.');
    // Only the last extension is replaced: "a.b.txt" gives "a.b.epub". A name with no dot, or only
    // a leading one, keeps the whole name.
    return (dot == std::string::npos || dot == 0 ? name : name.substr(0, dot)) + ".epub";
}

// The common beginning of the files' names, without the numbering that
// tells the volumes apart; nothing when they share too little.
std::u32string commonStem(const std::vector<std::string>& files) {
    // The stems are cut to their common prefix in code points; the first file is compared with
    // itself harmlessly. Then trailing numbers, Chinese numerals, brackets, spaces and 第/卷/部 are
    // stripped: "三体1" and "三体2" give "三体". A result shorter than 2 code points counts as nothing.
    // files must not be empty.
    std::u32string common = stemOf(files.front());
    for (const std::string& file : files) {
        const std::u32string stem = stemOf(file);
        std::size_t n = 0;
        while (n < common.size() && n < stem.size() && common[n] == stem[n]) {
            ++n;
        }
        common.resize(n);
    }
    const std::u32string_view trailing =
        U"0123456789０１２３４５６７８９一二三四五六七八九十上中下 _-—()（）[]【】第卷部";
    while (!common.empty() && trailing.find(common.back()) != std::u32string_view::npos) {
        common.pop_back();
    }
    return common.size() >= 2 ? common : std::u32string();
}

// One listed file read for a book: its text (which the sections point
// into), its sections and what its first lines tell.
struct SourceText {
    // Held through a shared_ptr to a const string, so the views in sections stay valid when a
    // SourceText is moved or copied.
    std::shared_ptr<const std::u32string> text;
    std::optional<std::string> label;
    std::vector<BookSection> sections;
    TextMetadata metadata;
};

std::u32string converted(std::u32string_view text, ScriptConversion script) {
    switch (script) {
        case ScriptConversion::Traditional:
            return strS2T(text);
        case ScriptConversion::Simplified:
            return strT2S(text);
        case ScriptConversion::Keep:
            break;
    }
    return std::u32string(text);
}

// Each call compiles its own HeadingFinder. Headings are found on the decoded text first.
SourceText readSource(const std::string& entry, std::size_t index, const EpubSettings& settings) {
    DecodedFile decoded = readTextFile(entry, kGbkFallback);
    const HeadingFinder finder(settings.headings);
    std::vector<ChapterHeading> headings = finder.find(decoded.text);
    SourceText source{.label = decoded.label};
    if (settings.script == ScriptConversion::Keep) {
        source.text = std::make_shared<const std::u32string>(std::move(decoded.text));
    } else {
        auto text =
            std::make_shared<const std::u32string>(converted(decoded.text, settings.script));
        // Heading offsets are code-point positions in the decoded text. A converted text of a
        // different length would misplace them.
        if (text->size() != decoded.text.size()) {
            // The tables keep every length; should one not, the headings are found anew.
            headings = finder.find(*text);
        }
        source.text = std::move(text);
    }
    // Outlining and metadata use the converted text, so titles come out in the chosen script.
    source.sections = outlineOf(*source.text, headings, index);
    source.metadata = metadataFromText(*source.text);
    return source;
}

// The order is the explicit language, then the conversion's target script, then the label. A label
// starting with BIG5 in any case gives zh-TW; any other label, or none, gives zh-CN.
std::string languageOf(const EpubSettings& settings, const std::optional<std::string>& label) {
    if (!settings.language.empty()) {
        return settings.language;
    }
    switch (settings.script) {
        case ScriptConversion::Traditional:
            return "zh-TW";
        case ScriptConversion::Simplified:
            return "zh-CN";
        case ScriptConversion::Keep:
            break;
    }
    std::string upper = label.value_or("");
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return upper.starts_with("BIG5") ? "zh-TW" : "zh-CN";
}

// Returns nothing when the file cannot be opened; otherwise coverFromBytes decides whether the
// bytes make a cover.
std::optional<BookCover> readCover(const std::string& path) {
    std::ifstream in(pathFromUtf8(path), std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return coverFromBytes(std::move(bytes).str());
}

EpubOptions optionsFor(const EpubSettings& settings, const std::optional<std::string>& label,
                       std::optional<BookCover> cover) {
    return {.language = languageOf(settings, label),
            .vertical = settings.vertical,
            .indent = settings.indent,
            .identifier = settings.identifier,
            .cover = std::move(cover)};
}

// The cover once for all books; nothing when none is asked for.
std::optional<BookCover> coverFor(const EpubSettings& settings) {
    // Unlike readCover, a cover that was asked for but cannot be read stops the run with an Error.
    if (settings.coverPath.empty()) {
        return std::nullopt;
    }
    std::optional<BookCover> cover = readCover(settings.coverPath);
    if (!cover) {
        throw Error(formatMessage("封面须是可读取的JPEG或PNG图片：{}", {settings.coverPath}));
    }
    return cover;
}

// The user's setting wins, then the value found in the text, then fallback.
std::u32string titleOr(const std::string& given, const std::u32string& found,
                       const std::u32string& fallback) {
    if (!given.empty()) {
        return u32(given);
    }
    return found.empty() ? fallback : found;
}

std::u32string nonEmptyTitle(std::u32string title) {
    // A title whose xmlText is empty becomes 未命名, so a book never gets an empty title.
    return xmlText(title).empty() ? std::u32string(U"未命名") : title;
}

void addRows(std::vector<TocRow>& rows, std::size_t book,
             const std::vector<BookSection>& sections) {
    for (const BookSection& section : sections) {
        rows.push_back({.book = book,
                        .file = section.file,
                        .level = section.level,
                        .depth = section.depth,
                        .title = section.title,
                        .position = section.position,
                        .length = section.length});
    }
}

// The chosen output folder is used when set; otherwise each book goes beside its source file.
std::string folderFor(const EpubSettings& settings, const std::string& entry) {
    return settings.outputFolder.empty() ? splitEntry(entry).folder : settings.outputFolder;
}

// The guards before anything is written.
std::optional<Notice> checkBookPaths(const std::vector<PlannedBook>& books,
                                     const std::vector<std::string>& files) {
    // Every check must pass for every book before anything is written, and the first failure is
    // returned. For each book, in order: the folder must exist, with an empty folder checked as
    // "/"; the name must fit in 255 bytes; whatever is at the path must be a regular file; the
    // path must not be a listed file; and no two books may share a path.
    std::vector<FileKey> listed;
    for (const std::string& file : files) {
        listed.push_back(keyOf(file));
    }
    std::map<std::string, std::size_t> seen;
    for (std::size_t i = 0; i < books.size(); ++i) {
        const std::string& path = books[i].path;
        const std::string folder = splitEntry(path).folder;
        std::error_code error;
        if (!fs::is_directory(folder.empty() ? fs::path("/") : pathFromUtf8(folder), error)) {
            return epubRefusal(formatMessage("输出文件夹不存在，未生成任何电子书：\n{}", {folder}));
        }
        if (splitEntry(path).name.size() > kMaxBookNameBytes) {
            return epubRefusal(formatMessage("电子书文件名过长，未生成任何电子书：\n{}", {path}));
        }
        struct stat info {};
        // lstat does not follow links, so a symbolic link at the path is itself refused rather
        // than written through. A path where nothing exists fails lstat and passes.
        if (::lstat(pathFromUtf8(path).c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
            return epubRefusal(formatMessage(
                S_ISLNK(info.st_mode) ? "电子书文件名处已有符号链接，未生成任何电子书：\n{}"
                                      : "电子书文件名处已有文件夹或其他非普通文件，"
                                        "未生成任何电子书：\n{}",
                {path}));
        }
        const FileKey key = keyOf(path);
        for (std::size_t f = 0; f < files.size(); ++f) {
            if (sameFile(key, listed[f])) {
                return epubRefusal(
                    formatMessage("电子书会覆盖列表中的文件，未生成任何电子书：\n{}", {files[f]}));
            }
        }
        // seen maps each lexical key to its first book. A duplicate names the first source file of
        // both books.
        const auto [at, fresh] = seen.emplace(key.lexical, i);
        if (!fresh) {
            return epubRefusal(formatMessage(
                "两本电子书同名，后写的会覆盖先写的，未生成任何电子书：\n{}\n（{}；{}）",
                {path, files[books[at->second].files.front()], files[books[i].files.front()]}));
        }
    }
    return std::nullopt;
}

// A merged book of the sources read: each file a volume unless it has its own.
struct MergedBook {
    PlannedBook planned;
    Book book;
    std::optional<std::string> label;  // of the first file
};

// sources must line up with settings.files by index and must not be empty. The title falls back
// from the setting, to the first file's found title, to the common stem, to the first file's stem.
// Each file's volume title is its found title or its stem. Its sections are nested in place and
// then appended in list order. The book's views point into sources, which must outlive it.
MergedBook mergedBook(const EpubSettings& settings, std::vector<SourceText>& sources) {
    MergedBook merged;
    const std::u32string fallback = commonStem(settings.files);
    merged.book.title =
        nonEmptyTitle(titleOr(settings.title, sources.front().metadata.title,
                              fallback.empty() ? stemOf(settings.files.front()) : fallback));
    merged.book.author = titleOr(settings.author, sources.front().metadata.author, U"");
    for (std::size_t i = 0; i < sources.size(); ++i) {
        SourceText& source = sources[i];
        const std::u32string volume = nonEmptyTitle(
            source.metadata.title.empty() ? stemOf(settings.files[i]) : source.metadata.title);
        nestAsVolume(source.sections, volume, *source.text, i);
        merged.book.sections.insert(merged.book.sections.end(), source.sections.begin(),
                                    source.sections.end());
        merged.planned.files.push_back(i);
    }
    merged.planned.title = merged.book.title;
    merged.planned.author = merged.book.author;
    merged.planned.path =
        joinEntry(folderFor(settings, settings.files.front()), bookFileName(merged.book.title));
    merged.label = sources.front().label;
    return merged;
}

Book singleBook(const EpubSettings& settings, const std::string& entry, const SourceText& source) {
    Book book;
    book.title = nonEmptyTitle(titleOr(settings.title, source.metadata.title, stemOf(entry)));
    book.author = titleOr(settings.author, source.metadata.author, U"");
    book.sections = source.sections;
    return book;
}

// Every listed file read, in list order; a file that fails is named.
struct ReadAll {
    std::vector<SourceText> sources;
    std::vector<std::string> failed;
    bool cancelled = false;
};

// runOverFiles gives one outcome and one failure text per listed file, by index. Files with a
// non-empty failure are named with fileProblem, and every outcome is kept in list order.
ReadAll readAll(const EpubSettings& settings, const RunSettings& run) {
    ReadAll all;
    RunResult<SourceText> read = runOverFiles<SourceText>(
        settings.files, run, [&](std::size_t index, const std::string& entry) {
            return readSource(entry, index, settings);
        });
    all.cancelled = read.cancelled;
    for (std::size_t i = 0; i < read.outcomes.size(); ++i) {
        if (!read.failures[i].empty()) {
            all.failed.push_back(fileProblem(settings.files[i], read.failures[i]));
        }
    }
    all.sources = std::move(read.outcomes);
    return all;
}

// Any failed file or any book not fully kept turns the notice into a Warning.
Notice doneNotice(const EpubRun& run) {
    std::string text = formatMessage("成功生成{}本电子书！", {std::to_string(run.written.size())});
    NoticeKind kind = NoticeKind::Information;
    if (!run.failed.empty()) {
        kind = NoticeKind::Warning;
        text +=
            formatMessage("\n\n以下{}个文件未能生成电子书：", {std::to_string(run.failed.size())}) +
            bookList(run.failed);
    }
    if (!run.notKept.empty()) {
        kind = NoticeKind::Warning;
        text += "\n\n以下电子书已写入，但：" + bookList(run.notKept);
    }
    return {kind, std::string(kEpubTitle), text};
}

Notice cancelledNotice(const EpubRun& run) {
    std::string text = formatMessage("制作电子书已取消：已生成{}本电子书，其余文件未处理。",
                                     {std::to_string(run.written.size())});
    if (!run.written.empty()) {
        text += bookList(run.written);
    }
    return {NoticeKind::Information, std::string(kEpubTitle), text};
}

// A Done output counts as written even when its attributes or its flush to disk failed; those
// problems go to notKept. NotReached outputs are ignored, and every other status is a failure with
// its reason.
void recordOutput(EpubRun& result, const std::string& path, const OutputResult& output) {
    if (output.status == OutputStatus::Done) {
        result.written.push_back(path);
        if (const std::string problem = attributeProblem(path, output.report); !problem.empty()) {
            result.notKept.push_back(problem);
        }
        if (!output.flushError.empty()) {
            result.notKept.push_back(
                fileProblem(path, "已写入，但未能写入磁盘：" + output.flushError));
        }
    } else if (output.status != OutputStatus::NotReached) {
        result.failed.push_back(fileProblem(path, output.reason));
    }
}

// Cancellation takes priority, so a cancelled run reports Cancelled even if some files failed.
void finish(EpubRun& result, bool cancelled) {
    if (cancelled) {
        result.status = EpubStatus::Cancelled;
        result.notice = cancelledNotice(result);
        return;
    }
    result.status = result.failed.empty() ? EpubStatus::Done : EpubStatus::Failed;
    result.notice = doneNotice(result);
}

// Every file is read before anything is written, and one unreadable file refuses the whole book.
// The cover is read inside the try, so a cover error is recorded as a failure of the book's path.
EpubRun makeMerged(const EpubSettings& settings, const RunSettings& run, OutputBatch& batch) {
    EpubRun result;
    ReadAll all = readAll(settings, run);
    if (all.cancelled) {
        finish(result, true);
        return result;
    }
    if (!all.failed.empty()) {
        result.status = EpubStatus::Failed;
        result.failed = all.failed;
        result.notice = epubRefusal("以下文件无法读取，未生成电子书：" + bookList(all.failed));
        return result;
    }
    MergedBook merged = mergedBook(settings, all.sources);
    result.books.push_back(merged.planned);
    addRows(result.rows, 0, merged.book.sections);
    if (auto refused = checkBookPaths(result.books, settings.files)) {
        result.status = EpubStatus::Refused;
        result.notice = std::move(refused);
        return result;
    }
    const std::string& path = merged.planned.path;
    try {
        const std::string bytes =
            writeEpub(merged.book, optionsFor(settings, merged.label, coverFor(settings)));
        StagedFile staged = OutputBatch::stage(path, bytes, WriteTarget::Name);
        const FileStamp before = staged.targetBefore();
        // add returns the output's position, and results() is read at that position after commit.
        const std::size_t at = batch.add(0, std::move(staged), before);
        batch.commit(run);
        recordOutput(result, path, batch.results()[at]);
    } catch (const TextFileError& error) {
        result.failed.push_back(fileProblem(path, error));
    } catch (const std::bad_alloc&) {
        result.failed.push_back(fileProblem(path, "电子书太大，无法生成"));
    } catch (const Error& error) {
        result.failed.push_back(fileProblem(path, error.what()));
    }
    finish(result, false);
    return result;
}

// The planned titles are file stems until reading a file replaces them.
std::vector<PlannedBook> booksOneEach(const EpubSettings& settings) {
    std::vector<PlannedBook> books;
    for (std::size_t i = 0; i < settings.files.size(); ++i) {
        const std::string& entry = settings.files[i];
        books.push_back({.path = joinEntry(folderFor(settings, entry), bookNameOf(entry)),
                         .title = stemOf(entry),
                         .files = {i}});
    }
    return books;
}

// What making one listed file's book gave.
struct BookOutcome {
    std::vector<TocRow> rows;
    std::u32string title;
    std::u32string author;
};

// Paths are checked before any file is read. The cover is read once and shared by all books, and
// each file is then read, built, encoded and staged inside the rewriteFiles callback.
EpubRun makeOneEach(const EpubSettings& settings, const RunSettings& run, OutputBatch& batch) {
    EpubRun result;
    result.books = booksOneEach(settings);
    if (auto refused = checkBookPaths(result.books, settings.files)) {
        result.notice = std::move(refused);
        return result;
    }
    std::optional<BookCover> cover;
    try {
        cover = coverFor(settings);
    } catch (const Error& error) {
        result.notice = epubRefusal(error.what());
        return result;
    }
    std::vector<BookOutcome> outcomes;
    const RewriteRun written = rewriteFiles<BookOutcome>(
        settings.files, run, batch, {.passes = false}, outcomes,
        [&](std::size_t index, const std::string& entry, Random&, StagedOutputs& outputs) {
            const SourceText source = readSource(entry, index, settings);
            const Book book = singleBook(settings, entry, source);
            const EpubOptions options = optionsFor(settings, source.label, cover);
            const std::string bytes = writeEpub(book, options);
            StagedFile staged =
                OutputBatch::stage(result.books[index].path, bytes, WriteTarget::Name);
            const FileStamp before = staged.targetBefore();
            outputs.create(std::move(staged), before);
            BookOutcome outcome{.title = book.title, .author = book.author};
            addRows(outcome.rows, index, book.sections);
            return outcome;
        });
    result.notKept = written.notKept;
    for (std::size_t i = 0; i < settings.files.size(); ++i) {
        const RewrittenFile& file = written.files[i];
        PlannedBook& book = result.books[i];
        // singleBook never gives an empty title, so an empty one means no book was built for that
        // file and the planned stem stays.
        book.title = outcomes[i].title.empty() ? book.title : outcomes[i].title;
        book.author = outcomes[i].author;
        result.rows.insert(result.rows.end(), outcomes[i].rows.begin(), outcomes[i].rows.end());
        // A file that was not run adds nothing to written or failed.
        if (!file.ran) {
            continue;
        }
        // A file that ran but staged nothing is a failure, named by its own problem or by 未生成.
        if (file.outputs.empty()) {
            result.failed.push_back(file.problem.empty() ? fileProblem(settings.files[i], "未生成")
                                                         : file.problem);
            continue;
        }
        for (const OutputResult& output : file.outputs) {
            if (output.status == OutputStatus::Done) {
                result.written.push_back(book.path);
            } else if (output.status != OutputStatus::NotReached) {
                result.failed.push_back(fileProblem(book.path, output.reason));
            }
        }
    }
    finish(result, written.cancelled);
    return result;
}

}  // namespace

std::string_view levelName(HeadingLevel level) {
    return level == HeadingLevel::Volume ? "卷" : "章";
}

// The checks run in order, and only the first failure is returned. A HeadingFinder is built only
// to surface a RegexError, and the cover is read once to test it.
std::optional<Notice> checkEpubSettings(const EpubSettings& settings) {
    if (settings.files.empty()) {
        return information(kEpubTitle, "请加入要制作电子书的文件！");
    }
    if (!settings.outputFolder.empty()) {
        std::error_code error;
        if (!fs::is_directory(pathFromUtf8(settings.outputFolder), error)) {
            return epubRefusal(
                formatMessage("输出文件夹不存在，未生成任何电子书：\n{}", {settings.outputFolder}));
        }
    }
    try {
        const HeadingFinder finder(settings.headings);
    } catch (const RegexError& error) {
        return epubRefusal(formatMessage("章节或分卷表达式有误：{}", {error.what()}));
    }
    if (!settings.language.empty() && !isLanguageTag(settings.language)) {
        return epubRefusal(
            formatMessage("语言标记无效：“{}”（例如 zh-CN、zh-TW）", {settings.language}));
    }
    if (!settings.coverPath.empty() && !readCover(settings.coverPath)) {
        return epubRefusal(
            formatMessage("封面须是可读取的JPEG或PNG图片：{}", {settings.coverPath}));
    }
    return std::nullopt;
}

// Reads and plans like makeEpubs but writes nothing and checks no book paths. A merged plan is
// made only when every file was read. In one-each mode a file that failed to read keeps its stem
// as title.
EpubRun previewEpubs(const EpubSettings& settings, const RunSettings& run) {
    EpubRun result;
    if (auto refused = checkEpubSettings(settings)) {
        result.notice = std::move(refused);
        return result;
    }
    ReadAll all = readAll(settings, run);
    result.failed = all.failed;
    if (all.cancelled) {
        finish(result, true);
        return result;
    }
    if (settings.merge && all.failed.empty()) {
        MergedBook merged = mergedBook(settings, all.sources);
        result.books.push_back(merged.planned);
        addRows(result.rows, 0, merged.book.sections);
    } else if (!settings.merge) {
        result.books = booksOneEach(settings);
        for (std::size_t i = 0; i < all.sources.size(); ++i) {
            if (!all.sources[i].text) {
                continue;  // could not be read
            }
            const Book book = singleBook(settings, settings.files[i], all.sources[i]);
            result.books[i].title = book.title;
            result.books[i].author = book.author;
            addRows(result.rows, i, book.sections);
        }
    }
    result.status = result.failed.empty() ? EpubStatus::Done : EpubStatus::Failed;
    return result;
}

EpubRun makeEpubs(const EpubSettings& settings, const RunSettings& run, OutputBatch& batch) {
    if (auto refused = checkEpubSettings(settings)) {
        EpubRun result;
        result.notice = std::move(refused);
        return result;
    }
    // Settings are checked before dispatch, so neither path runs with bad settings.
    return settings.merge ? makeMerged(settings, run, batch) : makeOneEach(settings, run, batch);
}

EpubRun makeEpubs(const EpubSettings& settings, const RunSettings& run) {
    // This overload gives the run a fresh OutputBatch of its own.
    OutputBatch batch;
    return makeEpubs(settings, run, batch);
}

}  // namespace quillmark
