#include "app/qt_translation.h"

#include <QApplication>
#include <QByteArray>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <clocale>
#include <cstring>
#include <optional>

namespace quillmark {
namespace {

// Qt 6 asks for these under a context its Chinese file does not know yet.
class MissingQtTexts final : public QTranslator {
  public:
    using QTranslator::QTranslator;

    QString translate(const char* context, const char* sourceText, const char* disambiguation,
                      int n) const override {
        (void)disambiguation;
        (void)n;
        if (context == nullptr || sourceText == nullptr ||
            std::strcmp(context, "QAbstractFileIconProvider") != 0) {
            return {};
        }
        static const struct {
            const char* english;
            const char* chinese;
        } texts[] = {{"Folder", "文件夹"},     {"File Folder", "文件夹"}, {"Drive", "驱动器"},
                     {"Shortcut", "快捷方式"}, {"Alias", "别名"},         {"Unknown", "未知"}};
        for (const auto& text : texts) {
            if (std::strcmp(sourceText, text.english) == 0) {
                return QString::fromUtf8(text.chinese);
            }
        }
        return {};
    }

    bool isEmpty() const override { return false; }
};

// An environment variable as it was, put back when this goes.
class SavedVariable {
  public:
    explicit SavedVariable(const char* name) : name_(name) {
        if (qEnvironmentVariableIsSet(name)) {
            value_ = qgetenv(name);
        }
    }
    ~SavedVariable() {
        if (value_) {
            qputenv(name_, *value_);
        } else {
            qunsetenv(name_);
        }
    }
    SavedVariable(const SavedVariable&) = delete;
    SavedVariable& operator=(const SavedVariable&) = delete;

  private:
    const char* name_;
    std::optional<QByteArray> value_;
};

}  // namespace

QTranslator* installQtChineseTranslation(QCoreApplication& application) {
    auto* translator = new QTranslator(&application);
    if (!translator->load(QStringLiteral("qtbase_zh_CN"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return nullptr;
    }
    QCoreApplication::installTranslator(translator);
    return translator;
}

QTranslator* installMissingQtTexts(QCoreApplication& application) {
    auto* translator = new MissingQtTexts(&application);
    QCoreApplication::installTranslator(translator);
    return translator;
}

std::unique_ptr<QApplication> makeChineseApplication(int& argc, char** argv) {
    std::unique_ptr<QApplication> application;
    {
        // Qt reads the system locale (its file dialogs' dates and sizes) once,
        // from LC_ALL first, while the application is made.
        const SavedVariable saved("LC_ALL");
        qputenv("LC_ALL", "zh_CN.UTF-8");
        application = std::make_unique<QApplication>(argc, argv);
        (void)QLocale::system();
    }
    // The application set the C library's locale from the environment: its
    // categories are the session's again, but for the character type, which
    // Qt chooses for itself (it must be UTF-8 for Qt).
    for (const int category : {LC_NUMERIC, LC_TIME, LC_COLLATE, LC_MONETARY, LC_MESSAGES}) {
        std::setlocale(category, "");
    }
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    // Without the file Qt's own buttons stay in English; nothing else changes.
    installQtChineseTranslation(*application);
    installMissingQtTexts(*application);
    return application;
}

}  // namespace quillmark
