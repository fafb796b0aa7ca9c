/*
 * Stands in for the app's Dialogs in tests. Each dialog call appends a Box naming its kind, title
 * and text to boxes. It then takes its return value off the front of the matching scripted list,
 * or returns an empty or Cancel result once that list runs dry. Progress boxes write into the same
 * object's lists, so a test reads every record from the one ScriptedDialogs afterwards.
 */
#include "ui/scripted_dialogs.h"

namespace quillmark::testkit {

void ScriptedDialogs::information(QWidget*, const QString& title, const QString& text) {
    boxes.append({QStringLiteral("information"), title, text});
}

void ScriptedDialogs::warning(QWidget*, const QString& title, const QString& text) {
    boxes.append({QStringLiteral("warning"), title, text});
}

void ScriptedDialogs::error(QWidget*, const QString& title, const QString& text) {
    boxes.append({QStringLiteral("error"), title, text});
}

Dialogs::Answer ScriptedDialogs::askYesNo(QWidget*, const QString& title, const QString& text) {
    boxes.append({QStringLiteral("askYesNo"), title, text});
    return nextAnswer();
}

Dialogs::Answer ScriptedDialogs::askYesNoCancel(QWidget*, const QString& title,
                                                const QString& text) {
    boxes.append({QStringLiteral("askYesNoCancel"), title, text});
    return nextAnswer();
}

QStringList ScriptedDialogs::openFiles(QWidget*, const QString& title,
                                       const QStringList& nameFilters) {
    // The filters are joined by ";;" so a test compares one string; {"*.txt", "*.md"} is stored as
    // "*.txt;;*.md".
    boxes.append({QStringLiteral("openFiles"), title, nameFilters.join(QStringLiteral(";;"))});
    return fileChoices.isEmpty() ? QStringList() : fileChoices.takeFirst();
}

QString ScriptedDialogs::chooseFolder(QWidget* parent, const QString& title) {
    // Forwards with an empty initial folder, so both overloads record the same kind and each adds
    // one entry to folderStarts.
    return chooseFolder(parent, title, QString());
}

QString ScriptedDialogs::chooseFolder(QWidget*, const QString& title,
                                      const QString& initialFolder) {
    // The Box text stays empty. The initial folder goes to folderStarts instead, one entry per
    // call, even when no choice is scripted.
    boxes.append({QStringLiteral("chooseFolder"), title, QString()});
    folderStarts.append(initialFolder);
    return folderChoices.isEmpty() ? QString() : folderChoices.takeFirst();
}

QString ScriptedDialogs::saveFile(QWidget*, const QString& title, const QStringList& nameFilters,
                                  const QString& initialFolder, const QString& initialName) {
    boxes.append({QStringLiteral("saveFile"), title, nameFilters.join(QStringLiteral(";;"))});
    saveStarts.append({initialFolder, initialName});
    return saveChoices.isEmpty() ? QString() : saveChoices.takeFirst();
}

bool ScriptedDialogs::openWithAssociatedProgram(const QString& path) {
    opened.append(path);
    return openSucceeds;
}

bool ScriptedDialogs::openFileWithAssociatedProgram(const QByteArray& path) {
    openedFiles.append(path);
    return openSucceeds;
}

Dialogs::Answer ScriptedDialogs::nextAnswer() {
    // An empty answers list yields Cancel, so an unscripted question reads as the user backing
    // out.
    return answers.isEmpty() ? Answer::Cancel : answers.takeFirst();
}

namespace {

class ScriptedProgressBox final : public ProgressBox {
  public:
    explicit ScriptedProgressBox(ScriptedDialogs& owner) : owner_(owner) {}
    void update(std::size_t, std::size_t, const QString& text) override {
        owner_.progressTexts.append(text);
        // Once a text starting with cancelWhenShown has appeared, pressed_ stays true for the rest
        // of this box's life. An empty cancelWhenShown never presses.
        pressed_ = pressed_ ||
                   (!owner_.cancelWhenShown.isEmpty() && text.startsWith(owner_.cancelWhenShown));
        if (owner_.onUpdate) {
            owner_.onUpdate();
        }
    }
    bool cancelRequested() override { return pressed_; }

  private:
    ScriptedDialogs& owner_;
    bool pressed_ = false;
};

}  // namespace

std::unique_ptr<ProgressBox> ScriptedDialogs::openProgress(QWidget*, const QString& title) {
    progressTitles.append(title);
    // The box keeps a reference to this object, so it must not outlive the ScriptedDialogs that
    // opened it.
    return std::make_unique<ScriptedProgressBox>(*this);
}

}  // namespace quillmark::testkit
