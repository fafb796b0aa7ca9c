// Long runs off the window's thread: the progress box, cancel, and the
// controls that must wait for the run.
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "app/controls.h"
#include "app/dialogs.h"
#include "app/rerurireva.h"
#include "output/stale_temporaries.h"
#include "output/temporary_files.h"

namespace quillmark {
namespace {

// Upper bound on the interval between the window's reads of the progress, in milliseconds.
constexpr int kPollMilliseconds = 50;

// What the workers last reported, read by the window's timer.
struct SharedProgress {
    // Guards done, total and current, which the workers write and the window's timer copies out;
    // cancel is atomic and needs no lock.
    std::mutex mutex;
    std::size_t done = 0;
    std::size_t total = 0;
    std::string current;
    std::atomic<bool> cancel{false};
};

// Only the last path component is shown: done 3, total 10 and current "/in/a/b.txt" give "正在处理
// 3/10：b.txt".
QString progressText(std::size_t done, std::size_t total, const std::string& current) {
    const QString name = QFileInfo(QString::fromStdString(current)).fileName();
    return QStringLiteral("正在处理 %1/%2：%3").arg(done).arg(total).arg(name);
}

}  // namespace

// Collects only the controls that are enabled now, so re-enabling the returned list afterwards
// leaves any control that was already disabled as it was.
std::vector<QWidget*> rerurireva::disableRunControls() {
    std::vector<QWidget*> disabled;
    // Every button starts a run or changes the list, except closing the
    // pane and the help.
    for (QPushButton* button : root.findChildren<QPushButton*>()) {
        if (button != ctrl_butRenameExtensionWindow && button != ctrl_butRegularHelp &&
            button->isEnabled()) {
            disabled.push_back(button);
        }
    }
    if (ctrl_listSourceFilePath->isEnabled()) {
        disabled.push_back(ctrl_listSourceFilePath);  // drops and keys change it too
    }
    for (QWidget* widget : disabled) {
        widget->setEnabled(false);
    }
    return disabled;
}

void rerurireva::runInBackground(const QString& title,
                                 const std::function<void(const RunSettings&)>& work) {
    // Each run tidies each folder it writes into once.
    forgetSweptFolders();
    // Held by shared_ptr because the progress callback keeps its own copy of it.
    auto shared = std::make_shared<SharedProgress>();
    RunSettings settings{.jobs = jobs_,
                         .cancel = &shared->cancel,
                         .progress = [shared, hook = progressHook_](const RunProgress& progress) {
                             {
                                 std::lock_guard guard(shared->mutex);
                                 shared->done = progress.done;
                                 shared->total = progress.total;
                                 shared->current.assign(progress.current);
                             }
                             if (hook) {
                                 hook(progress, shared->cancel);
                             }
                         }};
    const std::vector<QWidget*> disabled = disableRunControls();

    QEventLoop loop;
    std::exception_ptr error;
    // The lambda captures locals by reference; they stay alive because the join below comes before
    // this function returns.
    std::thread worker([&] {
        try {
            work(settings);
        } catch (...) {
            error = std::current_exception();
        }
        // Queued, the quit waits in the loop's queue, so a worker that finishes before exec starts
        // still ends the loop.
        QMetaObject::invokeMethod(
            &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });

    std::unique_ptr<ProgressBox> box;
    bool boxOpened = false;
    QElapsedTimer clock;
    clock.start();
    QTimer poll;
    // The box opens on the first tick after progressDelayMs_ has passed, so a run shorter than
    // that shows none.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!boxOpened) {
            if (clock.elapsed() < progressDelayMs_) {
                return;
            }
            box = dialogs_.openProgress(&root, title);
            boxOpened = true;
        }
        // A Dialogs that returns no box leaves every tick with nothing to update or cancel.
        if (!box) {
            return;
        }
        std::size_t done = 0;
        std::size_t total = 0;
        std::string current;
        {
            std::lock_guard guard(shared->mutex);
            done = shared->done;
            total = shared->total;
            current = shared->current;
        }
        // Until a total arrives, the box is neither updated nor asked about 取消.
        if (total == 0) {
            return;  // no file started yet
        }
        box->update(done, total, progressText(done, total, current));
        if (box->cancelRequested()) {
            shared->cancel = true;
        }
    });
    // The interval is at least 1 and never exceeds the delay or 50 ms: a delay of 0 polls every 1
    // ms, 20 every 20 ms, 500 every 50 ms.
    poll.start(std::min(kPollMilliseconds, std::max(progressDelayMs_, 1)));
    loop.exec();
    // The loop has ended, so the work has finished; joining waits for the thread itself.
    worker.join();
    poll.stop();
    // Destroying the box closes it before the controls come back.
    box.reset();
    for (QWidget* widget : disabled) {
        widget->setEnabled(true);
    }
    // Each leftover temporary goes on its own line of a single warning.
    if (const std::vector<std::string> leftovers = takeLeftoverTemporaries(); !leftovers.empty()) {
        std::string text;
        for (const std::string& leftover : leftovers) {
            text += (text.empty() ? "" : "\n") + leftover;
        }
        dialogs_.show(&root, Notice{NoticeKind::Warning, title.toStdString(), text});
    }
    // Rethrown only after the box is gone and the controls are back, so a failed run leaves the
    // window usable.
    if (error) {
        std::rethrow_exception(error);
    }
}

StepRunner rerurireva::backgroundSteps() {
    // The runner captures this and must not be used after the window object is gone.
    return [this](std::string_view title, const std::function<void(const RunSettings&)>& step) {
        runInBackground(toQString(title), step);
    };
}

void rerurireva::showSourcesRunEnd(const std::vector<std::string>* kept,
                                   const std::vector<Notice>& notices) {
    // Null leaves the list as it is; a non-null list replaces it, clearing it when empty. Each
    // notice then shows in order.
    if (kept != nullptr) {
        ctrl_listSourceFilePath->clear();
        appendEntries(*kept);
    }
    for (const Notice& notice : notices) {
        dialogs_.show(&root, notice);
    }
}

}  // namespace quillmark
