#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include "app/dialogs.h"

namespace quillmark::testkit {

// A Dialogs that never blocks: it records every box and dialog, answers
// questions from a script and returns scripted file and folder choices.
// An unscripted question is answered Cancel, an unscripted dialog is
// cancelled.
class ScriptedDialogs final : public Dialogs {
  public:
    struct Box {
        QString kind;  // "information", "warning", "error", "askYesNo", "askYesNoCancel",
                       // "openFiles", "chooseFolder", "saveFile"
        QString title;
        QString text;  // for file dialogs: the name filters joined by ";;"

        friend bool operator==(const Box&, const Box&) = default;
    };

    QList<Box> boxes;
    QList<Answer> answers;           // consumed in order by the questions
    QList<QStringList> fileChoices;  // consumed in order by openFiles
    QStringList folderChoices;       // consumed in order by chooseFolder
    QStringList folderStarts;        // each chooseFolder's initial folder
    QStringList saveChoices;         // consumed in order by saveFile
    QList<QStringList> saveStarts;   // each saveFile's initial folder and name
    QStringList opened;              // paths passed to openWithAssociatedProgram
    QList<QByteArray> openedFiles;   // names passed to openFileWithAssociatedProgram
    bool openSucceeds = true;

    void information(QWidget*, const QString& title, const QString& text) override;
    void warning(QWidget*, const QString& title, const QString& text) override;
    void error(QWidget*, const QString& title, const QString& text) override;
    Answer askYesNo(QWidget*, const QString& title, const QString& text) override;
    Answer askYesNoCancel(QWidget*, const QString& title, const QString& text) override;
    QStringList openFiles(QWidget*, const QString& title, const QStringList& nameFilters) override;
    QString chooseFolder(QWidget* parent, const QString& title) override;
    QString chooseFolder(QWidget*, const QString& title, const QString& initialFolder) override;
    QString saveFile(QWidget*, const QString& title, const QStringList& nameFilters,
                     const QString& initialFolder, const QString& initialName) override;
    bool openWithAssociatedProgram(const QString& path) override;
    bool openFileWithAssociatedProgram(const QByteArray& path) override;

    // Progress boxes: their titles, every text shown, and when to press
    // "取消": once a text starting with cancelWhenShown was shown (empty:
    // never). onUpdate, when set, runs at every update (to look at the
    // window then).
    QStringList progressTitles;
    QStringList progressTexts;
    QString cancelWhenShown;
    std::function<void()> onUpdate;
    std::unique_ptr<ProgressBox> openProgress(QWidget*, const QString& title) override;

  private:
    Answer nextAnswer();
};

}  // namespace quillmark::testkit
