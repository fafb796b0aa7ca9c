#pragma once

#include <memory>

class QApplication;
class QCoreApplication;
class QTranslator;

namespace quillmark {

// Installs Qt's own Chinese texts, so its file dialogs and message-box
// buttons read "确定", "取消", "是", "否". The window's own texts do not go
// through translation. Returns the translator (owned by the application),
// or nullptr when Qt's translation file is not installed.
QTranslator* installQtChineseTranslation(QCoreApplication& application);

// Installs the Chinese of the few texts of Qt's that its translation file
// lacks (a folder's type in the file dialogs reads "文件夹", not "Folder").
// Returns the translator, owned by the application.
QTranslator* installMissingQtTexts(QCoreApplication& application);

// The window's application, with Qt's own texts, dates and sizes in Chinese
// (China) whatever language the session names, or none: the default locale,
// the system locale Qt reads from the environment while the application is
// made, Qt's translation and the texts it lacks. The environment and the C
// library's locale are the session's again once it is made, so the programs
// the desktop opens for us keep the session's language.
std::unique_ptr<QApplication> makeChineseApplication(int& argc, char** argv);

}  // namespace quillmark
