// How long the rename preview handler takes for a long file list, the time
// the window does not respond after "预览 >>". Runs offscreen.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QTreeWidget>

#include "app/dialogs.h"
#include "app/rerurireva.h"

namespace {

// Every message is swallowed, every question answers No or Cancel, and every file or folder
// chooser returns empty, so a handler that asks something returns at once instead of waiting for a
// person.
class SilentDialogs final : public quillmark::Dialogs {
  public:
    void information(QWidget*, const QString&, const QString&) override {}
    void warning(QWidget*, const QString&, const QString&) override {}
    void error(QWidget*, const QString&, const QString&) override {}
    Answer askYesNo(QWidget*, const QString&, const QString&) override { return Answer::No; }
    Answer askYesNoCancel(QWidget*, const QString&, const QString&) override {
        return Answer::Cancel;
    }
    QStringList openFiles(QWidget*, const QString&, const QStringList&) override { return {}; }
    QString chooseFolder(QWidget*, const QString&) override { return {}; }
    QString saveFile(QWidget*, const QString&, const QStringList&, const QString&,
                     const QString&) override {
        return {};
    }
    bool openWithAssociatedProgram(const QString&) override { return false; }
};

// Builds one window per benchmark and fills it once, outside the timed loop. Only the handler and
// the event processing after it are timed. The handler is passed as a pointer to member so both
// previews share the same setup.
void renamePreview(benchmark::State& state, void (quillmark::rerurireva::*handler)()) {
    SilentDialogs dialogs;
    quillmark::Random random(1);
    quillmark::rerurireva window(dialogs, random);
    window.startUp();
    window.ctrl_textRenameFind->setText(QStringLiteral("_第"));
    window.ctrl_textRenameReplace->setText(QStringLiteral("_Ch"));
    // Zero-padding to five digits gives every name the same length, so i = 7 yields "00007" and i
    // = 9999 yields "09999". Each of the 10000 names is distinct and contains the find text once.
    for (int i = 0; i < state.range(0); ++i) {
        window.ctrl_listSourceFilePath->addItem(
            QStringLiteral("/home/reader/novels/雄姿英发_第%1章_都上岭去把关隘.txt")
                .arg(i, 5, 10, QLatin1Char('0')));
    }
    // Each iteration previews the same unchanged list. processEvents is inside the timed loop, so
    // the work the handler leaves queued for the event loop is counted too.
    for (auto _ : state) {
        (window.*handler)();
        QApplication::processEvents();
    }
    // The check runs after timing: the table must end with one top-level row per source name,
    // otherwise the result is marked as an error rather than reported as a full preview.
    if (window.ctrl_tree->topLevelItemCount() != state.range(0)) {
        state.SkipWithError("the preview did not fill the table");
    }
    // Counting iterations times names lets the report show names per second.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void findReplacePreview(benchmark::State& state) {
    renamePreview(state, &quillmark::rerurireva::but_RenameReplacePreview_clicked);
}
void traditionalToSimplifiedPreview(benchmark::State& state) {
    renamePreview(state, &quillmark::rerurireva::but_RenameRulesPreview_clicked);
}

}  // namespace

// Arg sets state.range(0), the number of names listed.
BENCHMARK(findReplacePreview)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(traditionalToSimplifiedPreview)->Arg(10000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // Set before QApplication is constructed, because the platform is chosen then.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
