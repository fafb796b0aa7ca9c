/*
 * Rewrites argv before CLI11 parses it and registers number options whose text is checked by the
 * project's own readers. argumentsForParsing walks the arguments once: it narrows the scope to the
 * first subcommand named, splits a long option's "--name=value" into two arguments, and pairs each
 * option that takes a value with the next argument. The addNumberOption overloads store a parsed
 * value into a caller-owned target, or throw CLI::ValidationError.
 */
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "common/spin_value.h"

namespace quillmark::cli {
namespace {

// "-x", "--name" and "--": what an option looks like. A negative number
// ("-3") is a value.
bool looksLikeOption(std::string_view argument) {
    // A digit after the dash makes a value: "-3" gives false and "-x" true; a lone "-" is too
    // short to be an option.
    return argument.size() >= 2 && argument[0] == '-' &&
           !(argument[1] >= '0' && argument[1] <= '9');
}

const CLI::App* subcommandNamed(const CLI::App& app, const std::string& name) {
    const auto found = app.get_subcommands(
        [&name](const CLI::App* command) { return command->get_name() == name; });
    // The first subcommand whose name matches exactly, or null when none does.
    return found.empty() ? nullptr : found.front();
}

}  // namespace

std::vector<std::string> argumentsForParsing(const CLI::App& app, int argc, const char* const* argv,
                                             const CLI::App*& scope) {
    std::vector<std::string> out;
    // Subcommand names are matched only while the scope is still the app, so once one is chosen, a
    // later argument with a subcommand's name is handled as an ordinary argument.
    scope = &app;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--") {
            // "--" itself and every argument after it are copied untouched.
            out.insert(out.end(), argv + i, argv + argc);
            break;
        }
        if (scope == &app) {
            if (const CLI::App* command = subcommandNamed(app, argument)) {
                scope = command;
                out.push_back(argument);
                continue;
            }
        }
        if (!looksLikeOption(argument)) {
            out.push_back(argument);
            continue;
        }
        // Only long options are split at "=": a short "-n=5" is looked up whole, finds no option
        // and passes through.
        const std::size_t equals =
            argument.rfind("--", 0) == 0 ? argument.find('=') : std::string::npos;
        const std::string name = argument.substr(0, equals);
        const CLI::Option* option = scope->get_option_no_throw(name);
        if (option == nullptr || option->get_items_expected_max() == 0) {
            out.push_back(argument);  // a flag, or unknown: CLI11's business
            continue;
        }
        if (equals != std::string::npos) {
            // "--name=" is the empty text: handed over as a value of its own,
            // or CLI11 would take the next argument instead.
            out.push_back(name);
            // For example, "--out=" becomes "--out" followed by "".
            out.push_back(argument.substr(equals + 1));
            continue;
        }
        if (i + 1 >= argc) {
            out.push_back(argument);  // CLI11 tells of the missing value
            continue;
        }
        // "--name -x" throws, while "--count -3" pairs "-3" as the value.
        if (looksLikeOption(argv[i + 1])) {
            throw CLI::ValidationError(name, "缺少值；以“-”开头的值请写作“" + name + "=值”");
        }
        out.push_back(argument);
        out.push_back(argv[++i]);
    }
    return out;
}

CLI::Option* addNumberOption(CLI::App& command, const std::string& name, long long& target,
                             const std::string& description) {
    auto* option = command.add_option(
        name,
        [name, &target](const CLI::results_t& results) {
            // When the option is given more than once, only its last value is used.
            const TypedNumber<long long> number = readWholeNumber(results.back());
            if (number.kind != TypedNumber<long long>::Kind::Number) {
                throw CLI::ValidationError(name, typedNumberMessage(results.back(), number));
            }
            target = number.value;
            return true;
        },
        description);
    // The default shown is the target's value when the option is added, so the target must already
    // hold its default.
    option->type_name("INTEGER")->default_str(std::to_string(target));
    return option;
}

CLI::Option* addNumberOption(CLI::App& command, const std::string& name,
                             std::optional<std::uint64_t>& target, const std::string& description) {
    auto* option = command.add_option(
        name,
        [name, &target](const CLI::results_t& results) {
            const std::string& text = results.back();
            const TypedNumber<std::uint64_t> number = readUnsignedNumber(text);
            // An out-of-range number gets a message giving the bounds 0 and the uint64 maximum;
            // any other non-number gets notANumberMessage.
            if (number.kind == TypedNumber<std::uint64_t>::Kind::OutOfRange) {
                throw CLI::ValidationError(
                    name,
                    outOfRangeMessage(text, "0",
                                      std::to_string(std::numeric_limits<std::uint64_t>::max())));
            }
            if (number.kind != TypedNumber<std::uint64_t>::Kind::Number) {
                throw CLI::ValidationError(name, notANumberMessage(text));
            }
            target = number.value;
            return true;
        },
        description);
    option->type_name("UINT64");
    return option;
}

}  // namespace quillmark::cli
