// The editor: its window over the core, on the Qt application.
#include <string>
#include <vector>

#include "editor.h"
#include "lvx/host/qt/application.h"

int main(int argc, char** argv) {
  lvx::host::qt::Application app(argc, argv);
  std::vector<std::string> arguments(argv + 1, argv + argc);
  int rc = 0;
  {
    lvx::openlx::ui::Editor editor;
    if (!editor.start(arguments)) return 1;
    editor.window().show();
    rc = app.app().exec();
    editor.shutdown();
  }
  return rc;
}
