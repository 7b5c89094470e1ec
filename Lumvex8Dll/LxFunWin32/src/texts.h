// Every text the script-window library shows, and the fixed parts of its window titles
// and result lines.
#pragma once

namespace lvx::funwin::text {

// Captions of the start-up messages.
inline constexpr const char* kDataMissing = "该库需要LxData32.dll的支持！请先加载LxData32.dll。";
inline constexpr const char* kDataCaption = "OpenLxGl";
inline constexpr const char* kFunctionFailureCaption = "OpenLxGl注册函数失败！";
inline constexpr const char* kConstantFailureCaption = "OpenLxGl注册常量失败！";

// Messages of the windows and of button runs.
inline constexpr const char* kCaption = "LxFunWin";
inline constexpr const char* kCreateFailed = "创建窗口失败！";
inline constexpr const char* kWorkspaceBusy =
    "Lumvex工作区被占用或程序即将关闭，无法执行这项操作！";

// A compile error of a button's program: "\r\n编译错误：" + the message of its code +
// "\r\n" in the output field, the same without the outer line breaks in its box.
inline constexpr const char* kCompileErrorPrefix = "编译错误：";
inline constexpr const char* kLineBreak = "\r\n";

// What every window title ends with; titles are compared without it.
inline constexpr const char* kTitleSuffix = " - LxFunWin V2.0";

// Function names of the run errors.
inline constexpr const char* kLxFunWin = "LxFunWin";
inline constexpr const char* kSetEditText = "SetEditText";
inline constexpr const char* kSetCodeToEdit = "SetCodeToEdit";

// Result lines of button runs.
inline constexpr const char* kIntPrefix = "\r\ni:";
inline constexpr const char* kRealPrefix = "\r\n";
inline constexpr const char* kComplexPrefix = "\r\nc:";

}  // namespace lvx::funwin::text
