/*
 * Implements the convert command, which streams text from files, name lists or standard input
 * through the one conversion chosen by --to, and writes UTF-8 to stdout. The conversions table
 * maps each --to name to a factory. Each input gets a fresh TextConversion that is fed its pieces
 * in order and finished once, so state carried between pieces never crosses from one input into
 * the next. Utf8Output encodes each converted piece and throws Error when a write or flush fails.
 */
#include <cerrno>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "cli/commands.h"
#include "cli/convert_input.h"
#include "common/errors.h"
#include "common/system_error_text.h"
#include "text/case_mapping.h"
#include "text/utf.h"
#include "text/width.h"
#include "zhconv/phrase_converter.h"
#include "zhconv/zhconv.h"

namespace quillmark::cli {
namespace {

class Utf8Output {
  public:
    void write(std::u32string_view text) {
        // Cleared because appendU32AsUtf8 appends; reusing bytes_ keeps its capacity from piece to
        // piece.
        bytes_.clear();
        appendU32AsUtf8(text, bytes_);
        if (std::fwrite(bytes_.data(), 1, bytes_.size(), stdout) != bytes_.size()) {
            fail();
        }
    }
    void flush() {
        if (std::fflush(stdout) != 0) {
            fail();
        }
    }

  private:
    [[noreturn]] static void fail() {
        // errno is read right after the failed fwrite or fflush, before anything else can change
        // it.
        throw Error("无法写出到标准输出：" + systemErrorText(errno));
    }
    std::string bytes_;
};

// Converts one text as its pieces arrive.
class TextConversion {
  public:
    // Virtual so that a conversion owned through unique_ptr<TextConversion> is destroyed as its
    // own type.
    virtual ~TextConversion() = default;
    // Called for each piece in input order; finish is called once after the last piece and emits
    // anything still held.
    virtual void feed(std::u32string_view piece, Utf8Output& out) = 0;
    virtual void finish(Utf8Output& out) = 0;
};

// Building the maps costs more than most other commands take in all, so
// only the conversions that need them pay for it.
std::string_view registeredMap(std::string_view mapName) {
    // Runs before converter_ is built, because the call sits inside its member initializer; the
    // name is returned unchanged.
    registerShippedTables();
    return mapName;
}

// The engine reads any split of a text exactly as the whole text.
class ChineseConversion : public TextConversion {
  public:
    explicit ChineseConversion(const char* mapName) : converter_(registeredMap(mapName)) {}
    void feed(std::u32string_view piece, Utf8Output& out) override {
        converter_.feedText(piece);
        // Only the output the converter has released so far is written; finish's end() flushes
        // what it still holds.
        converter_.takeResult(buffer_);
        out.write(buffer_);
    }
    void finish(Utf8Output& out) override {
        converter_.end();
        converter_.takeResult(buffer_);
        out.write(buffer_);
    }

  private:
    Converter converter_;
    std::u32string buffer_;
};

using TextFunction = std::u32string (*)(std::u32string_view);

// Width conversion maps each code point on its own.
class PerCharacterConversion : public TextConversion {
  public:
    explicit PerCharacterConversion(TextFunction function) : function_(function) {}
    // Keeps no state, so each piece converts alone and finish has nothing left to emit.
    void feed(std::u32string_view piece, Utf8Output& out) override { out.write(function_(piece)); }
    void finish(Utf8Output&) override {}

  private:
    TextFunction function_;
};

// Case conversion carries what final sigma and title case need across pieces.
class CaseConversion : public TextConversion {
  public:
    // The sink writes through out_, which feed and finish set before each call; out_ is null until
    // the first feed.
    explicit CaseConversion(CaseKind kind)
        : stream_(kind, [this](std::u32string_view text) { out_->write(text); }) {}
    void feed(std::u32string_view piece, Utf8Output& out) override {
        out_ = &out;
        stream_.feed(piece);
    }
    void finish(Utf8Output& out) override {
        out_ = &out;
        stream_.finish();
    }

  private:
    Utf8Output* out_ = nullptr;
    CaseStream stream_;
};

using ConversionFactory = std::function<std::unique_ptr<TextConversion>()>;

// The table is built on the first call and shared afterwards; each factory makes a fresh
// conversion per input.
const std::map<std::string, ConversionFactory>& conversions() {
    const auto chinese = [](const char* mapName) {
        return [mapName] { return std::make_unique<ChineseConversion>(mapName); };
    };
    const auto perCharacter = [](TextFunction function) {
        return [function] { return std::make_unique<PerCharacterConversion>(function); };
    };
    const auto letterCase = [](CaseKind kind) {
        return [kind] { return std::make_unique<CaseConversion>(kind); };
    };
    // As a std::map it keeps its keys sorted, so the help's choice list appears in alphabetical
    // order.
    static const std::map<std::string, ConversionFactory> table = {
        {"hant", chinese("zh-hant")},           {"hans", chinese("zh-hans")},
        {"full", perCharacter(strB2Q)},         {"half", perCharacter(strQ2B)},
        {"upper", letterCase(CaseKind::Upper)}, {"lower", letterCase(CaseKind::Lower)},
        {"title", letterCase(CaseKind::Title)},
    };
    return table;
}

struct ConvertOptions {
    std::string to;
    std::vector<std::string> files;
    std::vector<std::string> filesFrom;
    bool nulSeparated = false;
};

void convertStandardInput(const ConversionFactory& make, Utf8Output& out, Context& context) {
    // Standard input is converted even when it is not valid UTF-8; finish still runs, and the exit
    // code becomes 1.
    const auto conversion = make();
    const bool clean =
        streamStandardInput([&](std::u32string_view piece) { conversion->feed(piece, out); });
    conversion->finish(out);
    if (!clean) {
        printMessage("标准输入不是有效的UTF-8：其中无效的字节已原样输出");
        context.exitCode = 1;
    }
}

void convertFile(const std::string& path, const ConversionFactory& make, Utf8Output& out,
                 Context& context) {
    // Any Error from reading, converting or writing is printed, sets the exit code to 1 and leaves
    // the next file to run; finish is skipped for the failed file.
    const auto conversion = make();
    try {
        streamTextFile(path, [&](std::u32string_view piece) { conversion->feed(piece, out); });
        conversion->finish(out);
    } catch (const Error& e) {
        printMessage(e.what());
        context.exitCode = 1;
    }
}

void runConvert(const ConvertOptions& options, Context& context) {
    // at cannot miss, because IsMember limits --to to the keys of this same table.
    const ConversionFactory& make = conversions().at(options.to);
    Utf8Output out;
    // Starts at 0; any failed input then raises it to 1 without stopping the others.
    context.exitCode = 0;
    // Standard input is read only when no FILE arguments and no --files-from lists were given.
    if (options.files.empty() && options.filesFrom.empty()) {
        convertStandardInput(make, out, context);
    }
    for (const std::string& path : options.files) {
        convertFile(path, make, out, context);
    }
    for (const std::string& source : options.filesFrom) {
        // Each list is read whole, then its files are converted in list order, after all the FILE
        // arguments.
        for (const std::string& path : readNameList(source, options.nulSeparated)) {
            convertFile(path, make, out, context);
        }
    }
    // A failed final flush throws instead of being reported per file.
    out.flush();
}

}  // namespace

void addConvertCommand(CLI::App& app, Context& context) {
    auto* command = app.add_subcommand(
        "convert",
        "Convert text (simplified/traditional Chinese, width or letter case), UTF-8 to stdout");
    auto options = std::make_shared<ConvertOptions>();
    std::vector<std::string> names;
    // The names come from the conversions table, so a new entry there becomes a valid --to value.
    for (const auto& entry : conversions()) {
        names.push_back(entry.first);
    }
    command
        ->add_option("--to", options->to,
                     "hant: simplified to traditional Chinese; hans: traditional to simplified; "
                     "full / half: full- or half-width ASCII; upper / lower / title: letter case")
        ->required()
        ->check(CLI::IsMember(names));
    command->add_option("FILE", options->files,
                        "Text files to convert, in this order, with LF line ends "
                        "(none: the standard input, UTF-8, line ends kept)");
    // Each --files-from takes exactly one value, and TakeAll collects every time the option is
    // repeated.
    auto* filesFrom =
        command
            ->add_option("--files-from", options->filesFrom,
                         "Also convert the files named in this list (- : the standard input), "
                         "one name a line, each taken exactly; after the FILE arguments")
            ->type_name("LIST")
            ->expected(1)
            ->allow_extra_args(false)
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    // -0 is refused without --files-from, since it applies only to the lists.
    command
        ->add_flag("-0,--null", options->nulSeparated,
                   "The --files-from lists separate names by NUL bytes (find -print0, fd -0)")
        ->needs(filesFrom);
    command->callback([options, &context] { runConvert(*options, context); });
}

}  // namespace quillmark::cli
