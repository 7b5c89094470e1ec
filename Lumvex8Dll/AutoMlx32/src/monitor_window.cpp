// The run monitor's window.
#include "monitor_window.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QWidget>
#include <utility>

#include "monitor.h"
#include "texts.h"

namespace lvx::autorun::gui {
namespace {

class MonitorWindow : public QWidget {
 public:
  MonitorWindow(MonitorLogic& logic, std::function<void()> stop)
      : logic_(logic), stop_(std::move(stop)) {
    setWindowTitle(QString::fromUtf8(text::kMonitorTitle));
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
                     QString::fromUtf8(text::kMonitorLine1));
    painter.drawText(QRect(10, 40, width() - 10, height() - 40), flags,
                     QString::fromUtf8(text::kMonitorLine2));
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

}  // namespace lvx::autorun::gui
