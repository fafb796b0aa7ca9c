#include "app/dialogs.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QProgressDialog>
#include <QUrl>

namespace quillmark {

void Dialogs::show(QWidget* parent, const Notice& notice) {
    const QString title = QString::fromStdString(notice.title);
    const QString text = QString::fromStdString(notice.text);
    switch (notice.kind) {
        case NoticeKind::Information: information(parent, title, text); break;
        case NoticeKind::Warning: warning(parent, title, text); break;
        case NoticeKind::Error: error(parent, title, text); break;
    }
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
    const auto button = QMessageBox::question(parent, title, text,
                                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    return button == QMessageBox::Yes ? Answer::Yes : Answer::No;
}

Dialogs::Answer QtDialogs::askYesNoCancel(QWidget* parent, const QString& title,
                                          const QString& text) {
    const auto button = QMessageBox::question(
        parent, title, text, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
        QMessageBox::Cancel);
    switch (button) {
        case QMessageBox::Yes: return Answer::Yes;
        case QMessageBox::No: return Answer::No;
        default: return Answer::Cancel;
    }
}

QStringList QtDialogs::openFiles(QWidget* parent, const QString& title,
                                 const QStringList& nameFilters) {
    return QFileDialog::getOpenFileNames(parent, title, QString(),
                                         nameFilters.join(QStringLiteral(";;")));
}

QString QtDialogs::chooseFolder(QWidget* parent, const QString& title) {
    return QFileDialog::getExistingDirectory(parent, title);
}

QString QtDialogs::saveFile(QWidget* parent, const QString& title, const QStringList& nameFilters) {
    return QFileDialog::getSaveFileName(parent, title, QString(),
                                        nameFilters.join(QStringLiteral(";;")));
}

bool QtDialogs::openWithAssociatedProgram(const QString& path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

namespace {

class QtProgressBox final : public ProgressBox {
  public:
    QtProgressBox(QWidget* parent, const QString& title) : dialog_(parent) {
        dialog_.setWindowTitle(title);
        dialog_.setWindowModality(Qt::WindowModal);
        dialog_.setCancelButtonText(QStringLiteral("取消"));
        dialog_.setAutoClose(false);
        dialog_.setAutoReset(false);
        dialog_.setMinimumDuration(0);
        dialog_.setMinimumWidth(420);
        dialog_.show();
    }
    void update(std::size_t done, std::size_t total, const QString& text) override {
        dialog_.setMaximum(static_cast<int>(total));
        dialog_.setValue(static_cast<int>(done));
        dialog_.setLabelText(text);
    }
    bool cancelRequested() override { return dialog_.wasCanceled(); }

  private:
    QProgressDialog dialog_;
};

}  // namespace

std::unique_ptr<ProgressBox> QtDialogs::openProgress(QWidget* parent, const QString& title) {
    return std::make_unique<QtProgressBox>(parent, title);
}

}  // namespace quillmark
