#include "cli/cli_reference.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillmark::cli {
namespace {

// How an option's value is completed.
enum class ValueKind {
    None,     // a flag
    Words,    // one of its choices
    Folders,  // a folder (DIR)
    Files,    // a file or a list of names
    Text,     // free text: nothing to offer
};

struct OptionEntry {
    std::vector<std::string> names;  // "-0", "--null"; empty for a positional
    std::string positional;          // "FILE"
    std::string valueName;           // "DIR", "crlf|lf|keep"
    std::vector<std::string> choices;
    ValueKind kind = ValueKind::None;
    bool repeats = false;
    bool required = false;
    std::string description;
    std::string defaultText;
    std::vector<std::string> needs;
    std::vector<std::string> excludes;
};

struct CommandEntry {
    std::string name;
    std::string description;
    std::vector<OptionEntry> options;  // the positional ones too
};

std::vector<std::string> splitList(std::string_view text, char separator) {
    std::vector<std::string> items;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(separator, start), text.size());
        items.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return items;
}

// The choices a validator describes: IsMember's "{a,b}", or a short range
// "[0 - 6]" of whole numbers.
std::vector<std::string> choicesOf(std::string_view typeName) {
    const std::size_t open = typeName.find(":{");
    if (open != std::string_view::npos) {
        const std::size_t close = typeName.find('}', open);
        return splitList(typeName.substr(open + 2, close - open - 2), ',');
    }
    const std::size_t range = typeName.find(" in [");
    if (range != std::string_view::npos) {
        const std::string bounds(typeName.substr(range + 5));
        char* end = nullptr;
        const long low = std::strtol(bounds.c_str(), &end, 10);
        const long high = std::strtol(end + 3, nullptr, 10);  // after " - "
        if (high >= low && high - low <= 20) {
            std::vector<std::string> values;
            for (long value = low; value <= high; ++value) {
                values.push_back(std::to_string(value));
            }
            return values;
        }
    }
    return {};
}

bool isGenericTypeName(std::string_view name) {
    return name == "TEXT" || name == "INT" || name == "UINT" || name == "FLOAT" || name.empty();
}

OptionEntry entryOf(const CLI::Option& option) {
    OptionEntry entry;
    for (const std::string& name : option.get_snames()) {
        entry.names.push_back("-" + name);
    }
    for (const std::string& name : option.get_lnames()) {
        entry.names.push_back("--" + name);
    }
    if (!option.nonpositional()) {
        entry.positional = option.get_name(true);
    }
    entry.description = option.get_description();
    entry.defaultText = option.get_default_str();
    entry.required = option.get_required();
    entry.repeats = option.get_expected_max() > 1 || option.get_items_expected_max() > 1 ||
                    (option.get_multi_option_policy() == CLI::MultiOptionPolicy::TakeAll &&
                     option.get_items_expected_max() > 0);
    for (const CLI::Option* other : option.get_needs()) {
        entry.needs.push_back(other->get_name());
    }
    for (const CLI::Option* other : option.get_excludes()) {
        entry.excludes.push_back(other->get_name());
    }
    if (option.get_items_expected_max() == 0) {
        return entry;
    }
    const std::string typeName = option.get_type_name();
    const std::string base = typeName.substr(0, typeName.find(':'));
    entry.choices = choicesOf(typeName);
    if (!entry.choices.empty()) {
        entry.kind = ValueKind::Words;
    } else if (base == "DIR") {
        entry.kind = ValueKind::Folders;
    } else if (!entry.positional.empty() || base == "LIST" || base == "PATH" || base == "FILE" ||
               base == "IMAGE") {
        entry.kind = ValueKind::Files;
    } else {
        entry.kind = ValueKind::Text;
    }
    if (!entry.choices.empty() && isGenericTypeName(base)) {
        std::string joined;
        for (const std::string& choice : entry.choices) {
            joined += (joined.empty() ? "" : "|") + choice;
        }
        entry.valueName = joined;
    } else {
        entry.valueName = base.empty() ? "VALUE" : base;
    }
    return entry;
}

std::vector<CommandEntry> commandsOf(const CLI::App& app) {
    std::vector<CommandEntry> commands;
    for (const CLI::App* command : app.get_subcommands({})) {
        if (command->get_group().empty()) {
            continue;  // hidden
        }
        CommandEntry entry{command->get_name(), command->get_description(), {}};
        for (const CLI::Option* option : command->get_options()) {
            if (!option->get_group().empty()) {
                entry.options.push_back(entryOf(*option));
            }
        }
        commands.push_back(std::move(entry));
    }
    return commands;
}

std::string joined(const std::vector<std::string>& items, std::string_view separator) {
    std::string out;
    for (const std::string& item : items) {
        out += (out.empty() ? "" : std::string(separator)) + item;
    }
    return out;
}

// ---- man page ----

// Text as roff shows it as written: backslashes and minus signs escaped, a
// leading control character defused, one line.
std::string roff(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-') {
            out += "\\-";
        } else if (c == '\n') {
            out += ' ';
        } else {
            out += c;
        }
    }
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) {
        out.insert(0, "\\&");
    }
    return out;
}

std::string withStop(std::string text) {
    if (!text.empty() && text.back() != '.') {
        text += '.';
    }
    return text;
}

std::string sentence(const std::string& lead, const std::vector<std::string>& names) {
    return names.empty() ? "" : " " + lead + " " + joined(names, ", ") + ".";
}

std::string manOption(const OptionEntry& option) {
    std::string head;
    if (option.names.empty()) {
        head = "\\fI" + roff(option.positional) + "\\fR" + (option.repeats ? "..." : "");
    } else {
        for (const std::string& name : option.names) {
            head += (head.empty() ? "" : ", ") + ("\\fB" + roff(name) + "\\fR");
        }
        if (option.kind != ValueKind::None) {
            head += " \\fI" + roff(option.valueName) + "\\fR";
        }
    }
    std::string text = withStop(option.description);
    if (!option.defaultText.empty()) {
        text += " Default: " + option.defaultText + ".";
    }
    if (option.repeats && !option.names.empty()) {
        text += " May be given more than once.";
    }
    if (option.required) {
        text += " Required.";
    }
    text += sentence("Needs", option.needs) + sentence("Not with", option.excludes);
    return ".TP\n" + head + "\n" + roff(text) + "\n";
}

std::string manSynopsis(const std::string& program, const CommandEntry& command) {
    std::string line = "\\fB" + roff(program + " " + command.name) + "\\fR";
    bool hasOptions = false;
    std::string positionals;
    for (const OptionEntry& option : command.options) {
        if (option.names.empty()) {
            const std::string name =
                "\\fI" + roff(option.positional) + "\\fR" + (option.repeats ? "..." : "");
            positionals += option.required ? " " + name : " [" + name + "]";
        } else {
            hasOptions = true;
        }
    }
    return line + (hasOptions ? " [\\fIoptions\\fR]" : "") + positionals + "\n";
}

// ---- bash ----

std::string bashWords(const OptionEntry& option) {
    switch (option.kind) {
        case ValueKind::None:
            return "flag";
        case ValueKind::Words:
            return "words " + joined(option.choices, " ");
        case ValueKind::Folders:
            return "dirs";
        case ValueKind::Files:
            return "files";
        case ValueKind::Text:
            return "text";
    }
    return "text";
}

// ---- zsh ----

// A text inside single quotes and an _arguments description.
std::string zshText(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '\'') {
            out += "'\\''";
        } else if (c == '[' || c == ']' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

std::string zshAction(const OptionEntry& option) {
    switch (option.kind) {
        case ValueKind::None:
            return "";
        case ValueKind::Words:
            return ":" + zshText(option.valueName) + ":(" + joined(option.choices, " ") + ")";
        case ValueKind::Folders:
            return ":folder:_files -/";
        case ValueKind::Files:
            return ":file:_files";
        case ValueKind::Text:
            return ":" + zshText(option.valueName) + ": ";
    }
    return "";
}

std::string zshSpec(const OptionEntry& option) {
    if (option.names.empty()) {
        return std::string(option.repeats ? "'*" : "'") + ":" + zshText(option.positional) +
               ":_files'";
    }
    std::string specs;
    for (const std::string& name : option.names) {
        std::string spec = (option.repeats ? "*" : "") + name;
        if (option.kind != ValueKind::None) {
            spec += name.starts_with("--") ? "=" : "+";
        }
        spec += "[" + zshText(option.description) + "]" + zshAction(option);
        specs += (specs.empty() ? "" : " \\\n                ") + ("'" + spec + "'");
    }
    return specs;
}

}  // namespace

std::string manPageCommands(const CLI::App& app) {
    std::string out;
    for (const CommandEntry& command : commandsOf(app)) {
        out += ".SS " + command.name + "\n" + manSynopsis(app.get_name(), command) + ".PP\n" +
               roff(withStop(command.description)) + "\n";
        for (const OptionEntry& option : command.options) {
            out += manOption(option);
        }
    }
    return out;
}

namespace {

// Every "@NAME@" of the template replaced by its value.
std::string filled(std::string text,
                   const std::vector<std::pair<std::string, std::string>>& values) {
    for (const auto& [name, value] : values) {
        const std::string mark = "@" + name + "@";
        for (std::size_t at = text.find(mark); at != std::string::npos;
             at = text.find(mark, at + value.size())) {
            text.replace(at, mark.size(), value);
        }
    }
    return text;
}

constexpr const char* kBashTemplate = R"(# bash completion for @PROGRAM@
# Generated by "@PROGRAM@ --print-reference bash" from its own commands; do not edit.

@FUNCTION@_commands="@COMMANDS@"

# The options of a command.
@FUNCTION@_options()
{
    case $1 in
@OPTIONS@        *) REPLY="" ;;
    esac
}

# What follows an option: flag (nothing), words CHOICES..., dirs, files or text.
@FUNCTION@_value()
{
    case "$1 $2" in
@VALUES@        *) REPLY="" ;;
    esac
}

@FUNCTION@()
{
    local cur prev words cword split
    _init_completion -s || return

    if ((cword == 1)) || [[ ${words[1]} == -* ]]; then
        COMPREPLY=($(compgen -W "$@FUNCTION@_commands --help --version" -- "$cur"))
        return
    fi
    local command=${words[1]} REPLY
    if [[ $prev == -* ]]; then
        @FUNCTION@_value "$command" "$prev"
        case $REPLY in
            words\ *)
                COMPREPLY=($(compgen -W "${REPLY#words }" -- "$cur"))
                return
                ;;
            dirs) _filedir -d; return ;;
            files) _filedir; return ;;
            text) return ;;
        esac
    fi
    $split && return
    if [[ $cur == -* ]]; then
        @FUNCTION@_options "$command"
        COMPREPLY=($(compgen -W "$REPLY" -- "$cur"))
        return
    fi
    case $command in
        @TAKING_FILES@) _filedir ;;
    esac
}
complete -F @FUNCTION@ @PROGRAM@
)";

constexpr const char* kZshTemplate = R"(#compdef @PROGRAM@
# zsh completion for @PROGRAM@
# Generated by "@PROGRAM@ --print-reference zsh" from its own commands; do not edit.

_@PROGRAM@() {
    local -a commands
    commands=(
@COMMANDS@    )
    if (( CURRENT == 2 )); then
        _describe -t commands 'command' commands
        return
    fi
    local command=$words[2]
    shift words
    (( CURRENT-- ))
    case $command in
@CASES@    esac
}

_@PROGRAM@ "$@"
)";

}  // namespace

std::string bashCompletion(const CLI::App& app) {
    std::vector<std::string> names;
    std::vector<std::string> takingFiles;
    std::string optionCases;
    std::string valueCases;
    for (const CommandEntry& command : commandsOf(app)) {
        names.push_back(command.name);
        std::vector<std::string> options;
        for (const OptionEntry& option : command.options) {
            if (option.names.empty()) {
                takingFiles.push_back(command.name);
            }
            for (const std::string& name : option.names) {
                options.push_back(name);
                valueCases += "        \"" + command.name + " " + name + "\") REPLY=\"" +
                              bashWords(option) + "\" ;;\n";
            }
        }
        optionCases += "        " + command.name + ") REPLY=\"" + joined(options, " ") + "\" ;;\n";
    }
    std::string function = "_" + app.get_name();
    std::replace(function.begin(), function.end(), '-', '_');
    return filled(kBashTemplate,
                  {{"PROGRAM", app.get_name()},
                   {"FUNCTION", function},
                   {"COMMANDS", joined(names, " ")},
                   {"OPTIONS", optionCases},
                   {"VALUES", valueCases},
                   {"TAKING_FILES", takingFiles.empty() ? "\"\"" : joined(takingFiles, "|")}});
}

std::string zshCompletion(const CLI::App& app) {
    std::string commands;
    std::string cases;
    for (const CommandEntry& command : commandsOf(app)) {
        commands +=
            "        '" + zshText(command.name) + ":" + zshText(command.description) + "'\n";
        cases += "        (" + command.name + ")\n            _arguments -s -S \\\n";
        for (std::size_t i = 0; i < command.options.size(); ++i) {
            cases += "                " + zshSpec(command.options[i]) +
                     (i + 1 < command.options.size() ? " \\\n" : "\n");
        }
        cases += "            ;;\n";
    }
    return filled(kZshTemplate,
                  {{"PROGRAM", app.get_name()}, {"COMMANDS", commands}, {"CASES", cases}});
}

void addReferenceOption(CLI::App& app) {
    app.add_option_function<std::string>(
           "--print-reference",
           [&app](const std::string& kind) {
               std::cout << (kind == "man"    ? manPageCommands(app)
                             : kind == "bash" ? bashCompletion(app)
                                              : zshCompletion(app));
               std::cout.flush();
               throw CLI::Success();
           },
           "")
        ->check(CLI::IsMember({"man", "bash", "zsh"}))
        ->group("");
}

}  // namespace quillmark::cli
