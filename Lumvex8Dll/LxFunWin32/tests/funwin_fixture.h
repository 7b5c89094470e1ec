// The window tests' host: the engine, the module compiler, the data-object library and
// LxFunWin32 started as a host starts them, on the tests' thread, while the Qt
// application runs on the main thread. Programs run with the workspace held, as a host
// runs them, so that button runs (on the windows' worker threads) wait for them.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QWidget>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "lvx/host/qt/gui_thread.h"
#include "lvx/testing/library_host.h"
#include "lvx/toolkit/keys.h"

namespace lvx::test {

inline constexpr const char* kSuffix = " - LxFunWin V2.0";

class FunWinFixture : public libtest::LibraryHost {
 protected:
  // The module compiler's quit flag, published before it starts.
  static inline uint8_t quitting = 0;

  FunWinFixture()
      : LibraryHost({.moduleCompiler = true, .dataObjects = true, .library = LVX_LIBRARY_SO}) {}

  // A program text compiled as a button run compiles it, under the workspace.
  Compiled compileUnderWorkspace(const std::string& source) {
    if (useLumvex(LVX_GATE_WAIT) != 0) {
      ADD_FAILURE() << "the workspace could not be taken";
      return Compiled{};
    }
    const Compiled c = compile(source.c_str());
    useLumvex(LVX_GATE_RELEASE);
    return c;
  }

  void prepareEngine() override {
    LibraryHost::prepareEngine();
    quitting = 0;
    insertHook(toolkit::kQuitKey, &quitting);
  }

  void TearDown() override {
    quitting = 0;
    LibraryHost::TearDown();
  }

  // Runs `work` on the GUI thread and waits for it.
  static void gui(const std::function<void()>& work) { host::qt::onGuiThreadAndWait(qApp, work); }

  // A program run the way a host runs it: with the workspace held.
  std::string program(const std::string& source) {
    EXPECT_EQ(useLumvex(LVX_GATE_WAIT), 0);
    const std::string out = run(source.c_str());
    useLumvex(LVX_GATE_RELEASE);
    return out;
  }
  // Waits until no button run holds the workspace.
  void settle() {
    EXPECT_EQ(useLumvex(LVX_GATE_WAIT), 0);
    useLumvex(LVX_GATE_RELEASE);
  }

  // The open window titled `title` (without the suffix), or null.
  static QWidget* window(const std::string& title) {
    QWidget* found = nullptr;
    gui([&] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w->windowTitle() == QString::fromStdString(title + kSuffix)) {
          found = w;
        }
      }
    });
    return found;
  }
  // How many windows of the library are open.
  static int openWindows() {
    int n = 0;
    gui([&] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w->windowTitle().endsWith(QString::fromUtf8(kSuffix))) ++n;
      }
    });
    return n;
  }

  template <class T>
  static T* child(const std::string& title, const std::string& name) {
    QWidget* w = window(title);
    T* found = nullptr;
    if (w) gui([&] { found = w->findChild<T*>(QString::fromStdString(name)); });
    return found;
  }

  static void click(const std::string& title, const std::string& label) {
    auto* b = child<QAbstractButton>(title, label);
    ASSERT_NE(b, nullptr) << label;
    gui([b] { b->click(); });
  }
  static bool checked(const std::string& title, const std::string& label) {
    auto* b = child<QAbstractButton>(title, label);
    bool on = false;
    if (b) gui([&] { on = b->isChecked(); });
    return on;
  }

  // The text of an edit field as the user sees it.
  static std::string field(const std::string& title, const std::string& name) {
    QWidget* w = child<QWidget>(title, name);
    std::string text = "<no field>";
    if (!w) return text;
    gui([&] {
      if (auto* line = qobject_cast<QLineEdit*>(w)) text = line->text().toStdString();
      if (auto* multi = qobject_cast<QPlainTextEdit*>(w)) text = multi->toPlainText().toStdString();
    });
    return text;
  }
  static void type(const std::string& title, const std::string& name, const std::string& text) {
    QWidget* w = child<QWidget>(title, name);
    ASSERT_NE(w, nullptr) << name;
    gui([&] {
      if (auto* line = qobject_cast<QLineEdit*>(w)) line->setText(QString::fromStdString(text));
      if (auto* multi = qobject_cast<QPlainTextEdit*>(w))
        multi->setPlainText(QString::fromStdString(text));
    });
  }

  // Waits (up to five seconds) until `done` holds.
  static bool eventually(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }
  // Waits until the field shows `expected`; the field's text either way.
  static std::string fieldBecomes(const std::string& title, const std::string& name,
                                  const std::string& expected) {
    eventually([&] { return field(title, name) == expected; });
    return field(title, name);
  }
};

}  // namespace lvx::test
