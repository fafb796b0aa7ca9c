// The file-list frame: its controls and the handlers of its commands. The
// reorderings and their messages come from list_commands, the folder scan
// from folder_scan; the handlers only read and update the widgets.
#include <QComboBox>
#include <QDropEvent>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QUrl>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "app/controls.h"
#include "app/dialogs.h"
#include "app/fonts.h"
#include "app/placement.h"
#include "app/rerurireva.h"
#include "common/fs_path.h"
#include "filelist/entry_path.h"
#include "filelist/folder_scan.h"
#include "filelist/list_commands.h"
#include "filelist/name_filters.h"
#include "text/regex.h"

namespace quillmark {
namespace {

// Where a list item keeps its entry's bytes; its text only shows them.
constexpr int kEntryBytesRole = Qt::UserRole;

// One button of the file-list frame: the member that receives it, its object name, caption, font
// size and weight, top-left position in the frame, and the slot its click calls.
// createFileListControls builds each button from a row, and fileListButtons reads the members back
// in table order.
struct ButtonSpec {
    QPushButton* rerurireva::*member;
    const char* name;
    const char* caption;
    int pointSize;
    bool bold;
    int x;
    int y;
    void (rerurireva::*handler)();
};

// In image order ("01.png" .. "12.png").
const ButtonSpec kButtons[] = {
    {&rerurireva::ctrl_butFileAdd, "ctrl_butFileAdd", "+", 12, true, 459, 34,
     &rerurireva::but_ListAddFiles_clicked},
    {&rerurireva::ctrl_butFolderAdd, "ctrl_butFolderAdd", "++", 12, true, 495, 34,
     &rerurireva::but_ListAddDirectory_clicked},
    {&rerurireva::ctrl_butDeleteFile, "ctrl_butDeleteFile", "-", 12, true, 459, 65,
     &rerurireva::but_ListDelete_clicked},
    {&rerurireva::ctrl_butClearFiles, "ctrl_butClearFiles", "--", 12, true, 495, 65,
     &rerurireva::but_ListClear_clicked},
    {&rerurireva::ctrl_butFileUp, "ctrl_butFileUp", "↑", 8, true, 459, 96,
     &rerurireva::but_ListUp_clicked},
    {&rerurireva::ctrl_butFileTop, "ctrl_butFileTop", "↑↑", 8, true, 495, 96,
     &rerurireva::but_ListTop_clicked},
    {&rerurireva::ctrl_butFileDown, "ctrl_butFileDown", "↓", 8, true, 459, 127,
     &rerurireva::but_ListDown_clicked},
    {&rerurireva::ctrl_butFileBottom, "ctrl_butFileBottom", "↓↓", 8, true, 495, 127,
     &rerurireva::but_ListBottom_clicked},
    {&rerurireva::ctrl_butFilesReverse, "ctrl_butFilesReverse", "倒序", 9, false, 459, 158,
     &rerurireva::but_ListReverse_clicked},
    {&rerurireva::ctrl_butFilesRandom, "ctrl_butFilesRandom", "随机", 9, false, 495, 158,
     &rerurireva::but_LlistRandom_clicked},
    {&rerurireva::ctrl_butFilesOpen, "ctrl_butFilesOpen", "查看", 9, false, 459, 189,
     &rerurireva::ctrl_butFilesOpen_clicked},
    {&rerurireva::ctrl_butFilesCode, "ctrl_butFilesCode", "转码", 9, false, 495, 189,
     &rerurireva::ctrl_butFilesCode_clicked},
};

// The local paths of what is dragged, in its order, each as the bytes of
// its name: a name that is not UTF-8 stays percent-encoded in the URL.
std::vector<std::string> draggedPaths(const QMimeData* mime) {
    // Null data or data without URLs gives an empty list. Non-local URLs are skipped, so a mix of
    // local and remote items yields only the local paths, in their dragged order.
    std::vector<std::string> paths;
    if (!mime || !mime->hasUrls()) {
        return paths;
    }
    for (const QUrl& url : mime->urls()) {
        if (!url.isLocalFile()) {
            continue;
        }
#ifdef _WIN32
        // On Windows the local path is taken as UTF-8 text. For a dropped file, addFiles later
        // turns its '/' into the list's separator.
        paths.push_back(url.toLocalFile().toStdString());
#else
        // Elsewhere the fully encoded path is percent-decoded to raw bytes, so a name in another
        // encoding keeps its exact bytes: "%B0" becomes the single byte 0xB0.
        paths.push_back(
            QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString());
#endif
    }
    return paths;
}

}  // namespace

// Sets every member that the other file-list methods dereference, so it must run before
// fileListButtons, the two initialise methods and any handler.
void rerurireva::createFileListControls() {
    QWidget* frame = ctrl_Frame1;
    makeLabel(frame, QStringLiteral("扩展名过滤"), 18, 8);
    ctrl_comFileExtensionFilter =
        makeEditableComboBox(frame, "ctrl_comFileExtensionFilter", QRect(88, 6, 126, 23));
    makeLabel(frame, QStringLiteral("按正则表达式过滤"), 225, 8);
    ctrl_comFileRegularFilter =
        makeEditableComboBox(frame, "ctrl_comFileRegularFilter", QRect(335, 6, 194, 23));

    // The list's own scroll bars, always shown, lie where the two bars of the
    // frame belong (below and right of the 425 x 165 list), so the box covers
    // both: a horizontal view range needs the list's own bar.
    ctrl_listSourceFilePath = new QListWidget(frame);
    ctrl_listSourceFilePath->setObjectName(QStringLiteral("ctrl_listSourceFilePath"));
    ctrl_listSourceFilePath->setFont(songFont(9));
    ctrl_listSourceFilePath->setItemDelegate(new WholeTextRows(ctrl_listSourceFilePath));
    // With uniform item sizes the view sizes all rows from one item instead of measuring each.
    ctrl_listSourceFilePath->setUniformItemSizes(true);
    ctrl_listSourceFilePath->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ctrl_listSourceFilePath->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ctrl_listSourceFilePath->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ctrl_listSourceFilePath->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    ctrl_listSourceFilePath->horizontalScrollBar()->setFixedHeight(16);
    ctrl_listSourceFilePath->verticalScrollBar()->setFixedWidth(16);
    place(ctrl_listSourceFilePath, 9, 35, 425 + 16, 165 + 16);
    // Files and folders dropped onto the list are added; its viewport's
    // events come here (double-click, drag and drop).
    ctrl_listSourceFilePath->setAcceptDrops(true);
    ctrl_listSourceFilePath->viewport()->setAcceptDrops(true);
    // The filter is installed on the viewport, not on the list, which is why eventFilter compares
    // the watched object with viewport().
    ctrl_listSourceFilePath->viewport()->installEventFilter(this);
    // The list's own two bars are kept as members and given these object names.
    ctrl_ListBox_Sb1 = ctrl_listSourceFilePath->horizontalScrollBar();
    ctrl_ListBox_Sb1->setObjectName(QStringLiteral("ctrl_ListBox_Sb1"));
    ctrl_ListBox_Sb2 = ctrl_listSourceFilePath->verticalScrollBar();
    ctrl_ListBox_Sb2->setObjectName(QStringLiteral("ctrl_ListBox_Sb2"));

    for (const ButtonSpec& spec : kButtons) {
        auto* button = new QPushButton(QString::fromUtf8(spec.caption), frame);
        button->setObjectName(QString::fromLatin1(spec.name));
        button->setFont(songFont(spec.pointSize, spec.bold));
        place(button, spec.x, spec.y, 36, 29);
        // A row with a null handler would leave its button unconnected.
        if (spec.handler) {
            connect(button, &QPushButton::clicked, this, spec.handler);
        }
        // Stores the button through the member pointer. This is why ctrl_butFilesCode is only
        // usable after the loop.
        this->*spec.member = button;
    }
    // Only the transcode button gets blue caption text.
    QPalette palette = ctrl_butFilesCode->palette();
    palette.setColor(QPalette::ButtonText, QColor(0x00, 0x00, 0xFF));
    ctrl_butFilesCode->setPalette(palette);
}

// Indexes kButtons directly, so the 12 must equal the table's length. The order is the table's
// order.
std::array<QPushButton*, 12> rerurireva::fileListButtons() const {
    std::array<QPushButton*, 12> buttons{};
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        buttons[i] = this->*kButtons[i].member;
    }
    return buttons;
}

void rerurireva::initializeFileListCombobox() {
    // Each item is a pattern followed by a description. The whole current text, description
    // included, is what fileTypesFor and FolderFilter receive.
    ctrl_comFileExtensionFilter->addItems({QStringLiteral("*.txt,文本文件"),
                                           QStringLiteral("*.htm*,网页文件"),
                                           QStringLiteral("*.*,所有文件")});
    // Index 2 starts the extension filter on the all-files item, and index 0 of the second box
    // starts on ".*".
    ctrl_comFileExtensionFilter->setCurrentIndex(2);
    ctrl_comFileRegularFilter->addItems({QStringLiteral(".*||所有文件"),
                                         QStringLiteral("^[a-zA-Z\\-_\\. ]+$||常见字母文件名"),
                                         QStringLiteral("^[\\w\\-\\. ]+$||常见字母+数字文件名"),
                                         QStringLiteral("^[a-zA-Z \\-_\\.]+$||纯字母文件名"),
                                         QStringLiteral("^[\\d \\-_\\.]+$||纯数字文件名")});
    ctrl_comFileRegularFilter->setCurrentIndex(0);
}

void rerurireva::initializeFileListTooltip() {
    createToolTip(
        ctrl_comFileExtensionFilter,
        QStringLiteral("扩展名过滤\n可以手手输入\n按文件名通配符过滤\n逗号后为说明可省略"));
    createToolTip(
        ctrl_comFileRegularFilter,
        QStringLiteral(
            "文件名正则过滤\n加入文件夹时有效\n可以手手输入\n||后为说明，可连||一起忽略"));
    createToolTip(ctrl_butFileAdd, QStringLiteral("【加入文件】\n支持多选加入"));
    createToolTip(ctrl_butFolderAdd, QStringLiteral("【加入目录】\n指定文件夹按过滤条件批量加入"));
    createToolTip(ctrl_butDeleteFile, QStringLiteral("【删除】\n删除选中的文件"));
    createToolTip(ctrl_butClearFiles, QStringLiteral("【清空】\n清空文件列表"));
    createToolTip(ctrl_butFileUp, QStringLiteral("【上移】\n选中的文件上移一格"));
    createToolTip(ctrl_butFileTop, QStringLiteral("【置顶】\n选中的文件置顶"));
    createToolTip(ctrl_butFileDown, QStringLiteral("【下移】\n选中的文件下移一格"));
    createToolTip(ctrl_butFileBottom, QStringLiteral("【置底】\n选中的文件置底"));
    createToolTip(ctrl_butFilesReverse, QStringLiteral("【倒序】\n将所有文件进行倒序"));
    createToolTip(ctrl_butFilesRandom, QStringLiteral("【随机】\n将所有文件随机排列"));
    createToolTip(
        ctrl_butFilesOpen,
        QStringLiteral("【查看】\n打开选中的第一个文件进行查看\n双击文件列表也可实现本操作"));
    createToolTip(ctrl_butFilesCode,
                  QStringLiteral("【转码】\n检测编码并尝试读取，确保后面操作不出错！\n"
                                 "如出现“需转码”时需要进行转码操作！"));
}

std::vector<std::size_t> rerurireva::selectedPositions() const {
    std::vector<std::size_t> positions;
    // A QListWidget has one column, so each selected item gives one index and each row appears
    // once.
    for (const QModelIndex& index : ctrl_listSourceFilePath->selectionModel()->selectedIndexes()) {
        positions.push_back(static_cast<std::size_t>(index.row()));
    }
    // Ascending order is what the list_commands moves receive and what the reverse walk in
    // but_ListDelete_clicked relies on.
    std::sort(positions.begin(), positions.end());
    return positions;
}

// Applies an edit from list_commands. A notice is only shown, and an unchanged edit does nothing.
// Otherwise edit.order[i] is the old row of the entry that goes to row i: order {1,0,2} swaps the
// first two rows.
void rerurireva::applyListEdit(const ListEdit& edit) {
    if (edit.notice) {
        dialogs_.show(&root, *edit.notice);
        return;
    }
    if (!edit.changed) {
        return;
    }
    QListWidget* list = ctrl_listSourceFilePath;
    // All entries are read before any row is rewritten, because setEntryAt overwrites rows whose
    // old entries later steps still need.
    const std::vector<std::string> entries = listEntries();
    // Entries move between the existing items, so the view does not scroll.
    for (std::size_t i = 0; i < edit.order.size(); ++i) {
        // Rows beyond edit.order's length are left as they were.
        setEntryAt(static_cast<int>(i), entries[edit.order[i]]);
    }
    if (edit.setSelection) {
        list->clearSelection();
        for (const std::size_t p : edit.selection) {
            list->item(static_cast<int>(p))->setSelected(true);
        }
        if (!edit.selection.empty()) {
            // Moving the current row would scroll it into view.
            list->setAutoScroll(false);
            // NoUpdate moves the current row without touching the selection just set.
            list->setCurrentRow(static_cast<int>(edit.selection.front()),
                                QItemSelectionModel::NoUpdate);
            list->setAutoScroll(true);
        }
    }
    // scrollTo is applied last, after auto-scroll is back on; it is the only scrolling an edit
    // asks for.
    if (edit.scrollTo) {
        list->scrollToItem(list->item(static_cast<int>(*edit.scrollTo)));
    }
}

std::vector<std::string> rerurireva::listEntries() const {
    std::vector<std::string> entries;
    entries.reserve(static_cast<std::size_t>(ctrl_listSourceFilePath->count()));
    for (int i = 0; i < ctrl_listSourceFilePath->count(); ++i) {
        entries.push_back(entryAt(i));
    }
    return entries;
}

std::string rerurireva::entryAt(int position) const {
    const QListWidgetItem* item = ctrl_listSourceFilePath->item(position);
    const QVariant bytes = item->data(kEntryBytesRole);
    // Prefers the stored bytes. An item without them falls back to its text, converted to UTF-8.
    return bytes.isValid() ? bytes.toByteArray().toStdString() : item->text().toStdString();
}

void rerurireva::setEntryAt(int position, const std::string& entry) {
    QListWidgetItem* item = ctrl_listSourceFilePath->item(position);
    // The shown text reads the bytes as UTF-8, so non-UTF-8 bytes may display altered while the
    // role keeps them exact.
    item->setText(QString::fromStdString(entry));
    item->setData(kEntryBytesRole, QByteArray::fromStdString(entry));
}

void rerurireva::appendEntries(const std::vector<std::string>& entries) {
    // Items are added at the end in the given order. Duplicates are not checked, so an entry added
    // twice appears twice.
    for (const std::string& entry : entries) {
        auto* item = new QListWidgetItem(QString::fromStdString(entry));
        item->setData(kEntryBytesRole, QByteArray::fromStdString(entry));
        ctrl_listSourceFilePath->addItem(item);
    }
}

void rerurireva::but_ListAddFiles_clicked() {
    // Only the extension filter applies here; the regular-expression filter is used by addFolder
    // alone.
    const auto types = fileTypesFor(ctrl_comFileExtensionFilter->currentText().toStdString());
    const QStringList files =
        dialogs_.openFiles(&root, QStringLiteral("选择添加文件"), nameFilters(types));
    std::vector<std::string> paths;
    for (const QString& file : files) {
        paths.push_back(file.toStdString());
    }
    addFiles(paths);
}

void rerurireva::but_ListAddDirectory_clicked() {
    const QString folder = dialogs_.chooseFolder(&root, QStringLiteral("指定文件夹"));
    // An empty folder string adds nothing.
    if (!folder.isEmpty()) {
        addFolder(folder.toStdString());
    }
}

void rerurireva::addFiles(const std::vector<std::string>& paths) {
    std::vector<std::string> entries;
    entries.reserve(paths.size());
    for (const std::string& path : paths) {
        // Separators are converted before the entry is stored; on POSIX the path is unchanged.
        entries.push_back(toListSeparators(path));
    }
    appendEntries(entries);
}

void rerurireva::addFolder(const std::string& folder) {
    try {
        // Building the filter can itself throw, so it sits inside the try together with the scan.
        const FolderFilter filter(ctrl_comFileExtensionFilter->currentText().toStdString(),
                                  ctrl_comFileRegularFilter->currentText().toStdString());
        appendEntries(scanFolder(folder, filter));
    } catch (const Error& e) {  // a refused expression or an unreadable folder
        dialogs_.warning(&root, QStringLiteral("指定文件夹"), QString::fromStdString(e.what()));
    }
}

// In the order dropped: a folder as "++" adds it, anything else as "+" does.
void rerurireva::addDropped(const std::vector<std::string>& paths) {
    // Each path is handled separately, so one folder that fails shows its warning and the
    // remaining paths are still added.
    for (const std::string& path : paths) {
        std::error_code error;
        // A path that cannot be checked sets error and counts as not a folder, so it is added as a
        // file entry.
        if (std::filesystem::is_directory(pathFromUtf8(path), error)) {
            addFolder(path);
        } else {
            addFiles({path});
        }
    }
}

void rerurireva::but_ListDelete_clicked() {
    const auto positions = selectedPositions();
    // Deletes from the highest row down, so a removal never shifts a row still to be taken.
    // takeItem detaches the item, and delete frees it.
    for (auto p = positions.rbegin(); p != positions.rend(); ++p) {
        delete ctrl_listSourceFilePath->takeItem(static_cast<int>(*p));
    }
}

void rerurireva::but_ListClear_clicked() {
    // An empty list asks nothing.
    if (ctrl_listSourceFilePath->count() == 0) {
        return;
    }
    const Notice question = clearListQuestion();
    const auto answer = dialogs_.askYesNoCancel(&root, QString::fromStdString(question.title),
                                                QString::fromStdString(question.text));
    // Only Yes clears; No and Cancel both leave the list as it is.
    if (answer == Dialogs::Answer::Yes) {
        ctrl_listSourceFilePath->clear();
    }
}

void rerurireva::but_ListUp_clicked() {
    // Each move handler passes the row count and the sorted selection to list_commands, then
    // applies the returned edit.
    applyListEdit(moveSelectionUp(static_cast<std::size_t>(ctrl_listSourceFilePath->count()),
                                  selectedPositions()));
}

void rerurireva::but_ListTop_clicked() {
    applyListEdit(moveSelectionToTop(static_cast<std::size_t>(ctrl_listSourceFilePath->count()),
                                     selectedPositions()));
}

void rerurireva::but_ListDown_clicked() {
    applyListEdit(moveSelectionDown(static_cast<std::size_t>(ctrl_listSourceFilePath->count()),
                                    selectedPositions()));
}

void rerurireva::but_ListBottom_clicked() {
    applyListEdit(moveSelectionToBottom(static_cast<std::size_t>(ctrl_listSourceFilePath->count()),
                                        selectedPositions()));
}

void rerurireva::but_ListReverse_clicked() {
    applyListEdit(reverseList(static_cast<std::size_t>(ctrl_listSourceFilePath->count())));
}

void rerurireva::but_LlistRandom_clicked() {
    // random_ is passed in, so shuffles draw from the window's own generator.
    applyListEdit(shuffleList(static_cast<std::size_t>(ctrl_listSourceFilePath->count()), random_));
}

void rerurireva::ctrl_butFilesOpen_clicked() {
    const auto positions = selectedPositions();
    // With nothing selected nothing opens. Otherwise only the lowest selected row opens, even when
    // several are selected.
    if (positions.empty()) {
        return;
    }
    // By the entry's bytes: its shown text may not name the file.
    const std::string entry = entryAt(static_cast<int>(positions.front()));
    if (!dialogs_.openFileWithAssociatedProgram(QByteArray::fromStdString(entry))) {
        // The warning shows the entry's raw bytes rather than the list's text.
        const std::string text = formatMessage("无法打开文件“{}”！", {entry});
        dialogs_.warning(&root, QStringLiteral("查看"), QString::fromStdString(text));
    }
}

void rerurireva::ctrl_listSourceFilePath_Dbclicked() {
    // Delegates, so a double-click and the button behave the same way.
    ctrl_butFilesOpen_clicked();
}

// A left double-click on the list opens the entry its first click selected;
// local files and folders dragged onto it are added.
bool rerurireva::eventFilter(QObject* watched, QEvent* event) {
    // A disabled list (during a run) takes no drop and opens nothing.
    if (watched != ctrl_listSourceFilePath->viewport() || !ctrl_listSourceFilePath->isEnabled()) {
        // Events for other objects, and any event while the list is disabled, get the default
        // handling.
        return QObject::eventFilter(watched, event);
    }
    switch (event->type()) {
        case QEvent::MouseButtonDblClick:
            // Only a left double-click opens. Double-clicks with other buttons, like unhandled
            // event types, fall through to the default handling at the end.
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
                ctrl_listSourceFilePath_Dbclicked();
            }
            break;
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // The enter and move events both derive from QDropEvent, so the cast holds for both
            // cases.
            auto* drag = static_cast<QDropEvent*>(event);
            // Files are only ever added, never moved.
            if ((drag->possibleActions() & Qt::CopyAction) &&
                !draggedPaths(drag->mimeData()).empty()) {
                drag->setDropAction(Qt::CopyAction);
                drag->accept();
            } else {
                drag->ignore();
            }
            // Returning true keeps the list's own drag handling from acting on the event.
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            const std::vector<std::string> paths = draggedPaths(drop->mimeData());
            // The same copy-action test and path test as on enter are made again on the drop
            // itself.
            if (!(drop->possibleActions() & Qt::CopyAction) || paths.empty()) {
                drop->ignore();
                return true;
            }
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
            // Paths are added only after the drop is accepted, one by one in their dropped order.
            addDropped(paths);
            return true;
        }
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace quillmark
