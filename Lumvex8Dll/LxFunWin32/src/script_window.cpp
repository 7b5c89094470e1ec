// The script window's widgets.
#include "script_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTextCursor>
#include <algorithm>

#include "library.h"
#include "texts.h"

namespace lvx::funwin {
namespace {

QString qtext(const std::string& s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Text for a field: "\r\n" becomes a line break of a multi-line field and a space in
// a single-line one.
QString fieldText(const std::string& s, bool multiLine) {
  QString t = qtext(s);
  t.replace(QStringLiteral("\r\n"), multiLine ? QStringLiteral("\n") : QStringLiteral(" "));
  return t;
}

// Each control widget carries its control id under this property.
constexpr const char* kIdProperty = "controlId";

void place(QWidget* w, const Rect& r, int dx, int dy) {
  w->setGeometry(r.x - dx, r.y - dy, r.w, r.h);
}

// The pixel offset of the content for a scroll position: position / range of what
// does not fit into the client area.
int offsetOf(int position, int range, int virtualSize, int clientSize) {
  const int hidden = std::max(0, virtualSize - clientSize);
  if (range <= 0) return 0;
  return static_cast<int>(static_cast<int64_t>(position) * hidden / range);
}

}  // namespace

ScriptWindow::ScriptWindow(WindowRecord& record)
    : record_(record),
      canvas_(new QWidget(this)),
      horizontal_(new QScrollBar(Qt::Horizontal, this)),
      vertical_(new QScrollBar(Qt::Vertical, this)) {
  setAttribute(Qt::WA_QuitOnClose, false);
  setWindowTitle(qtext(record_.d.title + text::kTitleSuffix));
  const QFontMetrics fixed(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  charWidth_ = std::max(1, fixed.averageCharWidth());
  lineHeight_ = std::max(1, fixed.height() + fixed.leading());
  for (QScrollBar* bar : {horizontal_, vertical_}) {
    bar->setSingleStep(1);
    connect(bar, &QScrollBar::valueChanged, this, [this] { layOut(); });
  }
  createControls();
  const Rect& f = record_.d.frame;
  move(f.x, f.y);
  resize(std::max(1, f.w), std::max(1, f.h));
  layOut();
}

void ScriptWindow::createControls() {
  const WindowDescription& d = record_.d;
  for (std::size_t i = 0; i < d.buttons.size(); ++i) {
    const ButtonControl& b = d.buttons[i];
    const auto index = static_cast<int32_t>(i);
    QWidget* w = nullptr;
    switch (b.kind) {
      case kButton: {
        auto* push = new QPushButton(qtext(b.label), canvas_);
        connect(push, &QPushButton::clicked, this, [this, index] { record_.worker.push(index); });
        w = push;
        break;
      }
      case kRadioButton: {
        auto* radio = new QRadioButton(qtext(b.label), canvas_);
        radio->setAutoExclusive(false);  // groups are the description's, not the parent's
        connect(radio, &QRadioButton::clicked, this, [this, index] { radioClicked(index); });
        w = radio;
        break;
      }
      case kCheckBox: {
        auto* check = new QCheckBox(qtext(b.label), canvas_);
        check->setChecked(b.checked);
        w = check;
        break;
      }
      default: {
        auto* group = new QGroupBox(qtext(b.label), canvas_);
        group->setAttribute(Qt::WA_TransparentForMouseEvents);
        w = group;
        break;
      }
    }
    w->setObjectName(qtext(b.label));
    w->setProperty(kIdProperty, b.id);
    buttons_.push_back(w);
  }
  // The first radio button of each group starts checked.
  std::vector<std::string> groups;
  for (std::size_t i = 0; i < d.buttons.size(); ++i) {
    const ButtonControl& b = d.buttons[i];
    if (b.kind != kRadioButton || std::count(groups.begin(), groups.end(), b.text1)) continue;
    groups.push_back(b.text1);
    static_cast<QRadioButton*>(buttons_[i])->setChecked(true);
  }
  for (const EditControl& e : d.edits) {
    QWidget* w = nullptr;
    if (e.multiLine) {
      auto* multi = new QPlainTextEdit(fieldText(e.text, true), canvas_);
      multi->setLineWrapMode(QPlainTextEdit::NoWrap);
      multi->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
      multi->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
      w = multi;
    } else {
      w = new QLineEdit(fieldText(e.text, false), canvas_);
    }
    w->setObjectName(qtext(e.name));
    w->setProperty(kIdProperty, e.id);
    edits_.push_back(w);
  }
  for (const StaticControl& s : d.statics) {
    auto* label = new QLabel(fieldText(s.text, true), canvas_);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setWordWrap(true);
    label->setProperty(kIdProperty, s.id);
    statics_.push_back(label);
  }
  for (std::size_t i = 0; i < d.bitmaps.size(); ++i) {
    const BitmapControl& b = d.bitmaps[i];
    // Drawn at its place, cut to its size; a file that could not be read draws nothing.
    auto* label = new QLabel(canvas_);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    if (i < record_.pictures.size() && !record_.pictures[i].isNull()) {
      label->setPixmap(QPixmap::fromImage(record_.pictures[i]));
      record_.pictures[i] = QImage();  // the label holds the picture from now on
    }
    label->setObjectName(qtext(b.file));
    label->setProperty(kIdProperty, b.id);
    bitmaps_.push_back(label);
  }
  // Group boxes frame the controls drawn over them.
  for (std::size_t i = 0; i < d.buttons.size(); ++i) {
    if (d.buttons[i].kind == kGroupBox) buttons_[i]->lower();
  }
}

void ScriptWindow::radioClicked(int32_t button) {
  const std::string& group = record_.d.buttons[button].text1;
  for (std::size_t i = 0; i < record_.d.buttons.size(); ++i) {
    const ButtonControl& b = record_.d.buttons[i];
    if (b.kind != kRadioButton || b.text1 != group) continue;
    static_cast<QRadioButton*>(buttons_[i])->setChecked(static_cast<int32_t>(i) == button);
  }
}

void ScriptWindow::layOut() {
  const int barW = vertical_->sizeHint().width();
  const int barH = horizontal_->sizeHint().height();
  const int clientW = std::max(0, width() - barW);
  const int clientH = std::max(0, height() - barH);
  canvas_->setGeometry(0, 0, clientW, clientH);
  horizontal_->setGeometry(0, clientH, clientW, barH);
  vertical_->setGeometry(clientW, 0, barW, clientH);
  const WindowDescription& d = record_.d;
  const int rangeX = std::max(d.virtualWidth, clientW) / charWidth_;
  const int rangeY = std::max(d.virtualHeight, clientH) / lineHeight_;
  for (auto [bar, range, page] : {std::tuple{horizontal_, rangeX, clientW / charWidth_},
                                  std::tuple{vertical_, rangeY, clientH / lineHeight_}}) {
    const QSignalBlocker quiet(bar);
    bar->setRange(0, range);
    bar->setPageStep(std::max(1, page));
  }
  const int dx = offsetOf(horizontal_->value(), rangeX, d.virtualWidth, clientW);
  const int dy = offsetOf(vertical_->value(), rangeY, d.virtualHeight, clientH);
  for (std::size_t i = 0; i < buttons_.size(); ++i)
    place(buttons_[i], d.buttons[i].place, dx, dy);
  for (std::size_t i = 0; i < edits_.size(); ++i)
    place(edits_[i], d.edits[i].place, dx, dy);
  for (std::size_t i = 0; i < statics_.size(); ++i)
    place(statics_[i], d.statics[i].place, dx, dy);
  for (std::size_t i = 0; i < bitmaps_.size(); ++i)
    place(bitmaps_[i], d.bitmaps[i].place, dx, dy);
}

void ScriptWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layOut();
}

void ScriptWindow::closeEvent(QCloseEvent* event) {
  event->accept();
  record_.closed = true;
  record_.worker.stop();
}

int32_t ScriptWindow::editIndex(const std::string& name) const {
  for (std::size_t i = 0; i < record_.d.edits.size(); ++i) {
    if (record_.d.edits[i].name == name) return static_cast<int32_t>(i);
  }
  return -1;
}

QWidget* ScriptWindow::edit(int32_t index) const {
  return index >= 0 && index < static_cast<int32_t>(edits_.size()) ? edits_[index] : nullptr;
}

std::string ScriptWindow::editText(int32_t index) const {
  QWidget* w = edit(index);
  if (auto* line = qobject_cast<QLineEdit*>(w)) return line->text().toStdString();
  if (auto* multi = qobject_cast<QPlainTextEdit*>(w)) {
    QString t = multi->toPlainText();
    t.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return t.toStdString();
  }
  return {};
}

void ScriptWindow::setEditText(int32_t index, const std::string& text) {
  QWidget* w = edit(index);
  if (auto* line = qobject_cast<QLineEdit*>(w)) line->setText(fieldText(text, false));
  if (auto* multi = qobject_cast<QPlainTextEdit*>(w)) multi->setPlainText(fieldText(text, true));
}

int32_t ScriptWindow::appendToEdit(int32_t index, const std::string& text) {
  QWidget* w = edit(index);
  if (auto* line = qobject_cast<QLineEdit*>(w)) {
    // A result line's break is not wanted at the start of a single-line field.
    const bool dropBreak = line->text().isEmpty() && text.rfind("\r\n", 0) == 0;
    line->setText(line->text() + fieldText(dropBreak ? text.substr(2) : text, false));
    return static_cast<int32_t>(line->text().size());
  }
  if (auto* multi = qobject_cast<QPlainTextEdit*>(w)) {
    QTextCursor end(multi->document());
    end.movePosition(QTextCursor::End);
    end.insertText(fieldText(text, true));
    multi->setTextCursor(end);
    multi->ensureCursorVisible();
    return end.position();
  }
  return 0;
}

void ScriptWindow::selectInEdit(int32_t index, int32_t begin, int32_t end) {
  QWidget* w = edit(index);
  if (!w) return;
  if (auto* line = qobject_cast<QLineEdit*>(w)) line->setSelection(begin, end - begin);
  if (auto* multi = qobject_cast<QPlainTextEdit*>(w)) {
    QTextCursor c(multi->document());
    c.setPosition(begin);
    c.setPosition(end, QTextCursor::KeepAnchor);
    multi->setTextCursor(c);
  }
  w->setFocus();
}

Substitutions ScriptWindow::substitutions() const {
  Substitutions pairs;
  for (std::size_t i = 0; i < edits_.size(); ++i) {
    pairs.emplace_back(record_.d.edits[i].name, editText(static_cast<int32_t>(i)));
  }
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    const ButtonControl& b = record_.d.buttons[i];
    if (b.kind == kRadioButton && static_cast<QRadioButton*>(buttons_[i])->isChecked()) {
      pairs.emplace_back(b.text1, b.text2);
    } else if (b.kind == kCheckBox) {
      const bool on = static_cast<QCheckBox*>(buttons_[i])->isChecked();
      pairs.emplace_back(b.label, on ? b.text1 : b.text2);
    }
  }
  return pairs;
}

}  // namespace lvx::funwin
