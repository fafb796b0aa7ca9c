#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <cstddef>
#include <memory>

#include "common/notice.h"

class QFileDialog;
class QWidget;

namespace quillmark {

// The progress of a long run as the window shows it; the window updates it
// from its own thread and asks it whether the user pressed "取消".
class ProgressBox {
  public:
    virtual ~ProgressBox() = default;
    virtual void update(std::size_t done, std::size_t total, const QString& text) = 0;
    virtual bool cancelRequested() = 0;
};

// Every message box, question, file dialog and "open with the associated
// program" of the window goes through this seam: the program uses QtDialogs,
// window tests a scripted implementation that records and answers.
class Dialogs {
  public:
    enum class Answer { Yes, No, Cancel };

    virtual ~Dialogs() = default;

    virtual void information(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual void warning(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual void error(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual Answer askYesNo(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual Answer askYesNoCancel(QWidget* parent, const QString& title, const QString& text) = 0;

    // An empty list / text when the user cancels.
    virtual QStringList openFiles(QWidget* parent, const QString& title,
                                  const QStringList& nameFilters) = 0;
    virtual QString chooseFolder(QWidget* parent, const QString& title) = 0;
    // Opens in initialFolder when it is a folder; otherwise as the one
    // above.
    virtual QString chooseFolder(QWidget* parent, const QString& title,
                                 const QString& initialFolder) {
        (void)initialFolder;
        return chooseFolder(parent, title);
    }
    // Opens in initialFolder with initialName filled in; with no folder,
    // where the user last was.
    virtual QString saveFile(QWidget* parent, const QString& title, const QStringList& nameFilters,
                             const QString& initialFolder, const QString& initialName) = 0;

    // False when the desktop could not open it.
    virtual bool openWithAssociatedProgram(const QString& path) = 0;
    // The same for a file given by the bytes of its name, so that a name
    // that is not UTF-8 opens too. By default the name goes as text.
    virtual bool openFileWithAssociatedProgram(const QByteArray& path);

    // Shows a core notice in the box of its kind.
    void show(QWidget* parent, const Notice& notice);

    // A box showing a long run's progress with a "取消" button; it closes
    // when the returned object goes. Null: no box (the run cannot be
    // cancelled from it).
    virtual std::unique_ptr<ProgressBox> openProgress(QWidget* parent, const QString& title) {
        (void)parent;
        (void)title;
        return nullptr;
    }
};

class QtDialogs final : public Dialogs {
  public:
    void information(QWidget* parent, const QString& title, const QString& text) override;
    void warning(QWidget* parent, const QString& title, const QString& text) override;
    void error(QWidget* parent, const QString& title, const QString& text) override;
    Answer askYesNo(QWidget* parent, const QString& title, const QString& text) override;
    Answer askYesNoCancel(QWidget* parent, const QString& title, const QString& text) override;
    QStringList openFiles(QWidget* parent, const QString& title,
                          const QStringList& nameFilters) override;
    QString chooseFolder(QWidget* parent, const QString& title) override;
    QString chooseFolder(QWidget* parent, const QString& title,
                         const QString& initialFolder) override;
    QString saveFile(QWidget* parent, const QString& title, const QStringList& nameFilters,
                     const QString& initialFolder, const QString& initialName) override;
    bool openWithAssociatedProgram(const QString& path) override;
    bool openFileWithAssociatedProgram(const QByteArray& path) override;
    std::unique_ptr<ProgressBox> openProgress(QWidget* parent, const QString& title) override;

  private:
    // Where the user last was in a file or folder dialog during this run;
    // the next dialog opens there. Empty until then (the working folder).
    QString lastFolder_;
};

// The file URL of a name's bytes, relative ones taken from the working
// folder; bytes that are not UTF-8 stay percent-encoded as they are.
QUrl localFileUrl(const QByteArray& path);

// A file dialog as the program opens it: in folder, with the type list,
// and large enough for its columns (Qt's own opens at 600 by 412 and cuts
// the names).
std::unique_ptr<QFileDialog> makeFileDialog(QWidget* parent, const QString& title,
                                            const QString& folder,
                                            const QStringList& nameFilters = {});
inline constexpr int kFileDialogWidth = 960;
inline constexpr int kFileDialogHeight = 600;

}  // namespace quillmark
