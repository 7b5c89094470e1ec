// Reading the arguments of LxFunWin.
#include "description.h"

#include <cmath>
#include <initializer_list>
#include <limits>
#include <new>

namespace lvx::funwin {
namespace {

// Reads the slots of one control, in order.
class SlotReader {
 public:
  SlotReader(const double* args, const StringReader& strings, int32_t at)
      : args_(args), strings_(strings), at_(at) {}

  // A string slot; `required`: it must not be empty.
  bool text(bool required, std::string* out) {
    // The position moves on before the string is tested, so each call uses up exactly one slot.
    // Null is tested first because the emptiness test dereferences the pointer.
    const char* s = strings_(args_[at_++]);
    if (!s || (required && *s == '\0')) return fail(kBadString);
    *out = s;
    return true;
  }
  int32_t number() { return truncated(args_[at_++]); }
  // Four numbers, checked in order: a negative one is `negativeCode`, one beyond
  // kMaxExtent kBeyondBound.
  bool place(Rect* r, DescriptionError negativeCode) {
    // The list order is the slot order: x, y, w, h. Each value is held to 0..16384, so right() and
    // bottom() reach at most 32768 and cannot overflow.
    for (int32_t* v : {&r->x, &r->y, &r->w, &r->h}) {
      *v = number();
      if (*v < 0) return fail(negativeCode);
      if (*v > kMaxExtent) return fail(kBeyondBound);
    }
    return true;
  }
  bool fail(DescriptionError code) {
    // Returning false lets a caller record the code and stop in one statement; error() hands the
    // code on afterwards.
    error_ = code;
    return false;
  }
  DescriptionError error() const { return error_; }
  int32_t next() const { return at_; }

 private:
  const double* args_;
  // Held by reference: the StringReader must outlive this object.
  const StringReader& strings_;
  int32_t at_;
  DescriptionError error_ = kDescriptionOk;
};

// How many slots follow each control code (index = code).
constexpr int32_t kSlots[] = {0, 0, 7, 7, 8, 5, 7, 5, 5};

void cover(WindowDescription* d, const Rect& r) {
  if (r.right() > d->virtualWidth) d->virtualWidth = r.right();
  if (r.bottom() > d->virtualHeight) d->virtualHeight = r.bottom();
}

// Reads the slots of a control of `code` into `d`; false on a fault (in.error()).
bool readControl(SlotReader& in, int32_t code, WindowDescription* d) {
  switch (code) {
    case kAutoClose:
      d->autoClose = true;
      return true;
    case kButton:
    case kRadioButton:
    case kCheckBox: {
      ButtonControl b;
      b.kind = code;
      // The order of these calls is the slot order, and || stops at the first fault, leaving its
      // code in the reader.
      if (!in.text(true, &b.label) || !in.place(&b.place, kNegativePlace)) return false;
      // A push button's source and a radio button's group must not be empty.
      if (!in.text(code != kCheckBox, &b.text1) || !in.text(false, &b.text2)) return false;
      if (code == kCheckBox) b.checked = in.number() > 0;
      cover(d, b.place);
      // The size is taken before the push, so it is the index the new control is about to get.
      // Group boxes share this list and are told apart by their code.
      d->order.emplace_back(code, d->buttons.size());
      d->buttons.push_back(std::move(b));
      return true;
    }
    case kGroupBox: {
      ButtonControl b;
      b.kind = kGroupBox;
      if (!in.text(false, &b.label) || !in.place(&b.place, kNegativePlace)) return false;
      cover(d, b.place);
      d->order.emplace_back(code, d->buttons.size());
      d->buttons.push_back(std::move(b));
      return true;
    }
    case kEdit: {
      EditControl c;
      if (!in.text(true, &c.name)) return false;
      // The number is truncated first, so 0.9 counts as 0 and gives a single-line field.
      c.multiLine = in.number() >= 1;
      if (!in.place(&c.place, kNegativePlace) || !in.text(false, &c.text)) return false;
      cover(d, c.place);
      d->order.emplace_back(code, d->edits.size());
      d->edits.push_back(std::move(c));
      return true;
    }
    case kStatic: {
      StaticControl c;
      // A negative place is reported here as kWrongCount, while one above kMaxExtent still gives
      // kBeyondBound.
      if (!in.text(true, &c.text) || !in.place(&c.place, kWrongCount)) return false;
      cover(d, c.place);
      d->order.emplace_back(code, d->statics.size());
      d->statics.push_back(std::move(c));
      return true;
    }
    case kBitmap: {
      BitmapControl c;
      if (!in.text(true, &c.file) || !in.place(&c.place, kWrongCount)) return false;
      cover(d, c.place);
      d->order.emplace_back(code, d->bitmaps.size());
      d->bitmaps.push_back(std::move(c));
      return true;
    }
    default:
      return in.fail(kUnknownControl);
  }
}

}  // namespace

int32_t truncated(double v) noexcept {
  // NaN compares false with both limits below and would reach the cast, which is undefined for
  // values outside int32_t.
  if (std::isnan(v)) return 0;
  if (v >= static_cast<double>(std::numeric_limits<int32_t>::max()))
    return std::numeric_limits<int32_t>::max();
  if (v <= static_cast<double>(std::numeric_limits<int32_t>::min()))
    return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

DescriptionError readDescription(const double* args, int32_t count, const StringReader& strings,
                                 WindowDescription* out) {
  if (count < 5) return kWrongCount;
  try {
    // Filled locally and moved out at the end, so a fault leaves *out untouched.
    WindowDescription d;
    const char* title = strings(args[0]);
    if (!title || *title == '\0') return kBadString;
    d.title = title;
    // The window's own place and size are checked as a control's are.
    SlotReader frame(args, strings, 1);
    if (!frame.place(&d.frame, kNegativePlace)) return frame.error();
    int32_t at = 5;
    while (at < count) {
      const int32_t code = truncated(args[at]);
      // This check must precede the lookup, as it keeps the index within kSlots.
      if (code < kAutoClose || code > kBitmap) return kUnknownControl;
      // The sum is the index of the control's last slot. A button code at 5 has its last slot at
      // 12, so count must be at least 13.
      if (at + kSlots[code] >= count) return kWrongCount;
      SlotReader in(args, strings, at + 1);
      if (!readControl(in, code, &d)) return in.error();
      // Holds the next control code only if readControl consumed exactly kSlots[code] slots;
      // change the table and the reads together.
      at = in.next();
    }
    *out = std::move(d);
    return kDescriptionOk;
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
}

}  // namespace lvx::funwin
