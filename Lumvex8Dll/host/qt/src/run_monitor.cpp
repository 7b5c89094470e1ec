// The run monitor's window and its wiring to the monitor threads.
#include "lvx/host/qt/run_monitor.h"

#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <algorithm>
#include <utility>

#include "lvx/host/qt/gui_thread.h"

namespace lvx::host::qt {
namespace {

class MonitorWindow : public QWidget {
 public:
  MonitorWindow(MonitorLogic& logic, std::function<void()> stop)
      : logic_(logic), stop_(std::move(stop)) {
    setWindowTitle(QString::fromUtf8(logic_.texts().title));
    setAttribute(Qt::WA_QuitOnClose, false);
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::WindowText, Qt::black);
    setPalette(white);
    resize(350, 100);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine;
    painter.drawText(QRect(10, 10, width() - 10, height() - 10), flags,
                     QString::fromUtf8(logic_.texts().line1));
    painter.drawText(QRect(10, 40, width() - 10, height() - 40), flags,
                     QString::fromUtf8(logic_.texts().line2));
  }

  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() != Qt::Key_Escape) {
      QWidget::keyPressEvent(event);
      return;
    }
    if (logic_.escape(this, stop_) && isVisible()) close();
  }

  void showEvent(QShowEvent* event) override {
    QWidget::showEvent(event);
    if (!event->spontaneous()) placeOnScreen();
  }

  void closeEvent(QCloseEvent* event) override {
    if (isVisible()) logic_.windowClosed();
    event->accept();
  }

 private:
  // The window with its frame inside the available area of its screen: where it was
  // placed when that fits, moved in as far as needed when not; the first time, when
  // nobody placed it, in the middle of the screen under the mouse.
  void placeOnScreen() {
    const bool placed = testAttribute(Qt::WA_Moved);
    // The window's place is that of its frame; the frame's size is known once the
    // window has been shown, until then the title bar's height stands for it.
    QRect outer(pos(), frameGeometry().size());
    if (outer.size() == size()) {
      outer.setHeight(outer.height() +
                      style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this));
    }
    const QScreen* screen = QGuiApplication::screenAt(placed ? outer.center() : QCursor::pos());
    if (!screen) screen = this->screen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    if (!placed) outer.moveCenter(area.center());
    const auto inside = [](int at, int size, int from, int extent) {
      return std::max(from, std::min(at, from + extent - size));
    };
    const QPoint to(inside(outer.left(), outer.width(), area.left(), area.width()),
                    inside(outer.top(), outer.height(), area.top(), area.height()));
    if (!placed || to != outer.topLeft()) move(to);
  }

  MonitorLogic& logic_;
  std::function<void()> stop_;
};

}  // namespace

std::unique_ptr<QWidget> createMonitorWindow(MonitorLogic& logic, std::function<void()> stop) {
  return std::make_unique<MonitorWindow>(logic, std::move(stop));
}

RunMonitor::RunMonitor(QObject* gui, MonitorTexts texts, int busyChecks)
    : gui_(gui),
      logic_([this](int32_t code) { return gate_.load()(code); },
             MonitorLogic::Window{[this] { onGuiThread(gui_, [this] { showWindow(); }); },
                                  [this] { onGuiThread(gui_, [this] { closeWindow(); }); }},
             texts, busyChecks),
      threads_(logic_),
      window_(createMonitorWindow(logic_, [this] {
        if (stop_) stop_();
      })) {}

RunMonitor::~RunMonitor() {
  threads_.stop();
}

void RunMonitor::begin(LvxUseLumvex gate, std::function<void()> stop) {
  if (!gate) return;  // nothing to watch the program with
  gate_ = gate;
  onGuiThreadAndWait(gui_, [&] {
    stop_ = std::move(stop);
    logic_.runStarts();
  });
  threads_.start();
}

void RunMonitor::end() {
  threads_.stop();
  onGuiThreadAndWait(gui_, [this] {
    logic_.runEnds();
    stop_ = nullptr;
    closeWindow();
  });
}

void RunMonitor::showWindow() {
  window_->show();
  window_->raise();
  window_->activateWindow();
}

void RunMonitor::closeWindow() {
  if (window_->isVisible()) window_->close();
}

}  // namespace lvx::host::qt
