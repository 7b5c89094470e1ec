// Every text the module compiler shows or writes.
#pragma once

namespace lvx::mlx::text {

inline constexpr const char* kVersion = "\r\nLumvex module compiler 1.0 (64-bit)";
inline constexpr const char* kLineBreak = "\r\n";
inline constexpr const char* kRegisterFailedCaption = "MLumvex32注册函数失败！";

// The run-error report.
inline constexpr const char* kReportStart = "\r\n\r\nLumvex表达式运行错误！";
inline constexpr const char* kExprLabel[4] = {"", "\r\n整数表达式名称：", "\r\n实数表达式名称：",
                                              "\r\n复数表达式名称："};
inline constexpr const char* kModuleLabel = "  所在模块：";
inline constexpr const char* kFunctionLabel[4] = {"", "\r\n整数函数名：", "\r\n实数函数名：",
                                                  "\r\n复数函数名："};
inline constexpr const char* kDeletedCallee =
    "\r\n出错原因：父表达式被删除！重新编译该表达式可以检查（或修复）这个错误。\r\n";
inline constexpr const char* kDeletedFunction =
    "\r\n出错原因：二级函数被删除！重新编译该表达式可以检查（或修复）这个错误。\r\n";
inline constexpr const char* kOtherError = "\r\n其他运行错误！\r\n错误描述：";
inline constexpr const char* kCodeLabel = "  错误代码：";
inline constexpr const char* kReasonLabel = "\r\n出错原因：";
inline constexpr const char* kNotFound = "未找到！";
inline constexpr const char* kReportEnd = "\r\n";

}  // namespace lvx::mlx::text
