#include "app/rerurireva.h"

#include <QApplication>
#include <QByteArray>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QIcon>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeWidget>

#include "app/controls.h"
#include "app/dialogs.h"
#include "app/fonts.h"
#include "app/free_spin_box.h"
#include "app/placement.h"
#include "app/rerurireva_icon_data.h"
#include "app/tab_order.h"
#include "app/tool_tip.h"
#include "app/zip_extract.h"
#include "common/notice.h"
#include "common/spin_value.h"
#include "output/undo_store.h"

namespace quillmark {
namespace {

const QString kButtonImageArchive = QStringLiteral("ButtonImage.zip");
const QString kButtonImageFolder = QStringLiteral("Images");

QWidget* addTabPage(QTabWidget* notebook, const char* member, const QString& caption) {
    auto* page = new QWidget(notebook);
    page->setObjectName(QString::fromLatin1(member));
    notebook->addTab(page, caption);
    return page;
}

QGroupBox* makeFrame(QWidget* parent, const char* member, const QString& caption) {
    auto* frame = new QGroupBox(caption, parent);
    frame->setObjectName(QString::fromLatin1(member));
    return frame;
}

}  // namespace

rerurireva::rerurireva(Dialogs& dialogs, Random& random)
    : installedResources_(QCoreApplication::applicationDirPath() +
                          QStringLiteral("/" QUILLMARK_BIN_TO_DATA "/quillmark")),
      dialogs_(dialogs),
      random_(random) {
    installFontSubstitutions();
    root.setObjectName(QStringLiteral("root"));
    root.setWindowTitle(QStringLiteral("Lexigrove"));
    setIcon();
    createMainFrames();
    createFileListControls();
    createRenameControls();
    createMergeControls();
    createReplaceControls();
    createWatermarkControls();
    createCuttingControls();
    createEpubControls();
    createPreviewControls();
    createHelpButton();
    createUndoButton();
}

rerurireva::~rerurireva() {
    // The window's widgets go with `root`, after this object has stopped
    // being the list's event filter: while the list is destroyed its
    // viewport still has events, and the filter must not look at the list.
    ctrl_listSourceFilePath->viewport()->removeEventFilter(this);
}

void rerurireva::startUp() {
    initializeVariable();
    resizeWindow();
    initializeCombobox();
    initializeTooltip();
    treeviewInitialize();
    setButtonImage();
    refreshUndoButton();
    chainTabOrder();
}

// The frame's controls, the tab row (the tabs, then the buttons at its right
// end), each page's controls, then the pane's.
void rerurireva::chainTabOrder() {
    // The notebook itself takes no stop of its own: its tab row does.
    ctrl_MultiPage1->setFocusPolicy(Qt::NoFocus);
    std::vector<QWidget*> chain = visualTabOrder(ctrl_Frame1);
    chain.push_back(ctrl_MultiPage1->tabBar());
    chain.push_back(ctrl_butUndo);
    chain.push_back(ctrl_butRegularHelp);
    for (int i = 0; i < ctrl_MultiPage1->count(); ++i) {
        const std::vector<QWidget*> page = visualTabOrder(ctrl_MultiPage1->widget(i));
        chain.insert(chain.end(), page.begin(), page.end());
    }
    chain.push_back(ctrl_tree);
    chain.push_back(ctrl_comCodeTarget);
    chain.push_back(ctrl_ckbCodeAll);
    chain.push_back(ctrl_butRenameExtensionWindow);
    chain.push_back(ctrl_butApplication);
    chainTabs(chain);
}

void rerurireva::createMainFrames() {
    ctrl_Frame1 = makeFrame(&root, "ctrl_Frame1", QStringLiteral("文件列表"));
    ctrl_Frame1->setGeometry(18, 9, 549, 243);

    ctrl_MultiPage1 = new QTabWidget(&root);
    ctrl_MultiPage1->setObjectName(QStringLiteral("ctrl_MultiPage1"));
    ctrl_MultiPage1->setGeometry(18, 261, 549, 279);
    ctrl_tabRename = addTabPage(ctrl_MultiPage1, "ctrl_tabRename", QStringLiteral(" 更名 "));
    ctrl_tabReplaceRules =
        addTabPage(ctrl_MultiPage1, "ctrl_tabReplaceRules", QStringLiteral("文本替换"));
    ctrl_tabWatermark =
        addTabPage(ctrl_MultiPage1, "ctrl_tabWatermark", QStringLiteral("文本水印"));
    ctrl_tabMergeFile = addTabPage(ctrl_MultiPage1, "ctrl_tabMergeFile", QStringLiteral(" 合并 "));
    ctrl_tabCutting = addTabPage(ctrl_MultiPage1, "ctrl_tabCutting", QStringLiteral(" 分割 "));
    ctrl_tabEpub = addTabPage(ctrl_MultiPage1, "ctrl_tabEpub", QStringLiteral("电子书"));

    ctrl_Frame2 = makeFrame(ctrl_tabWatermark, "ctrl_Frame2", QStringLiteral("水印控制"));
    ctrl_Frame2->setGeometry(18, 36, 504, 117);
    ctrl_Frame3 = makeFrame(ctrl_tabWatermark, "ctrl_Frame3", QStringLiteral("水印位置"));
    ctrl_Frame3->setGeometry(18, 162, 504, 87);
}

void rerurireva::createHelpButton() {
    ctrl_butRegularHelp = new QPushButton(QStringLiteral("正则帮助"), &root);
    ctrl_butRegularHelp->setObjectName(QStringLiteral("ctrl_butRegularHelp"));
    ctrl_butRegularHelp->setFont(songFont(9));
    QPalette palette = ctrl_butRegularHelp->palette();
    palette.setColor(QPalette::ButtonText, QColor(0x00, 0x99, 0x00));
    ctrl_butRegularHelp->setPalette(palette);
    ctrl_butRegularHelp->setGeometry(494, 263, 60, 20);
    connect(ctrl_butRegularHelp, &QPushButton::clicked, this, &rerurireva::but_RegularHelp_clicked);
}

void rerurireva::initializeVariable() {
    bool_PreviewWindow = false;
    int_PreviewWindowState = INT_PREVIEW_RENAME;
    int_MergePlanInstructions = 1;
    STR_REPLACE_PLAN = QStringLiteral("ReplacePlan.ini");
    STR_REGULAR_HELP_FILENAME = QStringLiteral("正则表达式速查表.pdf");
}

// Each tab fills its own drop-downs.
void rerurireva::initializeCombobox() {
    initializeFileListCombobox();
    initializeRenameCombobox();
    initializeMergeCombobox();
    initializeReplaceCombobox();
    initializeWatermarkCombobox();
    initializeCuttingCombobox();
    initializeEpubCombobox();
}

// Each tab attaches its own tooltips.
void rerurireva::initializeTooltip() {
    initializeFileListTooltip();
    initializeRenameTooltip();
    initializeMergeTooltip();
    initializeReplaceTooltip();
    initializeWatermarkTooltip();
    initializeCuttingTooltip();
    initializeEpubTooltip();
}

void rerurireva::createToolTip(QWidget* widget, const QString& text) {
    attachToolTip(widget, text);
}

std::optional<long long> rerurireva::spinValue(const FreeSpinBox* spinBox, std::string_view title) {
    const std::string text = spinBox->text().toStdString();
    const TypedNumber<long long> number = readSpinNumber(text);
    if (number.kind != TypedNumber<long long>::Kind::Number) {
        dialogs_.information(&root, toQString(title),
                             QString::fromStdString(typedNumberMessage(text, number)));
        return std::nullopt;
    }
    return number.value;
}

// The icon is decoded and applied from memory: no scratch file is written
// into the working directory (which could hold a file of the user's).
void rerurireva::setIcon() {
    const QByteArray bytes = QByteArray::fromBase64(QByteArray(rerurireva_IconData::img));
    QPixmap icon;
    if (icon.loadFromData(bytes, "ICO")) {
        root.setWindowIcon(QIcon(icon));
    }
}

void rerurireva::setInstalledResources(const QString& folder) {
    installedResources_ = folder;
}

void rerurireva::addStartPaths(const std::vector<std::string>& paths) {
    addDropped(paths);
}

// The working folder's images first, unpacked from its archive when it has
// no image folder; an image it lacks comes from the installed copies, so a
// window started outside the launcher shows images too. Start-up reports
// nothing: a button without any image keeps its text caption.
void rerurireva::setButtonImage() {
    if (!QFileInfo(kButtonImageFolder).isDir() && QFileInfo::exists(kButtonImageArchive)) {
        try {
            extractZip(kButtonImageArchive.toStdString(), kButtonImageFolder.toStdString());
        } catch (const Error&) {
        }
    }
    const auto buttons = fileListButtons();
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        const QString name = QStringLiteral("%1.png").arg(i + 1, 2, 10, QLatin1Char('0'));
        if (!img[i].load(kButtonImageFolder + QLatin1Char('/') + name) &&
            !img[i].load(installedResources_ + QLatin1Char('/') + kButtonImageFolder +
                         QLatin1Char('/') + name)) {
            continue;
        }
        buttons[i]->setText(QString());
        buttons[i]->setIcon(QIcon(img[i]));
        buttons[i]->setIconSize(img[i].size());
    }
}

int rerurireva::showWindow() {
    root.show();
    return QApplication::exec();
}

// The working folder's document, else the installed one.
void rerurireva::but_RegularHelp_clicked() {
    const char* pattern = "找不到帮助文件“{}”！";
    QString document = QDir::current().absoluteFilePath(STR_REGULAR_HELP_FILENAME);
    if (!QFileInfo(document).isFile()) {
        document = installedResources_ + QLatin1Char('/') + STR_REGULAR_HELP_FILENAME;
    }
    if (QFileInfo(document).isFile()) {
        if (dialogs_.openWithAssociatedProgram(QFileInfo(document).absoluteFilePath())) {
            return;
        }
        pattern = "无法打开帮助文件“{}”！";  // no program takes the document
    }
    const std::string text = formatMessage(pattern, {STR_REGULAR_HELP_FILENAME.toStdString()});
    dialogs_.warning(&root, QStringLiteral("正则表达式帮助"), QString::fromStdString(text));
}

}  // namespace quillmark
