#pragma once

class QCoreApplication;
class QTranslator;

namespace quillmark {

// Installs Qt's own Chinese texts, so its file dialogs and message-box
// buttons read "确定", "取消", "是", "否". The window's own texts do not go
// through translation. Returns the translator (owned by the application),
// or nullptr when Qt's translation file is not installed.
QTranslator* installQtChineseTranslation(QCoreApplication& application);

}  // namespace quillmark
