#pragma once

#include <QList>
#include <QObject>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/batch_runner.h"
#include "common/random.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QScrollBar;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace quillmark {

class Dialogs;
class FreeSpinBox;
struct CodeCheckRow;
struct KeptReading;
struct ListEdit;
struct RenamePreview;
struct RenameRow;
struct ReplaceResult;
struct WatermarkSettings;
struct Notice;
struct SplitPlan;
struct SplitSettings;
struct EpubSettings;
struct EpubRun;
class UndoStore;
enum class SplitRule;

// Preview modes: which columns the preview table has and what its apply
// button does. They follow the notebook's tabs, with the encoding check last.
inline constexpr int INT_PREVIEW_RENAME = 1;
inline constexpr int INT_PREVIEW_REPLACE = 2;
inline constexpr int INT_PREVIEW_WATERMARK = 3;
inline constexpr int INT_PREVIEW_MERGE = 4;
inline constexpr int INT_PREVIEW_CUTTING = 5;
inline constexpr int INT_PREVIEW_CODE = 6;
// The e-book tab's table of contents; apply makes the books.
inline constexpr int INT_PREVIEW_EPUB = 7;

// The main window: owns every control and runs every operation. Each tab's
// controls and handlers are defined in that tab's own file.
class rerurireva : public QObject {
    Q_OBJECT

  public:
    // Builds the window with every control in place (nothing is shown yet).
    rerurireva(Dialogs& dialogs, Random& random);
    ~rerurireva() override;
    rerurireva(const rerurireva&) = delete;
    rerurireva& operator=(const rerurireva&) = delete;

    // The start-up steps after construction, in their order: variables,
    // window size, drop-downs, tooltips, preview table, button images.
    void startUp();

    void initializeVariable();
    void initializeCombobox();
    void initializeTooltip();
    void setIcon();
    void setButtonImage();
    // The folder of the program's installed copies of its button images
    // (its "Images" folder) and help document, used where the working
    // folder lacks them. By default share/quillmark beside the program's
    // own folder (as installed: /usr/bin and /usr/share/quillmark).
    void setInstalledResources(const QString& folder);
    // Files and folders named when the program started, as if dropped onto
    // the list: a folder through the two filters. Paths are the bytes of
    // their names, absolute.
    void addStartPaths(const std::vector<std::string>& paths);
    // Shows the window and runs the event loop until it is closed.
    int showWindow();
    void createToolTip(QWidget* widget, const QString& text);
    // A spin box's typed number exactly; text that is no number, or a number
    // too large to use, is named in a message under title instead.
    std::optional<long long> spinValue(const FreeSpinBox* spinBox, std::string_view title);

    // --- Preview pane ---
    void resizeWindow();
    void treeviewInitialize();
    void treeviewDefineColumn();
    void treeviewClear();
    // Shows an operation's results: selects the mode, opens the pane, redefines
    // the table, adds the rows in order and, when given, sets the caption. The
    // apply button's state after the rows is the caller's business.
    void showPreview(int mode, const QList<QStringList>& rows,
                     const std::optional<QString>& comment);
    // The same with the rows already made into the table's items, which the
    // table then owns. Items not yet in a table may be made on a worker:
    // with a hundred thousand rows that is most of the time the rows take.
    void showPreviewItems(int mode, const QList<QTreeWidgetItem*>& items,
                          const std::optional<QString>& comment);
    static QList<QTreeWidgetItem*> previewItems(const QList<QStringList>& rows);
    void setPreviewComment(const QString& text);

    // --- Handlers: window ---
    void but_RegularHelp_clicked();
    void but_Application_clicked();
    // Asks, then takes back the most recent batch not undone.
    void but_Undo_clicked();
    // The undo button enabled when a batch can be undone, its tooltip naming it.
    void refreshUndoButton();

    // --- Handlers: file list ---
    void but_ListAddFiles_clicked();
    void but_ListAddDirectory_clicked();
    void but_ListDelete_clicked();
    void but_ListClear_clicked();
    void but_ListUp_clicked();
    void but_ListTop_clicked();
    void but_ListDown_clicked();
    void but_ListBottom_clicked();
    void but_ListReverse_clicked();
    void but_LlistRandom_clicked();
    void ctrl_butFilesOpen_clicked();
    void ctrl_listSourceFilePath_Dbclicked();
    void ctrl_butFilesCode_clicked();

    // --- Encoding check ---
    // Fills the table in encoding-check mode; apply only when a file needs it.
    void treeviewCodeAddItem(const std::vector<CodeCheckRow>& rows);
    // Rewrites the files of the table's rows that still need the fallback.
    void convertTextFileCode();

    // --- Handlers: rename ---
    void but_RenameRulesPreview_clicked();
    void but_RenameReplacePreview_clicked();
    void but_RenameIndexPreview_clicked();
    void but_RenamePrefixSuffixPreview_clicked();
    void but_RanameInsertPreview_clicked();
    void but_RanameDeletePreview_clicked();
    void but_RenameExtensionPreview_clicked();
    // Renames the files of the table's rows; run by apply in rename mode.
    void RenameStart();

    // --- Handlers: merge ---
    void but_MergeFileStart_clicked();
    void but_MergeFilePath_clicked();
    void enableMergeInsertTemplate();
    void insertMergeTemplate();
    void focusMergeFrontText();
    void focusMergeBehindText();

    // --- Handlers: replace ---
    void loadReplcaePlan();
    void but_GetReplacePlan_clicked();
    void but_SaveReplacePlan_clicked();
    void but_EditReplacePlan_clicked();
    void but_ReplaceTest_clicked();
    void but_ReplaceStart_clicked();
    void specialReplace();
    void setReplaceControlEnabled(int event);
    // The three boxes' values, 0 or 1.
    int int_ckbReplaceRegular() const;
    int int_ckbReplaceCase() const;
    int int_ckbReplaceMultipleLine() const;
    // --- Handlers: split ---
    void but_CuttingStart_clicked();
    void setCuttingControlEnabled();
    void enableCuttingDirectory();
    void but_CuttingDirectory_clicked();
    // Fills the table in split mode with one row per piece; apply stays off.
    void showWrittenPieces(const SplitPlan& plan, const std::vector<std::string>& written);
    void treeviewCuttingAddItem(const std::vector<std::string>& files, const SplitPlan& plan,
                                SplitRule rule);

    // --- Handlers: e-books ---
    void but_EpubPreview_clicked();
    void but_EpubStart_clicked();
    void enableEpubDirectory();
    void but_EpubDirectory_clicked();
    void but_EpubCover_clicked();
    // Fills the table with the books' contents, one row per entry; apply
    // then makes them.
    void treeviewEpubAddItem(const EpubRun& run, const std::vector<std::string>& files);

    // --- Handlers: watermark ---
    void but_WatermakePreview_clicked();
    void but_WatermakeStart_clicked();
    // Appends one row per sample (number from 0, sample) and enables apply.
    void treeviewWatermakeAddItem(const std::vector<std::u32string>& samples);
    void setWatermarkFileLocationEnabled();
    void setWatermarkLineLocationEnabled();

    // --- Long runs ---
    // Test seams: the delay before a run shows its progress box, the worker
    // threads (0: one per core), and a call in the worker at each progress
    // report, with the run's cancel flag.
    void setProgressDelayForTesting(int milliseconds) { progressDelayMs_ = milliseconds; }
    void setJobsForTesting(unsigned jobs) { jobs_ = jobs; }
    using ProgressHook = std::function<void(const RunProgress&, const std::atomic<bool>& cancel)>;
    void setProgressHookForTesting(ProgressHook hook) { progressHook_ = std::move(hook); }

    // The top-level window.
    QWidget root;

    // --- Window-level containers ---
    QGroupBox* ctrl_Frame1 = nullptr;
    QTabWidget* ctrl_MultiPage1 = nullptr;
    QWidget* ctrl_tabRename = nullptr;
    QWidget* ctrl_tabReplaceRules = nullptr;
    QWidget* ctrl_tabWatermark = nullptr;
    QWidget* ctrl_tabMergeFile = nullptr;
    QWidget* ctrl_tabCutting = nullptr;
    QWidget* ctrl_tabEpub = nullptr;
    QGroupBox* ctrl_Frame2 = nullptr;
    QGroupBox* ctrl_Frame3 = nullptr;
    QPushButton* ctrl_butRegularHelp = nullptr;
    QPushButton* ctrl_butUndo = nullptr;

    // --- File-list frame ---
    QComboBox* ctrl_comFileExtensionFilter = nullptr;
    QComboBox* ctrl_comFileRegularFilter = nullptr;
    QListWidget* ctrl_listSourceFilePath = nullptr;
    QScrollBar* ctrl_ListBox_Sb1 = nullptr;
    QScrollBar* ctrl_ListBox_Sb2 = nullptr;
    QPushButton* ctrl_butFileAdd = nullptr;
    QPushButton* ctrl_butFolderAdd = nullptr;
    QPushButton* ctrl_butDeleteFile = nullptr;
    QPushButton* ctrl_butClearFiles = nullptr;
    QPushButton* ctrl_butFileUp = nullptr;
    QPushButton* ctrl_butFileTop = nullptr;
    QPushButton* ctrl_butFileDown = nullptr;
    QPushButton* ctrl_butFileBottom = nullptr;
    QPushButton* ctrl_butFilesReverse = nullptr;
    QPushButton* ctrl_butFilesRandom = nullptr;
    QPushButton* ctrl_butFilesOpen = nullptr;
    QPushButton* ctrl_butFilesCode = nullptr;

    // --- Rename tab ---
    QComboBox* ctrl_comRenameRules = nullptr;
    QPushButton* ctrl_butRenameRulesPreview = nullptr;
    QLineEdit* ctrl_textRenameFind = nullptr;
    QLineEdit* ctrl_textRenameReplace = nullptr;
    QPushButton* ctrl_butRenameReplacePreview = nullptr;
    QCheckBox* ctrl_ckbRenameRegular = nullptr;
    FreeSpinBox* ctrl_spbRenameIndexBegin = nullptr;
    FreeSpinBox* ctrl_spbRenameIndexNumber = nullptr;
    QComboBox* ctrl_comRenameIndexModel = nullptr;
    QPushButton* ctrl_cmbRenameIndexPreview = nullptr;
    QLineEdit* ctrl_textRenamePrefix = nullptr;
    QLineEdit* ctrl_textRenameSuffix = nullptr;
    QPushButton* ctrl_butRenamePrefixPreview = nullptr;
    QLineEdit* ctrl_textRenameInsert = nullptr;
    FreeSpinBox* ctrl_spbRenameInsertLocation = nullptr;
    QCheckBox* ctrl_ckbRenameInsertLast = nullptr;
    QPushButton* ctrl_butspbRenameInsertPreview = nullptr;
    FreeSpinBox* ctrl_spbRenameDeleteStart = nullptr;
    FreeSpinBox* ctrl_spbRenameDeleteNumber = nullptr;
    QPushButton* ctrl_butRenameDeletePreview = nullptr;
    QComboBox* ctrl_comRenameExtension = nullptr;
    QComboBox* ctrl_comRenameExtensionTo = nullptr;
    QPushButton* ctrl_butRenameExtensionPreview = nullptr;

    // --- Merge tab ---
    QLineEdit* ctrl_textMergePath = nullptr;
    QPushButton* ctrl_textMergePathBrowse = nullptr;
    QCheckBox* ctrl_ckbMergeDeleteSource = nullptr;
    QPushButton* ctrl_butMergeStar = nullptr;
    QComboBox* ctrl_comMergePlan = nullptr;
    QComboBox* ctrl_comMergeInsertTemplate = nullptr;
    QPlainTextEdit* ctrl_textMergeFrontText = nullptr;
    QPlainTextEdit* ctrl_textMergeBehindText = nullptr;

    // --- Replace tab ---
    QComboBox* ctrl_comRepalceRules = nullptr;
    QPlainTextEdit* ctrl_textReplaceFind = nullptr;
    QScrollBar* ctrl_Scrollbar1 = nullptr;
    QScrollBar* ctrl_Scrollbar2 = nullptr;
    QPlainTextEdit* ctrl_textReplaceContent = nullptr;
    QScrollBar* ctrl_Scrollbar3 = nullptr;
    QScrollBar* ctrl_Scrollbar4 = nullptr;
    QPushButton* ctrl_butReplaceRulesApplication = nullptr;
    QPushButton* ctrl_butReplaceRulesSave = nullptr;
    QPushButton* ctrl_butReplaceRulesEdit = nullptr;
    QCheckBox* ctrl_ckbReplaceRegular = nullptr;
    QCheckBox* ctrl_ckbReplaceCase = nullptr;
    QCheckBox* ctrl_ckbReplaceMultipleLine = nullptr;
    QComboBox* ctrl_comReplacePreviewModel = nullptr;
    QPushButton* ctrl_butReplaceTest = nullptr;
    QPushButton* ctrl_butReplaceStart = nullptr;
    // --- Split tab ---
    QComboBox* ctrl_comCuttingRulse = nullptr;
    QCheckBox* ctrl_ckbCuttingDeleteSource = nullptr;
    QLineEdit* ctrl_textCuttingOutputFolder = nullptr;
    QPushButton* ctrl_buyCuttingOutputBrowse = nullptr;
    QCheckBox* ctrl_ckbCuttingOutputSource = nullptr;
    QComboBox* ctrl_comCuttingRegular = nullptr;
    QLineEdit* ctrl_textCuttingCharNumber = nullptr;
    QComboBox* ctrl_comCuttingCharRatio = nullptr;
    FreeSpinBox* ctrl_cpbCuttingLinesNubmer = nullptr;
    QCheckBox* ctrl_ckbCuttingDeleteBlankLine = nullptr;
    FreeSpinBox* ctrl_spbCuttingArticleNumber = nullptr;
    QComboBox* ctrl_comCuttingRenameRulse = nullptr;
    FreeSpinBox* ctrl_spbCuttingIndexStart = nullptr;
    FreeSpinBox* ctrl_spbCuttingIndexNumber = nullptr;
    QPushButton* ctrl_butCuttingStar = nullptr;

    // --- E-book tab ---
    QLineEdit* ctrl_textEpubTitle = nullptr;
    QLineEdit* ctrl_textEpubAuthor = nullptr;
    QLineEdit* ctrl_textEpubOutputFolder = nullptr;
    QPushButton* ctrl_butEpubOutputBrowse = nullptr;
    QCheckBox* ctrl_ckbEpubOutputSource = nullptr;
    QComboBox* ctrl_comEpubChapterRegular = nullptr;
    QComboBox* ctrl_comEpubVolumeRegular = nullptr;
    QLineEdit* ctrl_textEpubCover = nullptr;
    QPushButton* ctrl_butEpubCoverBrowse = nullptr;
    QCheckBox* ctrl_ckbEpubMerge = nullptr;
    QCheckBox* ctrl_ckbEpubVertical = nullptr;
    QCheckBox* ctrl_ckbEpubNoIndent = nullptr;
    QComboBox* ctrl_comEpubScript = nullptr;
    QPushButton* ctrl_butEpubPreview = nullptr;
    QPushButton* ctrl_butEpubStart = nullptr;

    // --- Watermark tab ---
    QLineEdit* ctrl_textWatermark = nullptr;
    QComboBox* ctrl_comWatermarkShift = nullptr;
    QCheckBox* ctrl_ckbWatermarkInterfereCode = nullptr;
    QComboBox* ctrl_comWatermarkInterfereCode = nullptr;
    FreeSpinBox* ctrl_spbWatermarkInterfereCodeMin = nullptr;
    FreeSpinBox* ctrl_spbWatermarkInterfereCodeMax = nullptr;
    QComboBox* ctrl_comWatermarkInterfereCodeLocatio = nullptr;
    FreeSpinBox* ctrl_spbWatermarkFileNumber = nullptr;
    QComboBox* ctrl_comWatermarkFileLocation = nullptr;
    QComboBox* ctrl_comWatermarkLineLocation = nullptr;
    FreeSpinBox* ctrl_spbWatermakeLineLocation = nullptr;
    QPushButton* ctrl_butWatermarkPreview = nullptr;
    QPushButton* ctrl_butWatermarkStar = nullptr;

    // --- Preview pane ---
    QLabel* ctrl_labPreviewComment = nullptr;
    QPushButton* ctrl_butApplication = nullptr;
    QPushButton* ctrl_butRenameExtensionWindow = nullptr;
    // The conversion's settings, in the bottom row in encoding-check mode only.
    QLabel* ctrl_labCodeTarget = nullptr;
    QComboBox* ctrl_comCodeTarget = nullptr;
    QCheckBox* ctrl_ckbCodeAll = nullptr;
    QTreeWidget* ctrl_tree = nullptr;
    QScrollBar* ctrl_tree_Sb = nullptr;

    // --- Program-wide variables ---
    bool bool_PreviewWindow = false;  // true while the pane is closed
    int int_PreviewWindowState = INT_PREVIEW_RENAME;
    int int_MergePlanInstructions = 1;
    QString STR_REPLACE_PLAN;
    QString STR_REGULAR_HELP_FILENAME;
    QString str_PreviewComment;

    // img01 .. img12: the file-list buttons' images, in button order.
    std::array<QPixmap, 12> img;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void createMainFrames();
    void createFileListControls();
    void createRenameControls();
    QPushButton* makeRenamePreviewButton(const char* member, int y, void (rerurireva::*handler)());
    void createMergeControls();
    void createWatermarkControls();
    void createPreviewControls();
    void createConversionControls();
    void chainTabOrder();
    void showPaneControls();
    void fitColumns(std::vector<int> widths);
    // Apply in encoding-check mode: offered while a file needs the fallback,
    // or, converting every file, while any was read; not again once pressed.
    void enableCodeApply();
    void createHelpButton();
    void createUndoButton();
    // Runs a handler's writing run recorded as one undoable batch, then says
    // what cannot be undone, if anything.
    void recordUndoable(std::string operation, const std::function<void()>& run);

    void initializeFileListCombobox();
    void initializeFileListTooltip();
    void initializeRenameCombobox();
    void initializeRenameTooltip();
    void initializeMergeCombobox();
    void initializeMergeTooltip();
    void createReplaceControls();
    void initializeReplaceCombobox();
    void initializeReplaceTooltip();
    // The plan drop-down's position: the first entry equal to its text, -1
    // for none.
    int replacePlanPosition() const;
    // A replace run's rows as the table's items (moved out of result; made
    // on the run's worker), then the rows and the run's messages shown.
    static QList<QTreeWidgetItem*> previewRows(ReplaceResult& result);
    void showReplaceResult(const ReplaceResult& result, const QList<QTreeWidgetItem*>& rows);
    void initializeWatermarkCombobox();
    void initializeWatermarkTooltip();
    // Split tab.
    void createCuttingControls();
    void initializeCuttingCombobox();
    void initializeCuttingTooltip();
    SplitSettings cuttingSettings() const;
    // E-book tab.
    void createEpubControls();
    void initializeEpubCombobox();
    void initializeEpubTooltip();
    EpubSettings epubSettings() const;
    // No file listed, or no output folder named: the message, and true.
    bool refuseEpub(const EpubSettings& settings);
    std::array<QPushButton*, 12> fileListButtons() const;

    // File-list helpers.
    std::vector<std::size_t> selectedPositions() const;
    void applyListEdit(const ListEdit& edit);
    // The list's entries, in order. An entry is kept as the bytes of its
    // path, so a name that is not UTF-8 survives; the list shows it as best
    // it can.
    std::vector<std::string> listEntries() const;
    std::string entryAt(int position) const;
    void setEntryAt(int position, const std::string& entry);
    void appendEntries(const std::vector<std::string>& entries);
    // What "+" and "++" add, also for files and folders dropped onto the
    // list. Paths are the bytes of their names.
    void addFiles(const std::vector<std::string>& paths);
    void addFolder(const std::string& folder);
    void addDropped(const std::vector<std::string>& paths);

    // Rename helpers.
    void showRenamePreview(const RenamePreview& preview);
    bool refuseEmptyRenameList();

    // Watermark helpers: the settings read from the controls, or nothing
    // after a message.
    std::optional<WatermarkSettings> readWatermarkSettings(bool forInsertion);
    bool refuseWatermark(const std::optional<Notice>& notice);

    // Runs work off the window's thread and returns when it is done. When it
    // lasts, a progress box shows and its "取消" asks the work to stop
    // between files; the controls that change the list or start a run are
    // disabled meanwhile.
    void runInBackground(const QString& title, const std::function<void(const RunSettings&)>& work);
    // Disables them; returns those to enable again.
    std::vector<QWidget*> disableRunControls();
    // The steps of a merge or a split, each run in the background under its
    // own title.
    StepRunner backgroundSteps();
    // A merge's or split's end: when sources were deleted, the list keeps
    // only what is still on the disk; then the messages, in order.
    void showSourcesRunEnd(const std::vector<std::string>* kept,
                           const std::vector<Notice>& notices);

    QString installedResources_;
    Dialogs& dialogs_;
    Random& random_;
    std::unique_ptr<UndoStore> undoStore_;
    int progressDelayMs_ = 500;
    unsigned jobs_ = 0;
    ProgressHook progressHook_;
    // The mode whose columns the table has: typed rule text can switch the
    // mode to rename while another mode's rows stay.
    int tableColumnsMode_ = INT_PREVIEW_RENAME;
    // The encoding check's rows were applied: apply stays off until a new check.
    bool codeApplied_ = false;
    // What the check kept of each row's file, by path, for the repair.
    std::vector<std::pair<std::string, std::shared_ptr<const KeptReading>>> codeKept_;
};

}  // namespace quillmark
