// The run monitor's window and its wiring to the monitor threads.
#include "lvx/host/qt/run_monitor.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QWidget>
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

  void closeEvent(QCloseEvent* event) override {
    if (isVisible()) logic_.windowClosed();
    event->accept();
  }

 private:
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
