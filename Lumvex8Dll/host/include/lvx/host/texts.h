// The texts the host library itself writes into a host's output, in one place.
#pragma once

namespace lvx::host::text {

// Before the message of a failed compile (the line ends with "\r\n").
inline constexpr const char* kCompileErrorPrefix = "\r\n编译错误：";

// After a compile error at a function of an extension library that the program has not
// loaded: which library registers it and how to load it. {name} is the function,
// {library} the library's file, {load} the #LOAD section that loads it.
inline constexpr const char* kLibraryFunctionHint =
    "函数“{name}”属于扩展动态库{library}，请先用{load}加载该库。";
// Added when the library needs another one ({needs}) loaded before it.
inline constexpr const char* kLibraryNeedsFirst = "{library}须在{needs}之后加载。";

// The same in English, for the console's diagnostics.
inline constexpr const char* kLibraryFunctionHintGloss =
    "{name} is a function of the extension library {library}: load it with {load}";
inline constexpr const char* kLibraryNeedsFirstGloss = "; {library} needs {needs} loaded first";

}  // namespace lvx::host::text
