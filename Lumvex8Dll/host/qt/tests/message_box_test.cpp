// Message boxes as the user sees them: Qt's standard buttons in Chinese, and a box
// wide enough for its whole caption.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <functional>
#include <string>

#include "lvx/host/qt/message_box.h"

namespace lvx::host::qt {
namespace {

namespace p = lvx::platform;

// Shows a box; once it is up, `look` sees it and names the button the user clicks.
int showAndAnswer(const std::string& text, const std::string& caption, unsigned type,
                  const std::function<QAbstractButton*(QMessageBox&)>& look) {
  bool seen = false;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || seen) return;
    seen = true;
    QAbstractButton* answer = look(*box);
    if (answer) {
      answer->click();
    } else {
      box->reject();
    }
  });
  poll.start(10);
  const int id = showMessageBox({nullptr, text, caption, type});
  EXPECT_TRUE(seen);
  return id;
}

QString withoutMnemonic(QString text) {
  static const QRegularExpression mnemonic(QStringLiteral("\\(&.\\)|&"));
  return text.remove(mnemonic);
}

TEST(MessageBoxTest, StandardButtonsReadInChinese) {
  const struct {
    unsigned type;
    std::vector<std::pair<QMessageBox::StandardButton, const char*>> buttons;
    int answered;  // the id of the last button, which the user clicks
  } rows[] = {
      {p::MB_OK, {{QMessageBox::Ok, "确定"}}, p::IDOK},
      {p::MB_OKCANCEL, {{QMessageBox::Ok, "确定"}, {QMessageBox::Cancel, "取消"}}, p::IDCANCEL},
      {p::MB_YESNO, {{QMessageBox::Yes, "是"}, {QMessageBox::No, "否"}}, p::IDNO},
      {p::MB_YESNOCANCEL,
       {{QMessageBox::No, "否"}, {QMessageBox::Cancel, "取消"}, {QMessageBox::Yes, "是"}},
       p::IDYES},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.type);
    const int id = showAndAnswer("按“确定”继续。", "OpenLX", row.type, [&](QMessageBox& box) {
      QAbstractButton* last = nullptr;
      for (const auto& [standard, text] : row.buttons) {
        last = box.button(standard);
        EXPECT_NE(last, nullptr) << text;
        if (last) {
          EXPECT_EQ(withoutMnemonic(last->text()).toStdString(), text);
        }
      }
      EXPECT_EQ(box.buttons().size(), static_cast<qsizetype>(row.buttons.size()));
      return last;
    });
    EXPECT_EQ(id, row.answered);
  }
}

// The width of a caption in the title bar: its text in the title font, drawn bold as
// window managers do, and the bar's close, maximise and minimise buttons.
int captionWidth(const QMessageBox& box) {
  QFont font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
  font.setBold(true);
  const int bar = box.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &box);
  return QFontMetrics(font).horizontalAdvance(box.windowTitle()) + 3 * bar;
}

TEST(MessageBoxTest, ABoxIsWideEnoughForItsWholeCaptionWithinTheScreen) {
  const char* captions[] = {"OpenLX：加载动态库失败！", "OpenLX：扩展动态库重复加载，被忽略！",
                            "AutoMlx：扩展动态库初始化失败！",
                            "OpenLX：该库不是Lumvex扩展动态库！"};
  for (const char* caption : captions) {
    SCOPED_TRACE(caption);
    showAndAnswer("/tmp/x.so", caption, p::MB_OK, [caption](QMessageBox& box) {
      EXPECT_EQ(box.windowTitle().toStdString(), caption);
      EXPECT_GE(box.width(), captionWidth(box));
      return box.button(QMessageBox::Ok);
    });
  }
  // A caption longer than the screen is wide gives a box as wide as the screen at most.
  const std::string endless(400, 'W');
  showAndAnswer("x", endless, p::MB_OK, [](QMessageBox& box) {
    EXPECT_LE(box.frameGeometry().width(), box.screen()->availableGeometry().width());
    EXPECT_GT(box.width(), box.screen()->availableGeometry().width() / 2);
    return box.button(QMessageBox::Ok);
  });
}

}  // namespace
}  // namespace lvx::host::qt
