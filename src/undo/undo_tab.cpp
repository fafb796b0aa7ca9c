// The window's undo: the "撤销" button at the right end of the tab row and
// Ctrl+Z, and every writing run recorded as one batch it can take back.
#include <QEvent>
#include <QKeySequence>
#include <QListWidget>
#include <QPalette>
#include <QPushButton>
#include <QShortcut>

#include <functional>
#include <optional>
#include <utility>

#include "app/controls.h"
#include "app/dialogs.h"
#include "app/fonts.h"
#include "app/rerurireva.h"
#include "common/errors.h"
#include "output/undo_recording.h"
#include "output/undo_store.h"
#include "undo/undo_run.h"

namespace quillmark {
namespace {

// Another program (quillmark-cli, a second window) may have recorded or
// undone a batch meanwhile: the button looks again when the window comes
// to the front.
class OnActivation final : public QObject {
  public:
    OnActivation(QObject* parent, std::function<void()> react)
        : QObject(parent), react_(std::move(react)) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::WindowActivate) {
            react_();
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    std::function<void()> react_;
};

}  // namespace

void rerurireva::createUndoButton() {
    undoStore_ = std::make_unique<UndoStore>(UndoStore::defaultFolder());
    ctrl_butUndo = new QPushButton(QStringLiteral("撤销"), &root);
    ctrl_butUndo->setObjectName(QStringLiteral("ctrl_butUndo"));
    ctrl_butUndo->setFont(songFont(9));
    // The help button's green, greyed like any control while nothing can
    // be undone.
    QPalette palette = ctrl_butUndo->palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::ButtonText, QColor(0x00, 0x99, 0x00));
    }
    ctrl_butUndo->setPalette(palette);
    ctrl_butUndo->setGeometry(430, 263, 60, 20);
    ctrl_butUndo->setEnabled(false);
    connect(ctrl_butUndo, &QPushButton::clicked, this, &rerurireva::but_Undo_clicked);
    // A text field's own Ctrl+Z (its typing) comes first while it has the
    // focus; the shortcut is the window's for everything else.
    auto* shortcut = new QShortcut(QKeySequence::Undo, &root);
    connect(shortcut, &QShortcut::activated, this, [this] {
        if (ctrl_butUndo->isEnabled()) {
            but_Undo_clicked();
        }
    });
    root.installEventFilter(new OnActivation(&root, [this] {
        if (ctrl_butUndo->isEnabled() || ctrl_listSourceFilePath->isEnabled()) {
            refreshUndoButton();  // not while a run holds the controls
        }
    }));
}

void rerurireva::refreshUndoButton() {
    const std::optional<JournalHeader> last = undoStore_->lastUndoable();
    ctrl_butUndo->setEnabled(last.has_value());
    createToolTip(ctrl_butUndo, toQString(last ? undoToolTip(*last) : kNothingToUndo));
}

void rerurireva::recordUndoable(std::string operation, const std::function<void()>& run) {
    UndoRecording recording(*undoStore_, std::move(operation));
    run();
    recording.finish();
    if (const std::optional<Notice> notice = recording.notice(kUndoTitle)) {
        dialogs_.show(&root, *notice);
    }
    refreshUndoButton();
}

void rerurireva::but_Undo_clicked() {
    const std::optional<JournalHeader> last = undoStore_->lastUndoable();
    if (!last) {
        refreshUndoButton();
        return;
    }
    if (dialogs_.askYesNo(&root, toQString(kUndoTitle), toQString(undoQuestion(*last))) !=
        Dialogs::Answer::Yes) {
        return;
    }
    UndoResult result;
    try {
        runInBackground(toQString(kUndoTitle), [&](const RunSettings& run) {
            result = runUndo(*undoStore_, last->id, run);
        });
    } catch (const Error& error) {
        dialogs_.show(&root, Notice{NoticeKind::Error, std::string(kUndoTitle), error.what()});
        refreshUndoButton();
        return;
    }
    // The list keeps its entries; a renamed file's entry follows its name
    // back.
    for (const auto& [now, back] : result.renamedBack) {
        for (int i = 0; i < ctrl_listSourceFilePath->count(); ++i) {
            if (entryAt(i) == now) {
                setEntryAt(i, back);
            }
        }
    }
    for (const Notice& notice : result.notices) {
        dialogs_.show(&root, notice);
    }
    refreshUndoButton();
}

}  // namespace quillmark
