/*
 * Builds and drives the window's preview pane: a table, a comment label, an apply button, a
 * close-preview button and encoding controls that show only in code mode. Each preview enters
 * through showPreview or showPreviewItems, which record the mode, open the pane if it is closed,
 * let treeviewDefineColumn apply that mode's ModeLayout to the columns and apply button, and then
 * add the rows. bool_PreviewWindow is true while the pane is closed: resizeWindow sizes the window
 * from it and then flips it, and showPaneControls shows the pane's controls from the flipped
 * value. The apply button runs the current mode's action and then disables itself.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QTreeWidget>

#include <algorithm>
#include <numeric>
#include <optional>
#include <utility>
#include <vector>

#include "app/controls.h"
#include "app/fonts.h"
#include "app/rerurireva.h"

namespace quillmark {
namespace {

// The narrow width ends before the table's left edge at 575, which hides the pane; the wide one
// holds the whole table, since 575 + 620 = 1195 fits inside 1200.
constexpr int kNarrowWidth = 570;
constexpr int kWideWidth = 1200;
constexpr int kHeight = 550;
constexpr int kTreeWidth = 620;

// A heading and its requested width in pixels; fitColumns may widen it to fit the heading or
// shrink it to fit the table.
struct Column {
    QString heading;
    int width;
};

// What switching to a mode does to the table and the apply button; an empty
// optional leaves that part as the previous mode left it.
struct ModeLayout {
    std::optional<std::vector<Column>> columns;
    std::optional<QString> applyCaption;
    std::optional<bool> applyEnabled;
    std::optional<QString> applyTooltip;
};

// Rename and watermark enable the apply button, replace, cutting and epub disable it, and code
// leaves it as it was; replace and cutting keep the previous tooltip.
ModeLayout modeLayout(int mode) {
    switch (mode) {
        case INT_PREVIEW_RENAME:
            return {std::vector<Column>{{QStringLiteral("文件位置"), 150},
                                        {QStringLiteral("原文件名"), 165},
                                        {QStringLiteral("新文件名"), 165},
                                        {QStringLiteral("扩展名"), 50},
                                        {QStringLiteral("成功 "), 30}},
                    QStringLiteral("开始更名"), true, QStringLiteral("检查上表无误后开始更名")};
        case INT_PREVIEW_REPLACE:
            return {std::vector<Column>{{QStringLiteral("文件路径"), 170},
                                        {QStringLiteral("匹配位置"), 30},
                                        {QStringLiteral("查找内容"), 180},
                                        {QStringLiteral("替换内容"), 180}},
                    QStringLiteral("开始替换"), false, std::nullopt};
        case INT_PREVIEW_WATERMARK:
            return {std::vector<Column>{{QStringLiteral("序号"), 32},
                                        {QStringLiteral("水印效果"), 588}},
                    QStringLiteral("开始插入"), true, QStringLiteral("开始往文件里插入水印")};
        case INT_PREVIEW_CUTTING:
            return {std::vector<Column>{{QStringLiteral("序号"), 50},
                                        {QStringLiteral("源文件名"), 235},
                                        {QStringLiteral("分割位置"), 60},
                                        {QStringLiteral("分割号"), 40},
                                        {QStringLiteral("新文件名 "), 235}},
                    QStringLiteral("开始分割"), false, std::nullopt};
        case INT_PREVIEW_CODE:
            return {std::vector<Column>{{QStringLiteral("文本路径"), 150},
                                        {QStringLiteral("文本片断"), 340},
                                        {QStringLiteral("编码"), 70},
                                        {QStringLiteral("备注"), 60}},
                    QStringLiteral("开始转码"), std::nullopt,
                    QStringLiteral("为保证文本文件在操作时不出现编码错误\n"
                                   "上表中如出现【需转码】时请进行转码操作！\n"
                                   "请检查上表不存在乱码情况再转码")};
        case INT_PREVIEW_EPUB:
            return {std::vector<Column>{{QStringLiteral("序号"), 40},
                                        {QStringLiteral("源文件名"), 160},
                                        {QStringLiteral("级别"), 40},
                                        {QStringLiteral("标题"), 240},
                                        {QStringLiteral("位置"), 60},
                                        {QStringLiteral("长度"), 60}},
                    QStringLiteral("生成电子书"), false, QStringLiteral("按上表的目录生成电子书")};
        default:  // INT_PREVIEW_MERGE shows nothing: everything stays
            return {};
    }
}

// The whole text of a cell its column cuts, shown beside the pointer resting
// on it. Qt's own item tooltip, not the program's popup: the cell under a
// moving pointer changes all the time, and a popup that came at once, 27
// pixels below, would cover the rows being read.
class CutCellTips final : public WholeTextRows {
  public:
    using WholeTextRows::WholeTextRows;

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
        // Other events, and positions off any item, go to the base delegate's handling.
        if (event->type() != QEvent::ToolTip || !index.isValid()) {
            return WholeTextRows::helpEvent(event, view, option, index);
        }
        // What the viewport shows of the cell: a column running past the
        // table's edge cuts its text as well as a narrow one.
        const QRect shown = view->visualRect(index).intersected(view->viewport()->rect());
        const QSize needed = sizeHint(option, index);
        // Hiding here and returning true consumes the event, so a tip left from a neighbouring cut
        // cell goes away and no other tip shows for a cell whose text fits.
        if (needed.width() <= shown.width() && needed.height() <= shown.height()) {
            QToolTip::hideText();
            return true;
        }
        // Passing the shown rectangle makes Qt hide the tip as soon as the pointer leaves that
        // cell.
        QToolTip::showText(event->globalPos(), tipText(index.data().toString()), view->viewport(),
                           shown);
        return true;
    }

  private:
    // As plain text, however it reads: a found text may look like markup.
    static QString tipText(QString text) {
        // A text over 2000 characters is cut to its first 2000 plus an ellipsis, which keeps the
        // tip's size bounded.
        constexpr qsizetype kLongest = 2000;
        if (text.size() > kLongest) {
            text = text.left(kLongest) + QStringLiteral("…");
        }
        // Escaping shows markup characters literally, and white-space:pre keeps the text's spaces
        // and line breaks instead of rewrapping it.
        return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() +
               QStringLiteral("</p>");
    }
};

// The member's name becomes the object name, matching the field that keeps the button.
QPushButton* makePaneButton(QWidget* parent, const char* member, const QString& caption,
                            const QRect& place) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(member));
    button->setGeometry(place);
    return button;
}

}  // namespace

void rerurireva::createPreviewControls() {
    ctrl_labPreviewComment = new QLabel(&root);
    ctrl_labPreviewComment->setObjectName(QStringLiteral("ctrl_labPreviewComment"));
    ctrl_labPreviewComment->setFont(songFont(9));
    ctrl_labPreviewComment->setTextFormat(Qt::PlainText);
    ctrl_labPreviewComment->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QPalette palette = ctrl_labPreviewComment->palette();
    palette.setColor(QPalette::WindowText, QColor(0x00, 0x00, 0x99));
    ctrl_labPreviewComment->setPalette(palette);
    // The label starts empty, set through the setter so that the stored text and the label's width
    // agree.
    setPreviewComment(QString());

    ctrl_butApplication = makePaneButton(&root, "ctrl_butApplication", QStringLiteral("开始更名"),
                                         QRect(1090, 516, 88, 28));
    connect(ctrl_butApplication, &QPushButton::clicked, this, &rerurireva::but_Application_clicked);
    ctrl_butRenameExtensionWindow =
        makePaneButton(&root, "ctrl_butRenameExtensionWindow", QStringLiteral("关闭预览"),
                       QRect(990, 516, 88, 28));
    // Its caption says it closes the preview, but it calls resizeWindow, which flips the pane; the
    // pane is open whenever this button is visible.
    connect(ctrl_butRenameExtensionWindow, &QPushButton::clicked, this, &rerurireva::resizeWindow);
    // This call must come after the close button is placed, because the conversion controls are
    // laid out leftward from its x.
    createConversionControls();
}

// Right to left from the close-preview button, whose place stays: the check
// box, the drop-down, its label. They lie above a long caption, as the two
// buttons do.
void rerurireva::createConversionControls() {
    constexpr int kGap = 6;
    // The x of 0 is provisional: the box's natural width is needed before it can be right-aligned.
    ctrl_ckbCodeAll = makeCheckBox(&root, "ctrl_ckbCodeAll", "正常的文件也转换", 0, 520, 20);
    const int boxWidth = ctrl_ckbCodeAll->width();
    // With the close button at 990 and a check box 120 wide, the box spans 864 to 984, the
    // drop-down spans 730 to 858 and the label ends at 726.
    int right = ctrl_butRenameExtensionWindow->x() - kGap;
    ctrl_ckbCodeAll->move(right - boxWidth, 520);
    right -= boxWidth + kGap;
    constexpr int kComboWidth = 128;
    ctrl_comCodeTarget = makeReadOnlyComboBox(&root, "ctrl_comCodeTarget",
                                              QRect(right - kComboWidth, 519, kComboWidth, 22));
    ctrl_comCodeTarget->addItems({QStringLiteral("GBK（默认）"), QStringLiteral("UTF-8"),
                                  QStringLiteral("UTF-8（带BOM）"), QStringLiteral("GB18030"),
                                  QStringLiteral("BIG5"), QStringLiteral("UTF-16LE（带BOM）")});
    ctrl_comCodeTarget->setCurrentIndex(0);
    right -= kComboWidth + 4;
    ctrl_labCodeTarget = makeLabel(&root, QStringLiteral("目标编码"), 0, 521);
    ctrl_labCodeTarget->setObjectName(QStringLiteral("ctrl_labCodeTarget"));
    ctrl_labCodeTarget->move(right - ctrl_labCodeTarget->width(), 521);
    for (QWidget* control :
         {static_cast<QWidget*>(ctrl_labCodeTarget), static_cast<QWidget*>(ctrl_comCodeTarget),
          static_cast<QWidget*>(ctrl_ckbCodeAll)}) {
        // Raised so that they draw over the comment label, and hidden until showPaneControls finds
        // the pane open in code mode.
        control->raise();
        control->hide();
    }
    createToolTip(ctrl_comCodeTarget,
                  QStringLiteral("【目标编码】\n开始转码时写入的编码\n"
                                 "GBK（默认）：需转码的文件照常修复\n"
                                 "其他编码：需转码的文件转换为所选编码\n"
                                 "所选编码放不下的文字不写入，文件保持原样并列出"));
    createToolTip(ctrl_ckbCodeAll, QStringLiteral("【正常的文件也转换】\n"
                                                  "勾选后，正常的文件也转换为目标编码\n"
                                                  "已是目标编码的文件不改动"));
    // Only in code mode does the box bear on the apply button, so only then is enableCodeApply run
    // again on a toggle.
    connect(ctrl_ckbCodeAll, &QCheckBox::toggled, this, [this] {
        if (int_PreviewWindowState == INT_PREVIEW_CODE) {
            enableCodeApply();
        }
    });
}

void rerurireva::setPreviewComment(const QString& text) {
    // The text is kept in str_PreviewComment, and the label is resized to its natural width at a
    // fixed place beside the buttons, so a longer text runs further right.
    str_PreviewComment = text;
    ctrl_labPreviewComment->setText(text);
    ctrl_labPreviewComment->setGeometry(580, 518, ctrl_labPreviewComment->sizeHint().width(), 18);
}

// The window keeps its top-left corner, so widening uncovers the pane.
void rerurireva::resizeWindow() {
    // After initializeVariable sets the flag false, startUp's first call makes the window 570 wide
    // and sets the flag true, so the pane starts closed; the next call widens the window to 1200
    // and clears the flag.
    root.setFixedSize(bool_PreviewWindow ? kWideWidth : kNarrowWidth, kHeight);
    bool_PreviewWindow = !bool_PreviewWindow;
    showPaneControls();
}

// A closed pane's controls lie beyond the window's edge: hidden, so that
// neither Tab nor a key reaches them there.
void rerurireva::showPaneControls() {
    const bool open = !bool_PreviewWindow;
    for (QWidget* control :
         {static_cast<QWidget*>(ctrl_labPreviewComment), static_cast<QWidget*>(ctrl_butApplication),
          static_cast<QWidget*>(ctrl_butRenameExtensionWindow), static_cast<QWidget*>(ctrl_tree)}) {
        // ctrl_tree is still null during startUp's first resizeWindow, which comes before
        // treeviewInitialize creates it.
        if (control != nullptr) {
            control->setVisible(open);
        }
    }
    // The encoding controls show only when the pane is open and the mode is code.
    const bool code = open && int_PreviewWindowState == INT_PREVIEW_CODE;
    ctrl_labCodeTarget->setVisible(code);
    ctrl_comCodeTarget->setVisible(code);
    ctrl_ckbCodeAll->setVisible(code);
}

void rerurireva::treeviewInitialize() {
    ctrl_tree = new QTreeWidget(&root);
    ctrl_tree->setObjectName(QStringLiteral("ctrl_tree"));
    // A flat list with no root decoration or expanding; uniform rows let the view size every row
    // from one.
    ctrl_tree->setRootIsDecorated(false);
    ctrl_tree->setItemsExpandable(false);
    ctrl_tree->setUniformRowHeights(true);
    // The last column is not stretched, so the widths fitColumns sets are the ones shown.
    ctrl_tree->header()->setStretchLastSection(false);
    ctrl_tree->setItemDelegate(new CutCellTips(ctrl_tree));
    // The rename columns are the first ones the table shows.
    int_PreviewWindowState = INT_PREVIEW_RENAME;
    treeviewDefineColumn();
    ctrl_tree->setGeometry(575, 5, kTreeWidth, 505);
    // The scroll bar is always on, so the width that fitColumns subtracts for it is taken whether
    // or not there are rows.
    ctrl_tree->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ctrl_tree_Sb = ctrl_tree->verticalScrollBar();
    ctrl_tree_Sb->setObjectName(QStringLiteral("ctrl_tree_Sb"));
    showPaneControls();
}

// Each column at least as wide as its heading, and all of them within the
// table's viewport (the scroll bar takes its part of the table's width):
// the widest gives way, so that no column runs past the edge.
void rerurireva::fitColumns(std::vector<int> widths) {
    QHeaderView* header = ctrl_tree->header();
    // A width below its heading's size hint is raised to that hint, so headings are never cut.
    for (std::size_t i = 0; i < widths.size(); ++i) {
        widths[i] = std::max(widths[i], header->sectionSizeHint(static_cast<int>(i)));
    }
    // The viewport width comes from kTreeWidth rather than the tree's geometry, so this holds even
    // before setGeometry runs in treeviewInitialize.
    const int viewport =
        kTreeWidth - 2 * ctrl_tree->frameWidth() -
        ctrl_tree->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, ctrl_tree);
    const int total = std::accumulate(widths.begin(), widths.end(), 0);
    // Only the widest column absorbs the whole excess, and never below zero; among equal widest
    // columns it is the first. With, say, a 602-pixel viewport, watermark's 32 + 588 = 620 shrinks
    // 588 to 570.
    if (total > viewport && !widths.empty()) {
        int& widest = *std::max_element(widths.begin(), widths.end());
        widest = std::max(widest - (total - viewport), 0);
    }
    for (std::size_t i = 0; i < widths.size(); ++i) {
        ctrl_tree->setColumnWidth(static_cast<int>(i), widths[i]);
    }
}

void rerurireva::treeviewDefineColumn() {
    // Old rows are dropped before the columns change, so rows never sit under another mode's
    // headings.
    if (ctrl_tree->topLevelItemCount() > 0) {
        treeviewClear();
    }
    const ModeLayout layout = modeLayout(int_PreviewWindowState);
    // A mode without columns (merge) keeps the table's columns as they were, and tableColumnsMode_
    // still names the mode whose columns are shown.
    if (layout.columns) {
        QStringList headings;
        for (const Column& column : *layout.columns) {
            headings << column.heading;
        }
        tableColumnsMode_ = int_PreviewWindowState;
        ctrl_tree->setColumnCount(static_cast<int>(headings.size()));
        ctrl_tree->setHeaderLabels(headings);
        std::vector<int> widths;
        for (const Column& column : *layout.columns) {
            widths.push_back(column.width);
        }
        fitColumns(std::move(widths));
    }
    if (layout.applyCaption) {
        ctrl_butApplication->setText(*layout.applyCaption);
    }
    if (layout.applyEnabled) {
        ctrl_butApplication->setEnabled(*layout.applyEnabled);
    }
    if (layout.applyTooltip) {
        createToolTip(ctrl_butApplication, *layout.applyTooltip);
    }
    // Called again because the new mode may have entered or left code mode.
    showPaneControls();
}

void rerurireva::treeviewClear() {
    ctrl_tree->clear();
}

void rerurireva::showPreview(int mode, const QList<QStringList>& rows,
                             const std::optional<QString>& comment) {
    showPreviewItems(mode, previewItems(rows), comment);
}

QList<QTreeWidgetItem*> rerurireva::previewItems(const QList<QStringList>& rows) {
    QList<QTreeWidgetItem*> items;
    items.reserve(rows.size());
    for (const QStringList& cells : rows) {
        // Each row's strings become one item, cell by cell in column order. The items have no
        // parent; the tree owns them once showPreviewItems adds them.
        items.append(new QTreeWidgetItem(cells));
    }
    return items;
}

void rerurireva::showPreviewItems(int mode, const QList<QTreeWidgetItem*>& items,
                                  const std::optional<QString>& comment) {
    // The mode is set first because resizeWindow and treeviewDefineColumn both read it to choose
    // the controls and columns.
    int_PreviewWindowState = mode;
    if (mode != INT_PREVIEW_CODE) {
        codeKept_.clear();  // no repair follows now: a new check comes first
    }
    // A closed pane is opened; an open one is left open.
    if (bool_PreviewWindow) {
        resizeWindow();
    }
    treeviewDefineColumn();
    ctrl_tree->addTopLevelItems(items);
    // Without a comment, the label keeps its previous text.
    if (comment) {
        setPreviewComment(*comment);
    }
}

void rerurireva::but_Application_clicked() {
    // Each mode with an action runs it here.
    switch (int_PreviewWindowState) {
        case INT_PREVIEW_CODE:
            convertTextFileCode();
            break;
        case INT_PREVIEW_RENAME:
            RenameStart();
            break;
        case INT_PREVIEW_WATERMARK:
            but_WatermakeStart_clicked();
            break;
        case INT_PREVIEW_EPUB:
            but_EpubStart_clicked();
            break;
        case INT_PREVIEW_REPLACE:
            break;  // the run has written already; its rows only show what it did
        case INT_PREVIEW_CUTTING:
            break;  // the split writes its pieces from its own button
        default:
            break;  // replace, merge and split apply nothing
    }
    // The button is disabled after every click, whatever the mode, until a later mode layout or
    // other code enables it again.
    ctrl_butApplication->setEnabled(false);
}

}  // namespace quillmark
