#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/dialogs.h"
#include "app/qt_translation.h"
#include "app/rerurireva.h"
#include "common/fs_path.h"
#include "common/random.h"
#include "filelist/given_path.h"
#include "output/temporary_files.h"
#include "zhconv/zhconv.h"

namespace {

bool isOneOf(std::string_view argument, std::initializer_list<std::string_view> names) {
    for (const std::string_view name : names) {
        if (argument == name) {
            return true;
        }
    }
    return false;
}

// What comes before "--" on the command line.
bool asks(int argc, char** argv, std::initializer_list<std::string_view> names) {
    for (int i = 1; i < argc && std::string_view(argv[i]) != "--"; ++i) {
        if (isOneOf(argv[i], names)) {
            return true;
        }
    }
    return false;
}

// Without a display Qt aborts with a long plugin message; say it plainly.
bool hasDisplay(int argc, char** argv) {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') {
            return true;
        }
    }
    return asks(argc, argv, {"-platform", "--platform"});
#else
    (void)argc;
    (void)argv;
    return true;
#endif
}

void describeCommandLine(QCommandLineParser& parser) {
    parser.setApplicationDescription(QStringLiteral(
        "Quillmark：批量处理文本文件（更名、替换、水印、合并、分割、转码）。\n"
        "命令行上的文件加入文件列表；文件夹像“++”一样，按两个过滤条件加入其中的文件。"));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("路径"),
                                 QStringLiteral("加入文件列表的文件或文件夹"),
                                 QStringLiteral("[文件或文件夹...]"));
}

// --help and --version print and exit as a Qt program's do, also without a
// display; an unknown option is refused so.
void answerWithoutWindow(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    quillmark::installQtChineseTranslation(application);
    QCommandLineParser parser;
    describeCommandLine(parser);
    parser.process(application);
}

// The files and folders named, as the bytes of their names (a name that is
// not UTF-8 stays what it is), made absolute: what the application left of
// argv once it took its own options.
std::vector<std::string> namedPaths(int argc, char** argv) {
    std::vector<std::string> paths;
    const std::filesystem::path working = std::filesystem::current_path();
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (options && argument == "--") {
            options = false;
            continue;
        }
        if (options && argument.size() > 1 && argument[0] == '-') {
            continue;
        }
        paths.push_back(quillmark::pathToUtf8(
            quillmark::normalisedPath(quillmark::pathFromUtf8(argument), working)));
    }
    return paths;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication::setApplicationName(QStringLiteral("quillmark"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUILLMARK_VERSION));
    // A platform named on the command line is the application's to take.
    const bool answersAlone = asks(argc, argv, {"-h", "--help", "-?", "-v", "--version"}) &&
                              !asks(argc, argv, {"-platform", "--platform"});
    if (answersAlone || !hasDisplay(argc, argv)) {
        answerWithoutWindow(argc, argv);
        std::fputs(
            "quillmark: no display found; run it in a desktop session, "
            "or headless under xvfb-run (xvfb-run -a quillmark).\n",
            stderr);
        return 1;
    }
    // The conversion maps are built once, before the window exists.
    quillmark::registerShippedTables();
    // An interrupted repair leaves no temporary file behind.
    quillmark::installTemporaryCleanup();
    const std::unique_ptr<QApplication> application = quillmark::makeChineseApplication(argc, argv);
    QCommandLineParser parser;
    describeCommandLine(parser);
    parser.process(*application);
    quillmark::QtDialogs dialogs;
    quillmark::Random random = quillmark::makeSystemSeededRandom();
    quillmark::rerurireva window(dialogs, random);
    window.startUp();
    window.addStartPaths(namedPaths(argc, argv));
    return window.showWindow();
}
