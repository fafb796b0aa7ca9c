// Qt's own texts, dates and sizes in Chinese, whatever language the session
// names or none: the application is made as the program makes it, in a
// session without any language set.
#include <QAbstractItemModel>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <clocale>
#include <cstdlib>
#include <memory>

#include "app/qt_translation.h"

namespace {

// The rows of the file dialog's table once it has read the folder: each
// row's name, size, type and date, by name.
QMap<QString, QStringList> shownRows(QFileDialog& dialog) {
    QMap<QString, QStringList> rows;
    QTreeView* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (view == nullptr) {
        return rows;
    }
    QAbstractItemModel* model = view->model();
    const QModelIndex folder = view->rootIndex();
    if (!QTest::qWaitFor([&] { return model->rowCount(folder) >= 2; }, 10000)) {
        return rows;
    }
    for (int row = 0; row < model->rowCount(folder); ++row) {
        QStringList cells;
        for (int column = 0; column < model->columnCount(folder); ++column) {
            cells << model->index(row, column, folder).data().toString();
        }
        rows.insert(cells.value(0), cells);
    }
    return rows;
}

}  // namespace

class LocaleTest : public QObject {
    Q_OBJECT

  private slots:
    void qtsDatesAndNumbersAreChinese() {
        QCOMPARE(QLocale::system().language(), QLocale::Chinese);
        QCOMPARE(QLocale::system().territory(), QLocale::China);
        QCOMPARE(QLocale().language(), QLocale::Chinese);
        QCOMPARE(QLocale::system().formattedDataSize(0), QStringLiteral("0 字节"));
    }

    // The desktop programs we open get the session's environment, and the C
    // library keeps the session's locale.
    void theSessionKeepsItsOwnLanguage() {
        QVERIFY(!qEnvironmentVariableIsSet("LC_ALL"));
        QVERIFY(!qEnvironmentVariableIsSet("LANG"));
        for (const int category : {LC_NUMERIC, LC_TIME, LC_COLLATE, LC_MONETARY, LC_MESSAGES}) {
            QCOMPARE(QByteArray(std::setlocale(category, nullptr)), QByteArray("C"));
        }
    }

    void aFileDialogShowsFoldersAndDatesInChinese() {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("章节")));
        QFile file(dir.filePath(QStringLiteral("a.txt")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QFileDialog dialog(nullptr, QStringLiteral("打开"), dir.path());
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setViewMode(QFileDialog::Detail);
        dialog.show();
        const QMap<QString, QStringList> rows = shownRows(dialog);
        QVERIFY2(rows.contains(QStringLiteral("章节")), qPrintable(rows.keys().join(u',')));
        QCOMPARE(rows[QStringLiteral("章节")].value(2), QStringLiteral("文件夹"));
        QCOMPARE(rows[QStringLiteral("a.txt")].value(1), QStringLiteral("0 字节"));
        const QDateTime modified = QFileInfo(file).lastModified();
        QCOMPARE(
            rows[QStringLiteral("a.txt")].value(3),
            QLocale(QLocale::Chinese, QLocale::China).toString(modified, QLocale::ShortFormat));
    }
};

int main(int argc, char** argv) {
    // A session that names no language, where Qt would speak English.
    for (const char* name : {"LANG", "LANGUAGE", "LC_ALL", "LC_CTYPE", "LC_NUMERIC", "LC_TIME",
                             "LC_COLLATE", "LC_MONETARY", "LC_MESSAGES"}) {
        qunsetenv(name);
    }
    const std::unique_ptr<QApplication> application = quillmark::makeChineseApplication(argc, argv);
    LocaleTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "locale_test.moc"
