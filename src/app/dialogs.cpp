/*
 * Implements the dialog seam for the real window. Dialogs::show routes a core notice to the box of
 * its kind, and QtDialogs answers each call with a modal QMessageBox or QFileDialog, opens files
 * through QDesktopServices and builds the progress box from a QProgressDialog. The file and folder
 * dialogs share lastFolder_: each accepted choice sets it, and the next dialog without a starting
 * folder of its own opens there. localFileUrl turns a name's bytes into a file URL so that names
 * that are not UTF-8 can still be opened.
 */
#include "app/dialogs.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QProgressDialog>
#include <QUrl>

namespace quillmark {

void Dialogs::show(QWidget* parent, const Notice& notice) {
    // The notice's strings are taken as UTF-8.
    const QString title = QString::fromStdString(notice.title);
    const QString text = QString::fromStdString(notice.text);
    // There is no default case: a kind outside these three shows nothing.
    switch (notice.kind) {
        case NoticeKind::Information:
            information(parent, title, text);
            break;
        case NoticeKind::Warning:
            warning(parent, title, text);
            break;
        case NoticeKind::Error:
            error(parent, title, text);
            break;
    }
}

bool Dialogs::openFileWithAssociatedProgram(const QByteArray& path) {
    // The base version decodes the bytes as QFile does and goes through the text overload;
    // QtDialogs overrides it to keep the bytes.
    return openWithAssociatedProgram(QFile::decodeName(path));
}

void QtDialogs::information(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox::information(parent, title, text);
}

void QtDialogs::warning(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox::warning(parent, title, text);
}

void QtDialogs::error(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox::critical(parent, title, text);
}

Dialogs::Answer QtDialogs::askYesNo(QWidget* parent, const QString& title, const QString& text) {
    // No is the default button, and any result but Yes, closing the box included, counts as No.
    const auto button = QMessageBox::question(parent, title, text,
                                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    return button == QMessageBox::Yes ? Answer::Yes : Answer::No;
}

Dialogs::Answer QtDialogs::askYesNoCancel(QWidget* parent, const QString& title,
                                          const QString& text) {
    // Cancel is the default; anything other than Yes or No, such as Escape or closing the box,
    // counts as Cancel.
    const auto button = QMessageBox::question(
        parent, title, text, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
        QMessageBox::Cancel);
    switch (button) {
        case QMessageBox::Yes:
            return Answer::Yes;
        case QMessageBox::No:
            return Answer::No;
        default:
            return Answer::Cancel;
    }
}

std::unique_ptr<QFileDialog> makeFileDialog(QWidget* parent, const QString& title,
                                            const QString& folder, const QStringList& nameFilters) {
    auto dialog = std::make_unique<QFileDialog>(parent, title, folder);
    // With no filters the dialog keeps its own type list.
    if (!nameFilters.isEmpty()) {
        dialog->setNameFilters(nameFilters);
    }
    dialog->resize(kFileDialogWidth, kFileDialogHeight);
    return dialog;
}

namespace {

// The chosen names, none when cancelled.
QStringList run(QFileDialog& dialog) {
    // exec blocks in a local event loop until the dialog closes.
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles() : QStringList();
}

}  // namespace

QStringList QtDialogs::openFiles(QWidget* parent, const QString& title,
                                 const QStringList& nameFilters) {
    const auto dialog = makeFileDialog(parent, title, lastFolder_, nameFilters);
    // ExistingFiles lets the user pick several files, each of which must exist.
    dialog->setFileMode(QFileDialog::ExistingFiles);
    const QStringList files = run(*dialog);
    if (!files.isEmpty()) {
        // The folder of the first chosen file becomes the next start; a cancel leaves lastFolder_
        // unchanged.
        lastFolder_ = QFileInfo(files.first()).absolutePath();
    }
    return files;
}

QString QtDialogs::chooseFolder(QWidget* parent, const QString& title) {
    // An empty initial folder always falls back to lastFolder_.
    return chooseFolder(parent, title, QString());
}

QString QtDialogs::chooseFolder(QWidget* parent, const QString& title,
                                const QString& initialFolder) {
    // A folder that is given but no longer exists is ignored: a deleted "/out" opens at
    // lastFolder_ instead.
    const bool given = !initialFolder.isEmpty() && QFileInfo(initialFolder).isDir();
    const auto dialog = makeFileDialog(parent, title, given ? initialFolder : lastFolder_);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    const QStringList chosen = run(*dialog);
    const QString folder = chosen.isEmpty() ? QString() : chosen.first();
    if (!folder.isEmpty()) {
        lastFolder_ = folder;
    }
    return folder;
}

QString QtDialogs::saveFile(QWidget* parent, const QString& title, const QStringList& nameFilters,
                            const QString& initialFolder, const QString& initialName) {
    // Unlike chooseFolder, initialFolder is used whether or not it exists.
    QString start = initialFolder.isEmpty() ? lastFolder_ : initialFolder;
    if (!initialName.isEmpty()) {
        // The name is joined to the start folder so the dialog opens there with it filled in:
        // "/out" and "a.txt" give "/out/a.txt".
        start = QDir(start).filePath(initialName);
    }
    const auto dialog = makeFileDialog(parent, title, start, nameFilters);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    const QStringList chosen = run(*dialog);
    const QString file = chosen.isEmpty() ? QString() : chosen.first();
    if (!file.isEmpty()) {
        // The saved file's folder, not the file, is remembered.
        lastFolder_ = QFileInfo(file).absolutePath();
    }
    return file;
}

bool QtDialogs::openWithAssociatedProgram(const QString& path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

bool QtDialogs::openFileWithAssociatedProgram(const QByteArray& path) {
    // Goes through localFileUrl so the name's bytes reach the URL without being decoded.
    return QDesktopServices::openUrl(localFileUrl(path));
}

QUrl localFileUrl(const QByteArray& path) {
#ifdef _WIN32
    // Names there are UTF-16; the list keeps them as UTF-8.
    return QUrl::fromLocalFile(QDir::current().absoluteFilePath(QString::fromUtf8(path)));
#else
    QByteArray absolute = path;
    if (!absolute.startsWith('/')) {
        absolute = QFile::encodeName(QDir::currentPath()) + '/' + absolute;
    }
    // QString would turn bytes that are not UTF-8 into U+FFFD; percent
    // encoding carries them to the program that opens the file.
    return QUrl::fromEncoded("file://" + absolute.toPercentEncoding("/"), QUrl::StrictMode);
#endif
}

namespace {

class QtProgressBox final : public ProgressBox {
  public:
    QtProgressBox(QWidget* parent, const QString& title) : dialog_(parent) {
        dialog_.setWindowTitle(title);
        // WindowModal blocks input to the parent window only, while the worker runs.
        dialog_.setWindowModality(Qt::WindowModal);
        dialog_.setCancelButtonText(QStringLiteral("取消"));
        // With auto close and auto reset off, reaching the maximum neither hides nor resets the
        // box, so it stays until the object is destroyed and wasCanceled keeps its answer.
        dialog_.setAutoClose(false);
        dialog_.setAutoReset(false);
        // Shown at once, because runInBackground has already waited its own delay before opening
        // it.
        dialog_.setMinimumDuration(0);
        dialog_.setMinimumWidth(420);
        dialog_.show();
    }
    void update(std::size_t done, std::size_t total, const QString& text) override {
        // The maximum is set before the value so the new value is not checked against an old,
        // smaller maximum.
        dialog_.setMaximum(static_cast<int>(total));
        dialog_.setValue(static_cast<int>(done));
        dialog_.setLabelText(text);
    }
    // Stays true once 取消 is pressed, since the box is never reset.
    bool cancelRequested() override { return dialog_.wasCanceled(); }

  private:
    QProgressDialog dialog_;
};

}  // namespace

std::unique_ptr<ProgressBox> QtDialogs::openProgress(QWidget* parent, const QString& title) {
    // The constructor shows the box, so the caller gets it already open.
    return std::make_unique<QtProgressBox>(parent, title);
}

}  // namespace quillmark
