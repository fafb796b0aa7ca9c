/*
 * Turns a CLI11 error into a Chinese message. describe picks a handler by the error's dynamic
 * type, and each handler matches CLI11's English text against fixed forms with between and
 * splitAt; a text of no known form is kept after a Chinese lead. Every name found is classed by
 * subject as an option (leading dash), a command (a subcommand of app) or an argument.
 * missingCommand, extras and commandPath read what the failed parse left in app, so app must be
 * the App that parse ran on. usageErrorText then appends a hint to run the command path with
 * --help.
 */
#include "cli/usage_errors.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillmark::cli {
namespace {

// The text goes inside the full-width curly quotes unchanged; nothing in it is escaped.
std::string inQuotes(std::string_view text) {
    return "“" + std::string(text) + "”";
}

// Items are quoted and joined by "、", with no separator before the first; an empty list gives an
// empty string.
std::string quotedList(const std::vector<std::string>& items) {
    std::string out;
    for (const std::string& item : items) {
        out += (out.empty() ? "" : "、") + inQuotes(item);
    }
    return out;
}

// A lone "-" is too short, so it counts as an argument or a command name, not an option.
bool isOptionName(std::string_view argument) {
    return argument.size() >= 2 && argument[0] == '-';
}

// The text between prefix and suffix, when text has both.
std::optional<std::string> between(std::string_view text, std::string_view prefix,
                                   std::string_view suffix) {
    // The size test keeps prefix and suffix from overlapping: for "ab" with prefix "ab" and suffix
    // "b", both ends match but 2 < 3, so there is no match. An empty prefix or suffix matches
    // anything, which lets callers use this as a plain "starts with" or "ends with" test.
    if (text.size() < prefix.size() + suffix.size() || !text.starts_with(prefix) ||
        !text.ends_with(suffix)) {
        return std::nullopt;
    }
    return std::string(text.substr(prefix.size(), text.size() - prefix.size() - suffix.size()));
}

// "first<separator>second", split at the first separator.
std::optional<std::pair<std::string, std::string>> splitAt(std::string_view text,
                                                           std::string_view separator) {
    // Only the first separator splits: "a: b: c" at ": " gives "a" and "b: c".
    const std::size_t at = text.find(separator);
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    return std::pair{std::string(text.substr(0, at)),
                     std::string(text.substr(at + separator.size()))};
}

// "a,b,c" (CLI11's lists of choices and names) as "a、b、c".
std::string listed(std::string_view items, std::string_view separator = ",") {
    std::string out;
    std::size_t start = 0;
    while (true) {
        // For the last item end is npos, and substr clamps the oversized count to the rest of the
        // text.
        const std::size_t end = items.find(separator, start);
        std::string_view item = items.substr(start, end - start);
        while (item.starts_with(' ')) {
            item.remove_prefix(1);
        }
        out += (out.empty() ? "" : "、") + std::string(item);
        if (end == std::string_view::npos) {
            return out;
        }
        start = end + separator.size();
    }
}

// A command whose group is empty is left out, the way CLI11 keeps it out of the help.
std::vector<const CLI::App*> visibleCommands(const CLI::App& app) {
    return app.get_subcommands(
        [](const CLI::App* command) { return !command->get_group().empty(); });
}

bool isCommand(const CLI::App& app, std::string_view name) {
    // The empty filter takes every command, hidden ones too, so a hidden command's name is still
    // called a command.
    for (const CLI::App* command : app.get_subcommands({})) {
        if (command->get_name() == name) {
            return true;
        }
    }
    return false;
}

// What a name in CLI11's text is: an option, a command, or an argument.
std::string subject(const CLI::App& app, std::string_view name) {
    // The dash test comes first, so "-x" is called an option even if a command has that name.
    if (isOptionName(name)) {
        return "选项" + inQuotes(name);
    }
    return (isCommand(app, name) ? "命令" : "参数") + inQuotes(name);
}

// Names are joined unquoted after the lead; with no visible commands only the lead remains.
std::string commandList(const CLI::App& app) {
    std::string out;
    for (const CLI::App* command : visibleCommands(app)) {
        out += (out.empty() ? "" : "、") + command->get_name();
    }
    return "可用的命令：" + out;
}

// A command is missing: the first word left over names what was meant.
std::string missingCommand(const CLI::App& app) {
    // The loop returns on its first pass, so only the first leftover word matters. A word is taken
    // as a mistyped command; an option means the command was never given.
    for (const std::string& argument : app.remaining(true)) {
        if (!isOptionName(argument)) {
            return "未知的命令" + inQuotes(argument) + "。" + commandList(app);
        }
        return "未知的选项" + inQuotes(argument) + "。请先指定命令，" + commandList(app);
    }
    return "请指定命令。" + commandList(app);
}

std::string required(const CLI::App& app, std::string_view text) {
    // This test must come before the generic " is required" case below, which "A subcommand is
    // required" would also match.
    if (text == "A subcommand is required" ||
        (text.starts_with("Requires at least ") && text.find("subcommand") != std::string::npos)) {
        return missingCommand(app);
    }
    // Like the subcommand form, both bracketed forms end in " is required" and must be tried
    // before the generic case.
    if (const auto list = between(text, "Exactly 1 option from [", "] is required")) {
        return "以下选项必须给出一个：" + listed(*list);
    }
    if (const auto list = between(text, "At least 1 option from [", "] is required")) {
        return "以下选项至少要给出一个：" + listed(*list);
    }
    if (const auto name = between(text, "", " is required")) {
        return "缺少" + subject(app, *name);
    }
    return "缺少必需的选项：" + std::string(text);
}

std::string extras(const CLI::App& app, std::string_view text) {
    // An empty remaining list means no parse ran, as with the three-argument usageErrorText. The
    // words are then taken from the text after its first ": ", split at each space.
    std::vector<std::string> arguments = app.remaining(true);
    if (arguments.empty()) {  // not from a parse: the text names them
        if (const auto named = splitAt(text, ": ")) {
            std::string_view rest = named->second;
            while (!rest.empty()) {
                const std::size_t space = rest.find(' ');
                arguments.emplace_back(rest.substr(0, space));
                rest = space == std::string_view::npos ? "" : rest.substr(space + 1);
            }
        }
    }
    // When no command was selected and the first word is not an option, that word is reported as
    // an unknown command.
    if (app.get_subcommands().empty() && !arguments.empty() && !isOptionName(arguments[0])) {
        return "未知的命令" + inQuotes(arguments[0]) + "。" + commandList(app);
    }
    std::vector<std::string> options;
    std::vector<std::string> others;
    for (const std::string& argument : arguments) {
        (isOptionName(argument) ? options : others).push_back(argument);
    }
    std::string out;
    if (!options.empty()) {
        out = "未知的选项" + quotedList(options);
    }
    if (!others.empty()) {
        // Unknown options come first and extra arguments after a "；", so one message covers both
        // kinds.
        out += (out.empty() ? "" : "；") + ("多余的参数" + quotedList(others));
    }
    // If no word could be found, the bare lead is all that is said.
    return out.empty() ? "多余的参数" : out;
}

std::string mismatch(const CLI::App& app, std::string_view text) {
    if (const auto named = splitAt(text, ": ")) {
        const std::string& rest = named->second;
        // The "name: ... required ... missing" form: the option was given no value at all.
        if (rest.ends_with(" missing") && rest.find(" required ") != std::string::npos) {
            return subject(app, named->first) + "缺少值";
        }
        if (const auto counts = splitAt(rest, " required but received ")) {
            // An empty suffix makes between a prefix strip: "At Most 2" yields "2", and the
            // received count comes from the split above.
            if (const auto most = between(counts->first, "At Most ", "")) {
                return subject(app, named->first) + "最多只能有" + *most + "个值，却给了" +
                       counts->second + "个";
            }
            if (const auto least = between(counts->first, "At least ", "")) {
                return subject(app, named->first) + "至少要有" + *least + "个值，只给了" +
                       counts->second + "个";
            }
        }
    }
    if (const auto name = between(text, "", " was given a disallowed flag override")) {
        return subject(app, *name) + "不接受值";
    }
    // "Expected exactly N arguments to NAME, got M" and its "at least" form. The two leads cannot
    // both match, so at most one pass returns.
    for (const std::string_view kind : {"exactly", "at least"}) {
        const std::string lead = "Expected " + std::string(kind) + " ";
        if (const auto rest = between(text, lead, "")) {
            const auto count = splitAt(*rest, " arguments to ");
            const auto name = count ? splitAt(count->second, ", got ") : std::nullopt;
            if (name) {
                return subject(app, name->first) + (kind == "exactly" ? "要有" : "至少要有") +
                       count->first + "个值，却给了" + name->second + "个";
            }
        }
    }
    return "值的个数不对：" + std::string(text);
}

std::string conversion(const CLI::App& app, std::string_view text) {
    // "Could not convert: NAME = VALUE" is split at the first " = ", so an "=" inside the value
    // stays in the value.
    if (const auto rest = between(text, "Could not convert: ", "")) {
        if (const auto value = splitAt(*rest, " = ")) {
            return subject(app, value->first) + "的值" + inQuotes(value->second) + "无效";
        }
    }
    if (const auto rest = between(text, "The value ", "")) {
        if (const auto value = splitAt(*rest, " is not an allowed value for ")) {
            return subject(app, value->second) + "不能取值" + inQuotes(value->first);
        }
    }
    // Both flag forms end in the option's name plus a fixed tail, and both mean the flag was given
    // a value it does not take.
    if (const auto name = between(text, "", ": too many inputs for a flag")) {
        return subject(app, *name) + "不接受值";
    }
    if (const auto name = between(text, "", ": Should be true/false or a number")) {
        return subject(app, *name) + "不接受值";
    }
    return "无法读取选项的值：" + std::string(text);
}

// A validator's complaint about one value of the option `name`.
std::string validation(const CLI::App& app, const std::string& name, std::string_view reason) {
    // Without a name there is no subject, and each form below starts with the bare "的值".
    const std::string who = name.empty() ? "" : subject(app, name);
    // A set validator's "VALUE not in {a,b}": the closing brace is dropped and the choices are
    // listed with "、".
    if (const auto member = splitAt(reason, " not in {")) {
        if (member->second.ends_with('}')) {
            const std::string choices = member->second.substr(0, member->second.size() - 1);
            return who + "的值" + inQuotes(member->first) + "无效，可选的值：" + listed(choices);
        }
    }
    if (const auto rest = between(reason, "Value ", "")) {
        // "Value V not in range A to B" is split at the first " to " of the range, giving its two
        // ends.
        if (const auto range = splitAt(*rest, " not in range ")) {
            if (const auto ends = splitAt(range->second, " to ")) {
                return who + "的值" + inQuotes(range->first) + "无效，应为" + ends->first + "到" +
                       ends->second + "之间的整数";
            }
        }
        if (const auto value = between(*rest, "", " could not be converted")) {
            return who + "的值" + inQuotes(*value) + "不是数字";
        }
    }
    if (const auto rest = between(reason, "Failed parsing ", "")) {
        if (const auto value = splitAt(*rest, " as a ")) {
            return who + "的值" + inQuotes(value->first) + "无效";
        }
    }
    // The program's own reasons are Chinese already; a command's own
    // complaint is about the command, not about an option named so.
    if (!isOptionName(name)) {
        return std::string(reason);
    }
    // For an option, the reason follows its subject after a full-width colon.
    return who + "：" + std::string(reason);
}

std::string validation(const CLI::App& app, std::string_view text) {
    // The name is whatever comes before the first ": ", and the rest is the reason. Text without
    // it is a reason with no name, which validation returns unchanged.
    if (const auto named = splitAt(text, ": ")) {
        return validation(app, named->first, named->second);
    }
    return validation(app, "", text);
}

std::string describe(const CLI::App& app, const CLI::Error& error) {
    // what() is copied once, and every handler reads that copy.
    const std::string text = error.what();
    if (dynamic_cast<const CLI::RequiredError*>(&error)) {
        return required(app, text);
    }
    if (dynamic_cast<const CLI::ExtrasError*>(&error)) {
        return extras(app, text);
    }
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&error)) {
        return mismatch(app, text);
    }
    if (dynamic_cast<const CLI::ConversionError*>(&error)) {
        return conversion(app, text);
    }
    if (dynamic_cast<const CLI::ValidationError*>(&error)) {
        return validation(app, text);
    }
    // requires and excludes are chosen only when their text splits as expected; otherwise the
    // error falls through to the later cases and at worst to the general lead.
    if (const auto pair = splitAt(text, " requires ");
        pair && dynamic_cast<const CLI::RequiresError*>(&error)) {
        return subject(app, pair->first) + "需要与" + inQuotes(pair->second) + "一起使用";
    }
    if (const auto pair = splitAt(text, " excludes ");
        pair && dynamic_cast<const CLI::ExcludesError*>(&error)) {
        return subject(app, pair->first) + "不能与" + inQuotes(pair->second) + "一起使用";
    }
    if (dynamic_cast<const CLI::FileError*>(&error)) {
        return "无法读取文件：" + text;
    }
    if (dynamic_cast<const CLI::ConfigError*>(&error)) {
        return "配置有误：" + text;
    }
    if (dynamic_cast<const CLI::InvalidError*>(&error)) {
        return "参数的定义有误：" + text;
    }
    return "命令行有误：" + text;
}

// "quillmark-cli replace": the program and the command in use.
std::string commandPath(const CLI::App& app) {
    // At each level this follows the first selected subcommand until none is selected: a parse
    // that chose replace gives "NAME replace".
    std::string path = app.get_name();
    for (const CLI::App* command = &app; !command->get_subcommands().empty();) {
        command = command->get_subcommands().front();
        path += " " + command->get_name();
    }
    return path;
}

}  // namespace

std::string usageErrorText(const CLI::App& app, const CLI::Error& error) {
    // The hint names the command that was parsed into, and every message ends with a line feed.
    return describe(app, error) + "\n运行" + inQuotes(commandPath(app) + " --help") +
           "查看用法。\n";
}

std::string usageErrorText(const CLI::App& app, const CLI::Error& error, const CLI::App& command) {
    // Nothing was parsed yet, so the command is told by identity, not by parse state, and the path
    // is at most one level deep.
    const std::string path =
        &command == &app ? app.get_name() : app.get_name() + " " + command.get_name();
    return describe(app, error) + "\n运行" + inQuotes(path + " --help") + "查看用法。\n";
}

}  // namespace quillmark::cli
