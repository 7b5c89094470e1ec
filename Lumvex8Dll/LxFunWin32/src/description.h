// A window as the arguments of LxFunWin describe it: the title, the frame, and the
// controls in four lists. Reading a description checks every slot; the first fault
// ends the reading with the run-error code of LxFunWin. Nothing here touches a window.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace lvx::funwin {

// The control codes (also the values of the library's real constants).
enum ControlCode : int32_t {
  kAutoClose = 1,
  kButton = 2,
  kRadioButton = 3,
  kCheckBox = 4,
  kGroupBox = 5,
  kEdit = 6,
  kStatic = 7,
  kBitmap = 8,
};

// The run-error codes of LxFunWin.
enum DescriptionError : int32_t {
  kDescriptionOk = 0,
  kWrongCount = 1,      // arguments, or slots of a control; negative static/bitmap values
  kBadString = 2,       // a string that is not one of the caller's, or empty where it must not be
  kNegativePlace = 3,   // a negative coordinate or size
  kOutOfMemory = 4,     // recording a control
  kUnknownControl = 5,  // an undefined control code
  kNotAnArray = 6,      // array form: not a one-dimensional real array
  kCountTooLarge = 7,   // array form: n not below the array's size
  kBeyondBound = 8,     // a place or size of the window or of a control beyond kMaxExtent
};

// The largest place and size, in pixels, of a window and of its controls: as much as a
// screen could sensibly show, so that a window never asks for a backing store beyond
// what a machine has, and the far edge of every control stays well within int32_t.
inline constexpr int32_t kMaxExtent = 16384;

struct Rect {
  int32_t x = 0, y = 0, w = 0, h = 0;
  int32_t right() const { return x + w; }
  int32_t bottom() const { return y + h; }
};

// Push buttons, radio buttons, check boxes and group boxes.
struct ButtonControl {
  int32_t kind = kButton;
  std::string label;
  Rect place;
  std::string text1;  // push button: source; radio button: group; check box: checked text
  std::string text2;  // push button: output field; radio button: value; check box: unchecked text
  bool checked = false;
  int32_t id = 0;
};

struct EditControl {
  std::string name;
  bool multiLine = false;
  Rect place;
  std::string text;
  int32_t id = 0;
};

struct StaticControl {
  std::string text;
  Rect place;
  int32_t id = 0;
};

struct BitmapControl {
  std::string file;
  Rect place;
  int32_t id = 0;
};

struct WindowDescription {
  std::string title;  // without the suffix
  Rect frame;
  bool autoClose = false;
  std::vector<ButtonControl> buttons;
  std::vector<EditControl> edits;
  std::vector<StaticControl> statics;
  std::vector<BitmapControl> bitmaps;
  int32_t virtualWidth = 0;   // the largest right edge of a control
  int32_t virtualHeight = 0;  // the largest bottom edge of a control
  // Every control in the order of the description: its code and its index in its list
  // (the ids are given in this order).
  std::vector<std::pair<int32_t, std::size_t>> order;
};

// The text of a string argument, or null when the value is not a string of the caller.
using StringReader = std::function<const char*(double)>;

// A number argument as an integer: truncated toward zero, held within int32_t (NaN: 0).
int32_t truncated(double v) noexcept;

// Reads `count` arguments (title, x, y, w, h, controls...). kDescriptionOk or the code
// of the first fault: the count, the title, the window's place and size, then control
// after control its code, its number of slots and its slots in order.
DescriptionError readDescription(const double* args, int32_t count, const StringReader& strings,
                                 WindowDescription* out);

}  // namespace lvx::funwin
