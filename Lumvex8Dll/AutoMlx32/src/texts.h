// Every text the auto-runner shows or writes.
#pragma once

namespace lvx::autorun::text {

inline constexpr const char* kCaption = "AutoMlx";
inline constexpr const char* kMemoryError = "内存错误！";
inline constexpr const char* kReadFailedCaption = "AutoMlx：读文件失败！";
inline constexpr const char* kSourceHasErrors = "源程序中有错误，请用其他Lumvex程序检查这个错误！";
inline constexpr const char* kPathTooLongCaption = "AutoMlx：文件的完整路径太长！";
inline constexpr const char* kRecursiveModuleCaption = "AutoMlx：递归调用以下模块！";
inline constexpr const char* kModuleUnreadableCaption = "AutoMlx：无法读取模块文件！";
inline constexpr const char* kUserStop = "AutoMlx：用户中断了Lumvex运行。";

// The run monitor's window.
inline constexpr const char* kMonitorTitle = "AutoMlx：Lumvex 运行监视器";
inline constexpr const char* kMonitorLine1 = "程序已经运行了较长时间，且仍在继续运行... ...";
inline constexpr const char* kMonitorLine2 = "按“Esc”键可以尝试退出Lumvex运行。";
inline constexpr const char* kMonitorConfirm = "确定退出Lumvex运行吗？";

// The association manager.
inline constexpr const char* kAssociateQuestion =
    "建立本程序和“.alx”文件之间的关联后，可以自动运行“.alx”文件。\r\n"
    "选择“是”将建立这种关联。选择“否”将删除这种关联。";
inline constexpr const char* kRegisterFailedBang =
    "注册失败！不能建立本程序和“.alx”文件之间的关联！";
inline constexpr const char* kRegisterFailedDot =
    "注册失败！不能建立本程序和“.alx”文件之间的关联。";

// The command line.
inline constexpr const char* kUsage =
    "Usage: AutoMlx32 [--print] [--] FILE\n"
    "       AutoMlx32 --help | --version\n"
    "       AutoMlx32\n"
    "\n"
    "Runs the Lumvex program FILE (UTF-8 or GBK text).\n"
    "\n"
    "  --print     print every result and run-error report to standard output; compile\n"
    "              and run errors are also described on standard error as FILE:LINE:COL\n"
    "              (also without --print when standard error is a terminal); message\n"
    "              boxes are written to standard error and answered with their default\n"
    "              button, also with a display (script windows still open there)\n"
    "  --help      show this text\n"
    "  --version   show the versions of the engine and the module compiler\n"
    "  --          ends the options (for a FILE whose name starts with '-')\n"
    "\n"
    "Exit status with --print: 0 ran, 1 did not compile, 2 a run error was reported.\n"
    "Usage errors exit with 64. Ctrl+C stops a running program; a second Ctrl+C ends\n"
    "AutoMlx32.\n"
    "\n"
    "Without arguments AutoMlx32 asks whether to associate \".alx\" files with itself.\n";
inline constexpr const char* kModuleUsedHere = "the module with the error is used here";
inline constexpr const char* kUnknownOption = "AutoMlx32: unknown option ";
inline constexpr const char* kNoAssociationWithoutTerminal =
    "AutoMlx32: no program file given, and no terminal to ask whether to associate \".alx\"\n"
    "files with AutoMlx32: the association was left as it is. To set it, run AutoMlx32\n"
    "without arguments from a terminal or the desktop and answer the question.\n";

}  // namespace lvx::autorun::text
