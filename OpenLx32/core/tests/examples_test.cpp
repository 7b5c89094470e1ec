// Every example program computes in an editor without a workspace, as it runs with
// `AutoMlx32 --print`: the libraries its #LOAD section names are loaded first, and the
// output window then shows what the committed .out file holds.
//
// The output window and the auto-runner's standard output differ only in what the
// editor adds around the same text: the window ends its lines with "\r\n" where the
// auto-runner writes "\n", the auto-runner ends its output with one more "\n", and the
// window starts with the line that names the libraries loaded for the program
// (text::kLoadProgramLibraries, the quoted paths, "\r\n") when it has a #LOAD section.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "lvx/host/library_set.h"
#include "lvx/host/source_file.h"
#include "lvx/openlx/texts.h"
#include "workspace_fixture.h"

namespace lvx::openlx::test {
namespace {

const fs::path kExamples = LVX_EXAMPLES_DIR;

std::vector<std::string> examplePrograms() {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(kExamples, ec)) {
    if (entry.path().extension() == ".alx") names.push_back(entry.path().stem().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The output window's text as the auto-runner writes it (the line of the libraries
// already taken off).
std::string asAutoRunnerWritesIt(const std::string& window) {
  std::string out;
  for (std::size_t i = 0; i < window.size(); ++i) {
    if (window[i] == '\r' && i + 1 < window.size() && window[i + 1] == '\n') continue;
    out += window[i];
  }
  return out + "\n";
}

std::string readAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class EditorExample : public WorkspaceTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(EditorExample, ComputesWithoutAWorkspaceAsTheAutoRunnerRunsIt) {
  const std::string name = GetParam();
  const fs::path program = kExamples / (name + ".alx");
  std::string source;
  ASSERT_TRUE(host::readSourceFile(program, &source));
  const std::string expected = readAll(kExamples / (name + ".out"));
  ASSERT_FALSE(expected.empty()) << name << ".out is missing";

  // The file is open in the editor, in its own directory (as the open dialog leaves it).
  fs::current_path(kExamples);
  main_.path = program.string();
  std::string window = command(kCmdCompute, source);

  const std::vector<std::string> libraries = host::libraryPaths(host::firstLoadSection(source));
  if (!libraries.empty()) {
    std::string line = text::kLoadProgramLibraries;
    for (std::size_t i = 0; i < libraries.size(); ++i)
      line += (i == 0 ? "\"" : " \"") + libraries[i] + "\"";
    line += "\r\n";
    ASSERT_EQ(window.substr(0, line.size()), line);
    window.erase(0, line.size());
  }
  EXPECT_EQ(asAutoRunnerWritesIt(window), expected);
  EXPECT_EQ(session_.libraries()->count(), static_cast<int32_t>(libraries.size()));
  EXPECT_EQ(boxes(), std::vector<Box>{});
}

INSTANTIATE_TEST_SUITE_P(Examples, EditorExample, ::testing::ValuesIn(examplePrograms()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           return info.param;
                         });

}  // namespace
}  // namespace lvx::openlx::test
