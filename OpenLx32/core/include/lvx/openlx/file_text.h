// Source files as the editor reads and writes them. A file is read whole; a zero byte
// ends its text; valid UTF-8 is used as it is (a leading byte-order mark dropped) and
// anything else is decoded from GBK, a byte that GBK does not decode either kept as the
// character that stands for it (platform::kKeptByteBase). The encoding, and whether the
// file's lines end in CR LF, are remembered with the text, so the file is written back
// as it was read; new files are UTF-8 with LF line ends. Where the text windows cannot
// give a text back as it was read (a lone CR, line ends of both kinds), the text as read
// is kept too, and written when the text comes back unchanged: an untouched file is
// saved byte for byte.
//
// Writing puts the text's bytes and one terminating zero byte on disk, the editor's file
// format (reading stops at that zero, so the text reads back unchanged). Where a zero
// byte ends the text before the file ends, the encoding says so (the open files name
// such a file in a box when they show it), and the user is asked before it is written
// over. Writing goes through a temporary file
// "NAME.lvxsave-XXXXXX" in the same folder that then replaces the file, so a failed
// write never leaves half a file behind; one left by a write that was killed goes at
// the next write of that file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace lvx::openlx {

enum class Charset {
  Utf8,     // UTF-8 without a byte-order mark (and every new file)
  Utf8Bom,  // UTF-8 that began with a byte-order mark
  Gbk,      // GBK (GB18030)
};

// A file's line ends, as its first line end shows them.
enum class LineEnds {
  Lf,    // "\n" (and every new file)
  CrLf,  // "\r\n": the text windows' "\n" is written as "\r\n"
};

// How a text becomes a file's bytes.
struct FileEncoding {
  Charset charset = Charset::Utf8;
  LineEnds lineEnds = LineEnds::Lf;
  // The text exactly as read, when the text windows' "\n" line ends cannot give it back.
  std::shared_ptr<const std::string> asRead;
  // Where a zero byte ended the text before the file ended (-1: it did not).
  std::int64_t zeroAt = -1;

  // With LF line ends.
  static const FileEncoding Utf8, Utf8Bom, Gbk;

  bool operator==(const FileEncoding&) const = default;
};

inline const FileEncoding FileEncoding::Utf8{Charset::Utf8, LineEnds::Lf, nullptr, -1};
inline const FileEncoding FileEncoding::Utf8Bom{Charset::Utf8Bom, LineEnds::Lf, nullptr, -1};
inline const FileEncoding FileEncoding::Gbk{Charset::Gbk, LineEnds::Lf, nullptr, -1};

struct FileText {
  std::string text;  // UTF-8
  FileEncoding encoding = FileEncoding::Utf8;
};

// The name of the temporary files writing `path` makes.
std::string temporaryPrefix(const std::filesystem::path& path);

// Reads `path`. On failure one box (owner: `owner`, text: the path, the failure as
// caption) is shown and nothing comes back: "OpenLX：打开文件失败！" for a file that is
// missing or cannot be opened, "OpenLX：检取文件大小失败！" when its size cannot be
// had, "OpenLX：读文件失败！" for anything that is not a regular file, is too large
// (host::kMaxSourceFileBytes) or cannot be read. An empty file is an empty text.
std::optional<FileText> readFileText(const std::filesystem::path& path, void* owner);

// The bytes of `text` in `encoding`.
std::string encodeText(const std::string& text, FileEncoding encoding);

// Writes `text` to `path` in `encoding`, replacing the file (a link is followed, the
// replaced file's permissions are kept). On failure one box (owner: `owner`, text: the
// path) is shown: "OpenLX：创建文件失败！" when the file cannot be created,
// "OpenLX：写文件失败！" when it cannot be written. False then, and the file on disk is
// as it was; false too, without a failure box, when the file goes on after a zero byte
// and the user chose not to write over it.
bool writeFileText(const std::filesystem::path& path, const std::string& text,
                   FileEncoding encoding, void* owner);

}  // namespace lvx::openlx
