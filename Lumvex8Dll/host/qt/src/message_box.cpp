// Message boxes as Qt windows.
#include "lvx/host/qt/message_box.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>
#include <QStyle>
#include <QThread>
#include <QWidget>
#include <algorithm>
#include <utility>
#include <vector>

namespace lvx::host::qt {
namespace {

namespace p = lvx::platform;

struct Button {
  QMessageBox::StandardButton standard;
  int id;
};

std::vector<Button> buttonsOf(unsigned type) {
  switch (type & p::MB_TYPEMASK) {
    case p::MB_OKCANCEL:
      return {{QMessageBox::Ok, p::IDOK}, {QMessageBox::Cancel, p::IDCANCEL}};
    case p::MB_ABORTRETRYIGNORE:
      return {{QMessageBox::Abort, p::IDABORT},
              {QMessageBox::Retry, p::IDRETRY},
              {QMessageBox::Ignore, p::IDIGNORE}};
    case p::MB_YESNOCANCEL:
      return {{QMessageBox::Yes, p::IDYES},
              {QMessageBox::No, p::IDNO},
              {QMessageBox::Cancel, p::IDCANCEL}};
    case p::MB_YESNO:
      return {{QMessageBox::Yes, p::IDYES}, {QMessageBox::No, p::IDNO}};
    case p::MB_RETRYCANCEL:
      return {{QMessageBox::Retry, p::IDRETRY}, {QMessageBox::Cancel, p::IDCANCEL}};
    case p::MB_CANCELTRYCONTINUE:
      return {{QMessageBox::Cancel, p::IDCANCEL},
              {QMessageBox::Retry, p::IDTRYAGAIN},
              {QMessageBox::Ignore, p::IDCONTINUE}};
    default:
      return {{QMessageBox::Ok, p::IDOK}};
  }
}

QMessageBox::Icon iconOf(unsigned type) {
  switch (type & p::MB_ICONMASK) {
    case p::MB_ICONERROR:
      return QMessageBox::Critical;
    case p::MB_ICONQUESTION:
      return QMessageBox::Question;
    case p::MB_ICONWARNING:
      return QMessageBox::Warning;
    case p::MB_ICONINFORMATION:
      return QMessageBox::Information;
    default:
      return QMessageBox::NoIcon;
  }
}

// Texts come with Windows line breaks.
QString textOf(const std::string& s) {
  QString t = QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
  t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return t;
}

// The owner when it is one of our widgets; anything else shows the box unowned.
QWidget* ownerOf(void* owner) {
  if (!owner) return nullptr;
  for (QWidget* w : QApplication::allWidgets()) {
    if (static_cast<void*>(w) == owner) return w;
  }
  return nullptr;
}

// The title bar's height, the unit of the room its icon and buttons take.
int titleBarHeight(const QWidget& w) {
  return w.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &w);
}

// The available area of the screen a box appears on (that of the mouse, as Qt's own
// sizing takes it).
QRect screenArea(const QWidget& w) {
  const QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
  if (!screen) screen = w.screen();
  return screen ? screen->availableGeometry() : QRect();
}

// A box wide enough for its whole caption in the title bar, within the screen.
class CaptionBox : public QMessageBox {
 public:
  using QMessageBox::QMessageBox;

  // The caption in the title bar's font (drawn bold by most window managers), with room
  // for the bar's icon and its three buttons on either side; no wider than the screen.
  // A spacer below the contents holds the layout, and so the box, that wide.
  void fitCaption() {
    auto* grid = qobject_cast<QGridLayout*>(layout());
    if (!grid) return;
    QFont font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    font.setBold(true);
    const int bar = titleBarHeight(*this);
    int width = QFontMetrics(font).horizontalAdvance(windowTitle()) + 5 * bar;
    const QRect area = screenArea(*this);
    if (area.isValid()) width = std::min(width, area.width() - 4 * bar);
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Fixed, QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
  }

 protected:
  // Qt sizes the box when it shows it and at every new layout, up to the screen's width
  // without the frame; the frame has to fit as well.
  bool event(QEvent* event) override {
    const bool handled = QMessageBox::event(event);
    if (event->type() == QEvent::Show || event->type() == QEvent::LayoutRequest) {
      keepWithinScreen();
    }
    return handled;
  }

 private:
  void keepWithinScreen() {
    const QRect area = screenArea(*this);
    if (!area.isValid()) return;
    const int frame = std::max(frameGeometry().width() - width(), 2 * titleBarHeight(*this));
    const int most = area.width() - frame;
    if (width() <= most) return;
    const int height = layout() && layout()->hasHeightForWidth()
                           ? std::max(this->height(), layout()->totalHeightForWidth(most))
                           : this->height();
    setFixedSize(most, height);
  }
};

}  // namespace

int showMessageBox(const platform::MessageBoxRequest& request) {
  CaptionBox box(iconOf(request.type), textOf(request.caption), textOf(request.text),
                 QMessageBox::NoButton, ownerOf(request.owner));
  const std::vector<Button> buttons = buttonsOf(request.type);
  const int defaultId = p::defaultButton(request.type);
  std::vector<std::pair<QAbstractButton*, int>> ids;
  QAbstractButton* escape = nullptr;
  for (const Button& b : buttons) {
    QPushButton* button = box.addButton(b.standard);
    ids.emplace_back(button, b.id);
    if (b.id == defaultId) box.setDefaultButton(button);
    if (b.id == p::IDCANCEL) escape = button;
  }
  if (!escape && buttons.size() == 1) escape = ids.front().first;
  if (escape) box.setEscapeButton(escape);
  box.fitCaption();
  box.exec();
  for (const auto& [button, id] : ids) {
    if (button == box.clickedButton()) return id;
  }
  return defaultId;
}

platform::Presenter makeQtPresenter(QObject* guiObject) {
  QPointer<QObject> target(guiObject);
  return [target](const platform::MessageBoxRequest& request) -> int {
    if (!target) return 0;
    if (QThread::currentThread() == target->thread()) return showMessageBox(request);
    int answer = 0;
    QMetaObject::invokeMethod(
        target.data(), [&] { answer = showMessageBox(request); }, Qt::BlockingQueuedConnection);
    return answer;
  };
}

}  // namespace lvx::host::qt
