#pragma once

#include <QByteArray>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <memory>

#include "app/rerurireva.h"
#include "common/random.h"
#include "ui/scripted_dialogs.h"

namespace quillmark::testkit {

// A fresh temporary working directory, entered for the fixture's lifetime, and
// a window built in it with scripted dialogs and a seeded generator.
class WindowFixture {
  public:
    // The window's undo journals go to a state folder of the fixture's own.
    WindowFixture() : previous_(QDir::currentPath()), previousState_(qgetenv("XDG_STATE_HOME")) {
        QDir::setCurrent(dir_.path());
        qputenv("XDG_STATE_HOME", state_.path().toLocal8Bit());
    }
    ~WindowFixture() {
        window_.reset();
        QDir::setCurrent(previous_);
        qputenv("XDG_STATE_HOME", previousState_);
    }
    WindowFixture(const WindowFixture&) = delete;
    WindowFixture& operator=(const WindowFixture&) = delete;

    // Builds the window and runs the start-up steps (not the event loop).
    // Its installed copies of images and help document are those in
    // `installed`, by default a folder that does not exist.
    rerurireva& start() {
        window_ = std::make_unique<rerurireva>(dialogs, random);
        window_->setInstalledResources(installed.isEmpty() ? dir_.filePath(QStringLiteral("none"))
                                                           : installed);
        window_->startUp();
        return *window_;
    }
    // Drops the window, as closing the program would.
    void stop() { window_.reset(); }

    QString path(const QString& name) const { return dir_.filePath(name); }
    QDir dir() const { return QDir(dir_.path()); }

    ScriptedDialogs dialogs;
    Random random{20240601};
    QString installed;

    QString statePath() const { return state_.path(); }

  private:
    QString previous_;
    QByteArray previousState_;
    QTemporaryDir dir_;
    QTemporaryDir state_;
    std::unique_ptr<rerurireva> window_;
};

// A file's bytes; empty when it cannot be read.
inline QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A file's bytes; "<missing>" when it cannot be read.
inline QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

inline void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Selects an entry as the user does, so the pick's handler runs.
inline void pick(QComboBox* combo, int index) {
    combo->setCurrentIndex(index);
    emit combo->activated(index);
}

// A drop-down's entries, in order.
inline QStringList entries(const QComboBox* combo) {
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i) {
        texts << combo->itemText(i);
    }
    return texts;
}

// The texts of one column of the preview table, top to bottom.
inline QStringList column(const QTreeWidget* tree, int index) {
    QStringList texts;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        texts << tree->topLevelItem(i)->text(index);
    }
    return texts;
}

}  // namespace quillmark::testkit
