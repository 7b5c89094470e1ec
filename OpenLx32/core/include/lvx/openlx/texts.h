// Every text the editor shows or writes, in one place.
#pragma once

namespace lvx::openlx::text {

inline constexpr const char* kCaption = "OpenLX";

// Loading the engine and the module compiler.
inline constexpr const char* kEventFailed = "不能创建事件对象！";
// Caption of the box that names a host function the engine refused.
inline constexpr const char* kRegisterFunctionFailedCaption = "OpenLxGl注册函数失败！";

// The ".olx" association.
inline constexpr const char* kAssociationFailedBang =
    "注册失败！不能建立本程序和“.olx”文件之间的关联！";
inline constexpr const char* kAssociationFailedDot =
    "注册失败！不能建立本程序和“.olx”文件之间的关联。";

// Run-error descriptions and function help.
inline constexpr const char* kErrorTextRefused =
    "OpenLX：无法注册该函数的运行错误信息！\r\n选择“是”将继续运行。选择“否”将中断此操作。";
inline constexpr const char* kHelpTextRefused =
    "OpenLX：无法注册该函数说明！\r\n选择“是”将继续运行。选择“否”将中断此操作。";
inline constexpr const char* kOutOfMemory = "内存分配失败！";
// Caption of the box (text: the path) for a file that cannot be read.
inline constexpr const char* kReadFileFailedCaption = "OpenLX：读文件失败！";

// The run monitor.
inline constexpr const char* kMonitorTitle = "OpenLX：Lumvex 运行监视器";
inline constexpr const char* kMonitorLine1 = "程序已经运行了较长时间，且仍在继续运行... ...";
inline constexpr const char* kMonitorLine2 = "按“Esc”键可以退出Lumvex运行。";
inline constexpr const char* kMonitorConfirm = "确定退出Lumvex运行吗？";
inline constexpr const char* kUserStop = "OpenLX：用户中断了Lumvex运行。";
inline constexpr const char* kMonitorClassFailed = "注册失败，无法监控Lumvex运行！";
inline constexpr const char* kMonitorWindowFailed = "创建 Lumvex运行监视器 窗口失败！";
inline constexpr const char* kMonitorWindowFailedCaption = "OpenLx";

// Compiling and running programs, the module list and the module loader.
inline constexpr const char* kBusyCompile =
    "同一线程不能同时使用Lumvex工作区！无法编译程序！\r\n\r\n请稍后再试！";
inline constexpr const char* kBusyExecute =
    "同一线程不能同时使用Lumvex工作区！无法执行程序！\r\n\r\n请稍后再试！";
inline constexpr const char* kStatusCompiling = "正在编译程序... ...";
inline constexpr const char* kStatusExecuting = "正在执行程序... ...";
inline constexpr const char* kStatusReady = "准备就绪";
inline constexpr const char* kSaveFirst = "请先保存文件，然后执行该操作！";
inline constexpr const char* kComputeClipboard = "\r\n\r\n>> 计算剪贴板中文本... ...\r\n";
inline constexpr const char* kClipboardNoText = "剪贴板上无文本数据，不能计算！";
inline constexpr const char* kClipboardOpenFailed = "剪贴板打开失败！";
inline constexpr const char* kClipboardUnreadable = "无法读取剪贴板数据！";
inline constexpr const char* kComputeSelection = "\r\n\r\n>> 计算选中文本... ...\r\n";
// Without a workspace, before the libraries that a program's #LOAD section names are
// loaded: the library paths, each quoted, and "\r\n" follow.
inline constexpr const char* kLoadProgramLibraries =
    "\r\n\r\n>> 未打开工作区，加载源程序#LOAD中的扩展动态库... ...。动态库：";
inline constexpr const char* kSelectFirst = "请先选中文本，然后执行计算！";
inline constexpr const char* kRecordNoMemory = "无法分配内存！";
inline constexpr const char* kSelectionNoMemory = "内存分配错误！";
// Caption of the box (text: the module name) for a module path that is too long.
inline constexpr const char* kModulePathTooLong = "OpenLX：文件的完整路径太长！";
// The kinds of module records, as the module manager shows them.
inline constexpr const char* kKindStandard = "标准模块：在工作区中设置或通过#USE#加载的模块";
inline constexpr const char* kKindCommand = "命令模块：在工作区文件中设置的命令";
inline constexpr const char* kKindNormal = "普通模块：在主窗口中编译的普通模块";
inline constexpr const char* kKindTemporary = "临时模块：在主窗口中编译的临时模块";

// Open files and the File and Window menu commands. Captions of the boxes whose text
// is a path are named ...Caption or describe the failure themselves.
inline constexpr const char* kTitleSuffix = " - OpenLX";
inline constexpr const char* kNewFileChanged = "新文件正文已经更改。\r\n\r\n是否保存更改？";
inline constexpr const char* kFileChanged = "文件正文已经更改。\r\n\r\n是否保存更改？";
inline constexpr const char* kAskSaveCaption = "OpenLX：文件正文已经更改。是否保存更改？";
inline constexpr const char* kTooLargeTryNext =
    "OpenLX：文件太大，无法装入代码窗口！将尝试装入下一个文件。";
inline constexpr const char* kTooLargeUseAsModule =
    "OpenLX：文件太大，无法装入代码窗口！请将该文件作为模块文件来使用。";
inline constexpr const char* kAlreadyOpen = "OpenLX：没有重新打开文件，该文件已经在OpenLX中打开！";
inline constexpr const char* kCannotCloseWorkspace = "OpenLX：不能关闭工作区文件！";
inline constexpr const char* kWorkspaceNotOpen = "工作区文件没有打开！";
inline constexpr const char* kOpenFileFailed = "OpenLX：打开文件失败！";
inline constexpr const char* kFileSizeFailed = "OpenLX：检取文件大小失败！";
inline constexpr const char* kCreateFileFailed = "OpenLX：创建文件失败！";
inline constexpr const char* kWriteFileFailed = "OpenLX：写文件失败！";
// A file whose text a zero byte ends before the file does: when it is opened (OK, the
// path and the byte's offset follow), and before it is saved over itself (Yes/No).
inline constexpr const char* kZeroByteOpened =
    "文件中有零字节：只显示零字节之前的文本，之后的内容不显示；若保存到该文件，之后的内容将会丢失。"
    "\r\n文件：";
inline constexpr const char* kZeroByteOffset = "\r\n零字节位置（字节）：";
inline constexpr const char* kZeroByteSave =
    "该文件在零字节之后还有内容，保存将丢失这些内容！\r\n是否仍然保存？\r\n文件：";
inline constexpr const char* kZeroByteCaption = "OpenLX：文件中有零字节";
inline constexpr const char* kCopyNoMemory = "内存分配错误！";
inline constexpr const char* kOpenTitle = "打开";
inline constexpr const char* kSaveAsTitle = "另存为";
inline constexpr const char* kFilterAll = "所有文件(*.*)";
inline constexpr const char* kFilterOlx = "OpenLX文件(*.olx)";
inline constexpr const char* kFilterAlx = "AutoOlx文件(*.alx)";
inline constexpr const char* kFilterLx = "Lumvex文件(*.lx)";
inline constexpr const char* kFilterTxt = "文本文件(*.txt)";

// The main window: the menus, the toolbar's tips and the boxes of the window itself.
inline constexpr const char* kEngineBusy =
    "Lumvex工作区被占用！无法执行该操作！\r\n\r\n请稍后再试！";
inline constexpr const char* kCloseRunningFirst = "请先关闭主线程中运行的程序！";
inline constexpr const char* kOutputLimitReached =
    "输出窗口内容太多了，刚才的窗口操作已中止，正在增加缓冲区。\r\n为方便操作，可用SetOutWinMax(n)"
    "函数一次设置缓冲区为较大的值。\r\n按“确定”退出Lumvex运行。";
// Menu captions as the menus hold them: the text after a tab is the accelerator shown.
inline constexpr const char* kMenuFile = "文件(&F)";
inline constexpr const char* kMenuNew = "新建(&N)\tCtrl+N";
inline constexpr const char* kMenuOpen = "打开(&O)...\tCtrl+O";
inline constexpr const char* kMenuClose = "关闭(&C)";
inline constexpr const char* kMenuCloseAll = "全部关闭(&G)";
inline constexpr const char* kMenuSave = "保存(&S)\tCtrl+S";
inline constexpr const char* kMenuSaveAll = "全部保存(&B)";
inline constexpr const char* kMenuSaveAs = "另存为(&A)...";
inline constexpr const char* kMenuExit = "退出(&X)";
inline constexpr const char* kMenuEdit = "编辑(&E)";
inline constexpr const char* kMenuUndo = "撤消(&U)\tCtrl+Z";
inline constexpr const char* kMenuCut = "剪切(&T)\tCtrl+X";
inline constexpr const char* kMenuCopy = "复制(&C)\tCtrl+C";
inline constexpr const char* kMenuPaste = "粘贴(&P)\tCtrl+V";
inline constexpr const char* kMenuDelete = "删除(&D)\tCtrl+D";
inline constexpr const char* kMenuSelectAll = "全部选定(&A)\tCtrl+A";
inline constexpr const char* kMenuFind = "查找替换(&F)...\tCtrl+F";
inline constexpr const char* kMenuFont = "设置字体(&S)...";
inline constexpr const char* kMenuCompute = "计算(&J)";
inline constexpr const char* kMenuComputeItem = "计算(&J)\tF8";
inline constexpr const char* kMenuCompile = "编译(&B)";
inline constexpr const char* kMenuExecute = "执行(&Z)\tF7";
inline constexpr const char* kMenuAsNormal = "编译为普通模块并执行(&M)";
inline constexpr const char* kMenuAsTemporary = "编译为临时模块并执行(&T)";
inline constexpr const char* kMenuClipboard = "计算剪贴板中文本(&C)\tF6";
inline constexpr const char* kMenuSelection = "计算选中文本(&S)\tF5";
inline constexpr const char* kMenuSettings = "设置(&S)";
inline constexpr const char* kMenuSetWorkspace = "设置当前文件为工作区(&S)";
inline constexpr const char* kMenuCloseWorkspace = "关闭工作区(&E)";
inline constexpr const char* kMenuSetDefaultWorkspace = "设为当前文件为缺省工作区(&W)";
inline constexpr const char* kMenuClearDefaultWorkspace = "设置缺省工作区为空(&N)";
inline constexpr const char* kMenuReloadAll = "重载所有项目(&A)";
inline constexpr const char* kMenuReloadLibraries = "重载动态库扩展(&L)";
inline constexpr const char* kMenuReloadCommands = "重载命令(&D)";
inline constexpr const char* kMenuReloadModules = "重载模块文件(&M)";
inline constexpr const char* kMenuReloadInt = "重载整型常量(&I)";
inline constexpr const char* kMenuReloadReal = "重载实型常量(&R)";
inline constexpr const char* kMenuReloadComplex = "重载复型常量(&C)";
inline constexpr const char* kMenuTools = "工具(&T)";
inline constexpr const char* kMenuUnassociate = "取消文件关联...";
inline constexpr const char* kMenuHideBars = "取消工具栏和状态栏";
inline constexpr const char* kMenuShowBars = "打开工具栏和状态栏";
inline constexpr const char* kMenuModules = "模块管理(&M)...\tF2";
inline constexpr const char* kMenuFunctionHelp = "函数查询(&F)...\tF3";
inline constexpr const char* kMenuWindow = "窗口(&W)";
inline constexpr const char* kMenuNextWindow = "下一个窗口(&N)\tF9";
inline constexpr const char* kMenuRestoreWindows = "恢复窗口(&W)\tF10";
inline constexpr const char* kMenuWorkspaceFile = "工作区文件(&E)";
inline constexpr const char* kMenuHelp = "帮助(&H)";
inline constexpr const char* kMenuHelpItem = "帮助(&H)\tF1";
inline constexpr const char* kTipNew = "新建";
inline constexpr const char* kTipOpen = "打开";
inline constexpr const char* kTipSave = "保存";
inline constexpr const char* kTipCut = "剪切";
inline constexpr const char* kTipCopy = "复制";
inline constexpr const char* kTipPaste = "粘贴";
inline constexpr const char* kTipCompute = "计算";
inline constexpr const char* kTipCompile = "编译";
inline constexpr const char* kTipExecute = "执行";
inline constexpr const char* kTipClipboard = "计算剪贴板中文本";
inline constexpr const char* kTipSelection = "计算源代码窗口中的选中文本";
inline constexpr const char* kTipModules = "模块管理";
inline constexpr const char* kTipFunctionHelp = "函数查询";
inline constexpr const char* kTipNextWindow = "下一个窗口";
inline constexpr const char* kTipHelp = "帮助";

// Running a workspace command.
inline constexpr const char* kRunCommand = "\r\n\r\n>> 执行命令... ...。命令文件：";
inline constexpr const char* kCommandUnreadable = "无法打开命令文件！";
inline constexpr const char* kCommandFailed = "OpenLX：命令文件有错误或者无法编译！";
inline constexpr const char* kCommandLost = "致命错误，命令丢失！";

// The main window's own boxes.
inline constexpr const char* kCodeLimitReached =
    "代码窗口内容太多了，刚才的窗口操作已中止，正在增加缓冲区。\r\n为方便操作，可用SetCodeWinMax(n)"
    "函数一次设置缓冲区为较大的值。";
inline constexpr const char* kMenuCommands = "命令(&C)";
// The help file beside the program, and what the user sees when it cannot be opened.
inline constexpr const char* kHelpFile = "openlx.htm";
inline constexpr const char* kHelpBrowser = "IEXPLORE.EXE";
inline constexpr const char* kHelpNotOpened = "OpenLX：无法打开帮助文件：\r\n";
// The Open button's list of the files opened last.
inline constexpr const char* kRecentFiles = "最近打开的文件";
inline constexpr const char* kRecentFilesEmpty = "（无）";

// The workspace, constant files, the default workspace and the file association.
inline constexpr const char* kModuleNameTooLong = "OpenLX：模块名太长！";
inline constexpr const char* kCommandEntryBad = "OpenLX：命令定义错误或命令名太长！";
inline constexpr const char* kIntConstRefused =
    "OpenLX：无法注册该整数常量！\r\n选择“是”将继续运行。选择“否”将中断此操作。";
inline constexpr const char* kRealConstRefused =
    "OpenLX：无法注册该实数常量！\r\n选择“是”将继续运行。选择“否”将中断此操作。";
inline constexpr const char* kComplexConstRefused =
    "OpenLX：无法注册该复数常量！\r\n选择“是”将继续运行。选择“否”将中断此操作。";
inline constexpr const char* kConstDefinitionCaption = "OpenLX：常量定义错误！";
inline constexpr const char* kConstDefinitionFile = "文件：";
inline constexpr const char* kConstDefinitionLine = "\r\n\r\n常量：";
inline constexpr const char* kConstDefinitionTooLong = "*** 该常量定义太长，无法显示！ ***";
inline constexpr const char* kSaveBeforeWorkspace = "请先保存文件，再设置工作区！";
inline constexpr const char* kWorkspaceAlreadyEmpty = "工作区本身就是空的！";
inline constexpr const char* kWorkspaceClosed = "工作区文件已经转为普通文件，工作区已关闭！";
inline constexpr const char* kMemoryError = "内存错误！";
inline constexpr const char* kSaveBeforeDefaultWorkspace = "请先保存文件，再设置缺省工作区！";
inline constexpr const char* kDefaultWorkspaceSet =
    "缺省工作区已重新设置！如果重新启动程序，该工作区会自动打开！";
inline constexpr const char* kDefaultWorkspaceNotSaved = "不能将缺省工作区文件名保存到注册表！";
inline constexpr const char* kDefaultWorkspaceCleared = "缺省工作区已设置为空！";
inline constexpr const char* kRegistryFailed = "注册表操作失败！";
// Caption of the box (text: the path) for a default workspace that cannot be read.
inline constexpr const char* kWorkspaceOpenFailedCaption = "OpenLX：不能打开工作区文件！";
inline constexpr const char* kUnassociateQuestion =
    "取消本程序和“.olx”文件之间的关联后，将不能自动打开扩展名为“.olx”的文件。\r\n\r\n"
    "是否取消这种关联？";
inline constexpr const char* kUnassociated =
    "已经取消了本程序和“.olx”文件之间的关联，如果您重新运行本程序，仍将建立这种关联。";

// ---- the find/replace, module manager and function help dialogs ----
// The find/replace dialog.
inline constexpr const char* kFindTitle = "OpenLX 查找替换（从当前位置开始）";
inline constexpr const char* kFindWhat = "查找内容：";
inline constexpr const char* kReplaceWith = "替换为：";
inline constexpr const char* kWholeWord = "全字匹配";
inline constexpr const char* kMatchCase = "区分大小写";
inline constexpr const char* kModeFind = "查找";
inline constexpr const char* kModeReplace = "替换";
inline constexpr const char* kFindNext = "查找下一个";
inline constexpr const char* kReplaceOne = "替换";
inline constexpr const char* kReplaceAll = "全部替换";
inline constexpr const char* kFindClose = "取消";
// Caption of the boxes that end a search.
inline constexpr const char* kFindCaption = "OpenLX 查找替换";
inline constexpr const char* kEndOfText = "已经搜索到文件尾！";
inline constexpr const char* kReplaceAllIncomplete = "全部替换操作没有完成！";
inline constexpr const char* kFindNoMemory = "内存分配错误！";

// The module manager.
inline constexpr const char* kModulesTitle = "OpenLX 模块管理";
inline constexpr const char* kModuleName = "模块名称：";
inline constexpr const char* kModulePath = "所在位置：";
inline constexpr const char* kModuleRun = "运行";
inline constexpr const char* kModuleRelease = "释放/删除";
inline constexpr const char* kModuleReleaseAll = "全部释放";
inline constexpr const char* kModuleKind = "模块类型：";
inline constexpr const char* kModuleMissing = "该模块不存在或者已经删除！";
inline constexpr const char* kModuleUnreadable = "无法打开文件！";
// Output lines around a run: the module's name and "\r\n" follow each.
inline constexpr const char* kCompilingModule = "\r\n>> 正在编译模块：";
inline constexpr const char* kExecutingModule = "\r\n>> 正在执行模块：";
// Caption of the box (text: the module's path) for a module that did not compile.
inline constexpr const char* kModuleFailedCaption = "OpenLX：模块文件有错误或者无法编译！";

// The function help dialog.
inline constexpr const char* kHelpTitle = "OpenLX 函数查询（多个关键字之间用空格分隔）";
inline constexpr const char* kHelpKeyword = "关键字：";
inline constexpr const char* kHelpSearch = "搜 索";
// The count of a search: prefix, the number, suffix.
inline constexpr const char* kHelpFoundPrefix = "搜索到 ";
inline constexpr const char* kHelpFoundSuffix = " 个结果。";

}  // namespace lvx::openlx::text
