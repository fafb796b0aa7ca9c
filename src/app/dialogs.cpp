#include "app/dialogs.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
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

}  // namespace quillmark
