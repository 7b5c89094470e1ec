// Every text the editor shows or writes, in one place.
#pragma once

namespace lvx::openlx::text {

inline constexpr const char* kCaption = "OpenLX";

// Loading the engine and the module compiler.
inline constexpr const char* kLibrariesMissing =
    "找不到动态库Lumvex32.dll或MLumvex32.dll，请将这两个库放到Windows的搜索路径内！";
inline constexpr const char* kLibrariesInvalid =
    "Lumvex32.dll和MLumvex32.dll没有有效的动态库函数！";
inline constexpr const char* kEngineInitFailed = "Lumvex32.dll初始化失败！";
inline constexpr const char* kCompilerInitFailed = "MLumvex32.dll初始化失败！";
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

}  // namespace lvx::openlx::text
