// The e-book tab: its controls and handlers. Reading, the contents and the
// books come from epub_run.h; the handlers read the controls and show the
// results.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/controls.h"
#include "app/dialogs.h"
#include "app/placement.h"
#include "app/rerurireva.h"
#include "epub/epub_run.h"
#include "filelist/entry_path.h"
#include "split/split_plan.h"

namespace quillmark {
namespace {

// The first entry of both expression lists: the book's own recognition.
const QString kAutomatic = QStringLiteral("（自动识别）");

// Places a caption at (x, y) with height 18, then passes it to placeNaturalWidth with the same
// spot and height. Every caption on the tab is made through here.
QLabel* makeEpubLabel(QWidget* tab, const char* text, int x, int y) {
    QLabel* label = makeLabel(tab, QString::fromUtf8(text), x, y, 18);
    placeNaturalWidth(label, x, y, 18);
    return label;
}

// The typed expression; the first entry, or nothing, is the built-in one.
std::string expressionOf(const QComboBox* combo) {
    // Compares the shown text rather than the index, so a typed entry equal to kAutomatic still
    // means the built-in recognition. Any other text is passed on unchanged, and an empty box
    // gives an empty string as well.
    const QString text = combo->currentText();
    return text == kAutomatic ? std::string() : text.toStdString();
}

// Each depth level puts two ideographic spaces (U+3000) before the title, so depth 2 gives four
// and nested headings line up in the preview.
QString indented(const TocRow& row) {
    return QString(static_cast<qsizetype>(row.depth * 2), QChar(0x3000)) + toQString(row.title);
}

}  // namespace

// Builds the tab's widgets at fixed coordinates and connects each button and the output-source box
// to its handler. The folder entry and its browse button start disabled, the state
// enableEpubDirectory gives when the source-folder box is checked.
void rerurireva::createEpubControls() {
    QWidget* tab = ctrl_tabEpub;
    makeEpubLabel(tab, "书名", 9, 12);
    ctrl_textEpubTitle = makeEntry(tab, "ctrl_textEpubTitle", {81, 9, 190, 23});
    makeEpubLabel(tab, "作者", 284, 12);
    ctrl_textEpubAuthor = makeEntry(tab, "ctrl_textEpubAuthor", {320, 9, 194, 23});

    makeEpubLabel(tab, "输出文件夹", 9, 46);
    ctrl_textEpubOutputFolder = makeEntry(tab, "ctrl_textEpubOutputFolder", {81, 45, 279, 23});
    ctrl_textEpubOutputFolder->setEnabled(false);
    ctrl_butEpubOutputBrowse =
        makeButton(tab, "ctrl_butEpubOutputBrowse", "浏览", {360, 43, 54, 25});
    ctrl_butEpubOutputBrowse->setEnabled(false);
    connect(ctrl_butEpubOutputBrowse, &QPushButton::clicked, this,
            &rerurireva::but_EpubDirectory_clicked);
    ctrl_ckbEpubOutputSource =
        makeCheckBox(tab, "ctrl_ckbEpubOutputSource", "按原目录输出", 420, 43, 25, true);
    // Connected to clicked, not toggled, so only a click re-runs enableEpubDirectory; setChecked
    // from code leaves the folder controls as they were.
    connect(ctrl_ckbEpubOutputSource, &QCheckBox::clicked, this, &rerurireva::enableEpubDirectory);

    makeEpubLabel(tab, "章节正则表达式", 8, 80);
    ctrl_comEpubChapterRegular =
        makeEditableComboBox(tab, "ctrl_comEpubChapterRegular", {140, 78, 374, 23});
    makeEpubLabel(tab, "分卷正则表达式", 8, 110);
    ctrl_comEpubVolumeRegular =
        makeEditableComboBox(tab, "ctrl_comEpubVolumeRegular", {140, 108, 374, 23});

    makeEpubLabel(tab, "封面图片", 9, 141);
    ctrl_textEpubCover = makeEntry(tab, "ctrl_textEpubCover", {81, 139, 279, 23});
    ctrl_butEpubCoverBrowse =
        makeButton(tab, "ctrl_butEpubCoverBrowse", "浏览", {360, 137, 54, 25});
    connect(ctrl_butEpubCoverBrowse, &QPushButton::clicked, this,
            &rerurireva::but_EpubCover_clicked);

    ctrl_ckbEpubMerge = makeCheckBox(tab, "ctrl_ckbEpubMerge", "合并为一本", 9, 168, 25, false);
    ctrl_ckbEpubVertical = makeCheckBox(tab, "ctrl_ckbEpubVertical", "竖排", 110, 168, 25, false);
    ctrl_ckbEpubNoIndent =
        makeCheckBox(tab, "ctrl_ckbEpubNoIndent", "段首不缩进", 170, 168, 25, false);
    makeEpubLabel(tab, "繁简", 284, 172);
    ctrl_comEpubScript = makeReadOnlyComboBox(tab, "ctrl_comEpubScript", {320, 169, 110, 23});

    ctrl_butEpubPreview = makeButton(tab, "ctrl_butEpubPreview", "预览目录", {290, 198, 100, 27});
    connect(ctrl_butEpubPreview, &QPushButton::clicked, this, &rerurireva::but_EpubPreview_clicked);
    ctrl_butEpubStart = makeButton(tab, "ctrl_butEpubStart", "生成电子书", {394, 198, 100, 27});
    connect(ctrl_butEpubStart, &QPushButton::clicked, this, &rerurireva::but_EpubStart_clicked);
}

// The automatic entry goes first, so index 0 means the built-in recognition in both lists. The
// volume list gets no presets, only that entry, though it stays editable.
void rerurireva::initializeEpubCombobox() {
    ctrl_comEpubChapterRegular->addItem(kAutomatic);
    for (const std::string& preset : chapterExpressionPresets()) {
        ctrl_comEpubChapterRegular->addItem(QString::fromStdString(preset));
    }
    ctrl_comEpubChapterRegular->setCurrentIndex(0);
    ctrl_comEpubVolumeRegular->addItem(kAutomatic);
    ctrl_comEpubVolumeRegular->setCurrentIndex(0);
    // The order matters: epubSettings maps index 1 to Traditional, index 2 to Simplified and any
    // other index to Keep.
    ctrl_comEpubScript->addItems(
        {QStringLiteral("不转换"), QStringLiteral("转为繁体"), QStringLiteral("转为简体")});
    ctrl_comEpubScript->setCurrentIndex(0);
}

void rerurireva::initializeEpubTooltip() {
    const auto tip = [this](QWidget* widget, const char* text) {
        createToolTip(widget, QString::fromUtf8(text));
    };
    tip(ctrl_textEpubTitle, "电子书的书名\n不填时取文件开头的“书名：”或“《》”，否则取文件名");
    tip(ctrl_textEpubAuthor, "电子书的作者\n不填时取文件开头的“作者：”");
    tip(ctrl_textEpubOutputFolder, "指定电子书输出的文件夹");
    tip(ctrl_ckbEpubOutputSource, "使用源文件目录");
    tip(ctrl_comEpubChapterRegular,
        "识别章节标题的正则表达式\n（自动识别）可识别章、回、节、楔子、番外等多种写法");
    tip(ctrl_comEpubVolumeRegular, "识别分卷标题的正则表达式\n（自动识别）可识别卷、部、篇、集");
    tip(ctrl_textEpubCover, "封面图片（JPEG或PNG），可不填");
    tip(ctrl_ckbEpubMerge, "把列表中的文件按顺序合并为一本电子书，每个文件为一卷");
    tip(ctrl_ckbEpubVertical, "竖排，从右向左翻页");
    tip(ctrl_ckbEpubNoIndent, "段首不空两格，段落之间留空");
    tip(ctrl_comEpubScript, "生成时转换简体或繁体");
    tip(ctrl_butEpubPreview, "先在右侧预览电子书的目录，不写入文件");
}

// Runs when the output-source box is clicked. While it is checked, the folder entry and its button
// are disabled, and epubSettings ignores the entry's text.
void rerurireva::enableEpubDirectory() {
    const bool own = ctrl_ckbEpubOutputSource->isChecked();
    ctrl_textEpubOutputFolder->setEnabled(!own);
    ctrl_butEpubOutputBrowse->setEnabled(!own);
}

// The chooser opens at the entry's current text. An empty result leaves the entry as it was;
// otherwise the folder is shown with native separators.
void rerurireva::but_EpubDirectory_clicked() {
    const QString folder = dialogs_.chooseFolder(&root, QStringLiteral("指定输出文件夹"),
                                                 ctrl_textEpubOutputFolder->text());
    if (!folder.isEmpty()) {
        setEntryText(ctrl_textEpubOutputFolder, QDir::toNativeSeparators(folder));
    }
}

// Only the first chosen file is used. The second filter lets any file through, so the format is
// left to the run's cover check.
void rerurireva::but_EpubCover_clicked() {
    const QStringList chosen = dialogs_.openFiles(
        &root, QStringLiteral("选择封面图片"),
        {QStringLiteral("图片 (*.jpg *.jpeg *.png)"), QStringLiteral("所有文件 (*)")});
    if (!chosen.isEmpty()) {
        setEntryText(ctrl_textEpubCover, QDir::toNativeSeparators(chosen.front()));
    }
}

// Reads every control into one EpubSettings for both preview and start. The folder becomes an
// empty string while the source box is checked. Title, author and cover path are trimmed, but the
// folder is not. Language and identifier stay empty, so the run derives them.
EpubSettings rerurireva::epubSettings() const {
    const int script = ctrl_comEpubScript->currentIndex();
    return EpubSettings{.files = listEntries(),
                        .outputFolder = ctrl_ckbEpubOutputSource->isChecked()
                                            ? std::string()
                                            : ctrl_textEpubOutputFolder->text().toStdString(),
                        .merge = ctrl_ckbEpubMerge->isChecked(),
                        .title = ctrl_textEpubTitle->text().trimmed().toStdString(),
                        .author = ctrl_textEpubAuthor->text().trimmed().toStdString(),
                        .headings = {.chapterExpression = expressionOf(ctrl_comEpubChapterRegular),
                                     .volumeExpression = expressionOf(ctrl_comEpubVolumeRegular)},
                        .script = script == 1   ? ScriptConversion::Traditional
                                  : script == 2 ? ScriptConversion::Simplified
                                                : ScriptConversion::Keep,
                        .vertical = ctrl_ckbEpubVertical->isChecked(),
                        .indent = !ctrl_ckbEpubNoIndent->isChecked(),
                        .coverPath = ctrl_textEpubCover->text().trimmed().toStdString()};
}

// Holds only the two checks this tab makes: no listed files, or no output folder while the source
// box is unchecked. It shows the notice and returns true, and the callers then stop; the run makes
// its own fuller checks.
bool rerurireva::refuseEpub(const EpubSettings& settings) {
    if (settings.files.empty()) {
        dialogs_.show(&root, information(kEpubTitle, "请加入要制作电子书的文件！"));
        return true;
    }
    if (!ctrl_ckbEpubOutputSource->isChecked() && settings.outputFolder.empty()) {
        dialogs_.show(&root, information(kEpubTitle, "请指定输出文件夹！"));
        return true;
    }
    return false;
}

void rerurireva::treeviewEpubAddItem(const EpubRun& run, const std::vector<std::string>& files) {
    QList<QStringList> rows;
    rows.reserve(static_cast<qsizetype>(run.rows.size()));
    // Each row gets a number counted from 1, the source's readable name, the level name, the
    // indented title, and the title's position and length. files[row.file] must be the same list
    // the run was given.
    for (std::size_t i = 0; i < run.rows.size(); ++i) {
        const TocRow& row = run.rows[i];
        rows.append({QString::number(i + 1),
                     toQString(readableEntry(splitEntry(files[row.file]).name)),
                     toQString(levelName(row.level)), indented(row), QString::number(row.position),
                     QString::number(row.length)});
    }
    QString comment = QStringLiteral("电子书目录：");
    // Names at most three books, separated by full-width commas. With five books it lists three
    // and then adds 等5本.
    for (std::size_t i = 0; i < run.books.size() && i < 3; ++i) {
        comment += (i > 0 ? QStringLiteral("，") : QString()) +
                   toQString(readableEntry(splitEntry(run.books[i].path).name));
    }
    if (run.books.size() > 3) {
        comment += QStringLiteral("等%1本").arg(run.books.size());
    }
    showPreview(INT_PREVIEW_EPUB, rows, comment);
    // The apply button is enabled only when the run planned something, either a row or a book.
    ctrl_butApplication->setEnabled(!run.rows.empty() || !run.books.empty());
}

void rerurireva::but_EpubPreview_clicked() {
    const EpubSettings settings = epubSettings();
    if (refuseEpub(settings)) {
        return;
    }
    EpubRun preview;
    // preview is read as soon as runInBackground returns, so it holds whatever the lambda
    // assigned.
    runInBackground(toQString(kEpubTitle),
                    [&](const RunSettings& run) { preview = previewEpubs(settings, run); });
    // A refused or cancelled run shows only its notice, if there is one, and leaves the earlier
    // preview in place. A Done or Failed run fills the tree and then warns about the files it
    // could not read.
    if (preview.status == EpubStatus::Refused || preview.status == EpubStatus::Cancelled) {
        if (preview.notice) {
            dialogs_.show(&root, *preview.notice);
        }
        return;
    }
    treeviewEpubAddItem(preview, settings.files);
    if (!preview.failed.empty()) {
        dialogs_.show(&root, listNotice(NoticeKind::Warning, kEpubTitle, "以下{}个文件无法读取：",
                                        preview.failed));
    }
}

void rerurireva::but_EpubStart_clicked() {
    const EpubSettings settings = epubSettings();
    if (refuseEpub(settings)) {
        return;
    }
    // Settings are read and checked before the undoable record starts. After the run, the tree is
    // refreshed and the apply button turned off only when the run produced rows. The run's notice,
    // whether a refusal or the result, is shown in any case.
    recordUndoable(std::string(kEpubTitle), [&] {
        EpubRun made;
        runInBackground(toQString(kEpubTitle),
                        [&](const RunSettings& run) { made = makeEpubs(settings, run); });
        if (!made.rows.empty()) {
            treeviewEpubAddItem(made, settings.files);
            ctrl_butApplication->setEnabled(false);
        }
        if (made.notice) {
            dialogs_.show(&root, *made.notice);
        }
    });
}

}  // namespace quillmark
