/*
 * Checks where messageBox sends a box and which button it reports. An installed presenter receives
 * the request and its answer is returned; with none installed, the box becomes a line on standard
 * error and the default button is the answer. The presenter is one setting for the whole process,
 * so the fixture takes it out before a test and puts it back afterwards. The later tests replace
 * presenters, nest scripted ones and ask for boxes from other threads.
 */
#include "lvx/platform/msgbox.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace lvx::platform;

namespace {

// Sends standard error (the descriptor) to a temporary file while it lives.
class StderrCapture {
 public:
  // The flush sends text buffered earlier to the real standard error instead of the file. The
  // descriptor is redirected only if both the file and the saved duplicate exist, so when ok() is
  // false standard error was left alone.
  StderrCapture() {
    std::fflush(stderr);
    file_ = std::tmpfile();
    saved_ = ::dup(STDERR_FILENO);
    if (file_ != nullptr && saved_ >= 0) ::dup2(::fileno(file_), STDERR_FILENO);
  }
  // Covers a test that leaves early through a failed ASSERT. After finish() the restore does
  // nothing, and only the file is left to close.
  ~StderrCapture() {
    restore();
    if (file_ != nullptr) std::fclose(file_);
  }
  // A copy would restore and close the same descriptor and file a second time.
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;

  // Everything written so far; standard error is itself again afterwards.
  std::string finish() {
    // Restoring comes first because it also flushes stderr, which may still hold text meant for
    // the file.
    restore();
    std::string text;
    if (file_ == nullptr) return text;
    // The redirected descriptor shares its file position with file_, so after the writes reading
    // would start at the end.
    std::rewind(file_);
    char buffer[256];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file_)) > 0)
      text.append(buffer, got);
    return text;
  }

  // Ask before finish(), which resets saved_ and makes this false.
  bool ok() const { return file_ != nullptr && saved_ >= 0; }

 private:
  void restore() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    // Marks the restore as done, so a later call returns at once and does not close a descriptor
    // number that may have been reused.
    saved_ = -1;
  }

  std::FILE* file_ = nullptr;
  int saved_ = -1;
};

// Runs a test with no presenter installed, and puts back whatever was there.
class MessageBoxTest : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = setPresenter(Presenter()); }
  // Also removes a presenter the test body left installed. The counting presenters of the last
  // test refer to locals that are gone by now, so they must be out before another box is asked
  // for.
  void TearDown() override { setPresenter(std::move(saved_)); }

 private:
  Presenter saved_;
};

// A box type and the button it should answer by default. A default-button choice beyond the
// buttons of the set falls back to the first one: MB_YESNO with MB_DEFBUTTON2 gives IDNO, but with
// MB_DEFBUTTON3 it gives IDYES.
struct TypeCase {
  unsigned type;
  int button;
};

// Every button set, with and without a default-button choice and an icon.
const std::vector<TypeCase> kTypes = {
    {MB_OK, IDOK},
    {MB_OK | MB_DEFBUTTON2, IDOK},
    {MB_OK | MB_DEFBUTTON3 | MB_ICONERROR, IDOK},
    {MB_OKCANCEL, IDOK},
    {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
    {MB_OKCANCEL | MB_DEFBUTTON3, IDOK},
    {MB_ABORTRETRYIGNORE, IDABORT},
    {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY},
    {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3 | MB_ICONWARNING, IDIGNORE},
    {MB_YESNOCANCEL | MB_ICONQUESTION, IDYES},
    {MB_YESNOCANCEL | MB_DEFBUTTON2, IDNO},
    {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
    {MB_YESNO, IDYES},
    {MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION, IDNO},
    {MB_YESNO | MB_DEFBUTTON3, IDYES},
    {MB_RETRYCANCEL | MB_ICONINFORMATION, IDRETRY},
    {MB_RETRYCANCEL | MB_DEFBUTTON2, IDCANCEL},
    {MB_CANCELTRYCONTINUE, IDCANCEL},
    {MB_CANCELTRYCONTINUE | MB_DEFBUTTON2, IDTRYAGAIN},
    {MB_CANCELTRYCONTINUE | MB_DEFBUTTON3, IDCONTINUE},
    {0x300 | MB_YESNOCANCEL, IDYES},  // a fourth button the box does not have
    {0xF, IDOK},                      // no such button set
    {0xE | MB_DEFBUTTON2, IDOK},
};

TEST_F(MessageBoxTest, DefaultButtonOfEveryType) {
  for (const TypeCase& c : kTypes) {
    EXPECT_EQ(defaultButton(c.type), c.button) << std::hex << c.type;
  }
}

TEST_F(MessageBoxTest, WithoutPresenterTheBoxGoesToStandardErrorAndAnswersTheDefault) {
  for (const TypeCase& c : kTypes) {
    SCOPED_TRACE(c.type);
    // A new capture for each case, so the file holds the output of this one box only.
    StderrCapture capture;
    ASSERT_TRUE(capture.ok());
    EXPECT_EQ(messageBox(nullptr, "text", "caption", c.type), c.button);
    EXPECT_EQ(capture.finish(), "caption: text\n");
  }

  struct TextCase {
    const char* text;
    const char* caption;
    std::string shown;
  };
  const std::vector<TextCase> texts = {
      {"找不到文件！", "Lumvex", "Lumvex: 找不到文件！\n"},
      {"two\nlines", "a: b", "a: b: two\nlines\n"},
      {"", "", ": \n"},
      {nullptr, "caption", "caption: \n"},
      {"text", nullptr, ": text\n"},
      {nullptr, nullptr, ": \n"},
  };
  for (const TextCase& c : texts) {
    SCOPED_TRACE(c.shown);
    StderrCapture capture;
    ASSERT_TRUE(capture.ok());
    // The owner is not the address of a real object, so the default path must not follow it. Null
    // texts are printed like empty ones, leaving the colon and the space.
    EXPECT_EQ(messageBox(reinterpret_cast<void*>(0x1234), c.text, c.caption, MB_YESNO), IDYES);
    EXPECT_EQ(capture.finish(), c.shown);
  }
}

TEST_F(MessageBoxTest, InstalledPresenterGetsTheBoxAndTheOldOneComesBack) {
  std::vector<MessageBoxRequest> seenByFirst;
  // Keeps copies of the requests, since they are looked at after messageBox has returned. IDRETRY
  // is the answer even for the MB_OK box, which shows that answers are not checked against the
  // buttons.
  Presenter first = [&](const MessageBoxRequest& r) {
    seenByFirst.push_back(r);
    return IDRETRY;
  };
  Presenter second = [](const MessageBoxRequest&) { return IDIGNORE; };

  EXPECT_FALSE(setPresenter(first));  // nothing was installed
  int owner = 0;
  EXPECT_EQ(messageBox(&owner, "text", "caption", MB_RETRYCANCEL | MB_ICONERROR), IDRETRY);
  EXPECT_EQ(messageBox(nullptr, nullptr, nullptr, MB_OK), IDRETRY);
  ASSERT_EQ(seenByFirst.size(), 2u);
  EXPECT_EQ(seenByFirst[0].owner, &owner);
  EXPECT_EQ(seenByFirst[0].text, "text");
  EXPECT_EQ(seenByFirst[0].caption, "caption");
  EXPECT_EQ(seenByFirst[0].type, MB_RETRYCANCEL | MB_ICONERROR);
  EXPECT_EQ(seenByFirst[1].owner, nullptr);
  // Null strings reach a presenter as empty ones, so it need not test for null.
  EXPECT_EQ(seenByFirst[1].text, "");
  EXPECT_EQ(seenByFirst[1].caption, "");

  // Each install hands back the presenter it replaces.
  Presenter replaced = setPresenter(second);
  ASSERT_TRUE(replaced);
  EXPECT_EQ(messageBox(nullptr, "t", "c", MB_OK), IDIGNORE);
  // Calling the returned presenter tells which one it is by its answer. It also adds a third entry
  // to seenByFirst, counted at the end.
  EXPECT_EQ(replaced(MessageBoxRequest{}), IDRETRY);
  Presenter last = setPresenter(Presenter());
  ASSERT_TRUE(last);
  EXPECT_EQ(last(MessageBoxRequest{}), IDIGNORE);

  StderrCapture capture;
  ASSERT_TRUE(capture.ok());
  EXPECT_EQ(messageBox(nullptr, "back", "default", MB_OKCANCEL | MB_DEFBUTTON2), IDCANCEL);
  EXPECT_EQ(capture.finish(), "default: back\n");
  EXPECT_EQ(seenByFirst.size(), 3u);  // the direct call above, no box
}

TEST_F(MessageBoxTest, APresenterThatThrowsGivesZero) {
  // The exception must not leave messageBox. Zero is not the ID of a button, so a caller can tell
  // this from an answer.
  setPresenter([](const MessageBoxRequest&) -> int { throw std::runtime_error("no display"); });
  EXPECT_EQ(messageBox(nullptr, "text", "caption", MB_OK), 0);
}

TEST_F(MessageBoxTest, ScriptedPresenterRecordsBoxesAndAnswersFromItsQueue) {
  // Construction alone installs it. Queued answers are used in the order they were given.
  ScriptedPresenter script;
  script.answer(IDNO);
  script.answer(IDCANCEL);
  script.answer(42);  // answers are passed on as they are

  EXPECT_EQ(messageBox(nullptr, "one", "A", MB_YESNO), IDNO);
  EXPECT_EQ(messageBox(nullptr, "two", "B", MB_OKCANCEL), IDCANCEL);
  EXPECT_EQ(messageBox(nullptr, "three", "C", MB_OK), 42);
  // An empty queue answers with the default button.
  EXPECT_EQ(messageBox(nullptr, "four", "D", MB_YESNOCANCEL | MB_DEFBUTTON3), IDCANCEL);

  std::vector<MessageBoxRequest> boxes = script.boxes();
  // The box answered from the empty queue is recorded as well: three answers, four boxes.
  ASSERT_EQ(boxes.size(), 4u);
  const char* texts[] = {"one", "two", "three", "four"};
  const char* captions[] = {"A", "B", "C", "D"};
  const unsigned types[] = {MB_YESNO, MB_OKCANCEL, MB_OK, MB_YESNOCANCEL | MB_DEFBUTTON3};
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    EXPECT_EQ(boxes[i].text, texts[i]);
    EXPECT_EQ(boxes[i].caption, captions[i]);
    EXPECT_EQ(boxes[i].type, types[i]);
  }

  // clear() drops queued answers along with the recorded boxes. Were IDRETRY still queued, the
  // next box would return it instead of its default, IDCANCEL.
  script.answer(IDRETRY);
  script.clear();
  EXPECT_TRUE(script.boxes().empty());
  EXPECT_EQ(messageBox(nullptr, "after", "clear", MB_RETRYCANCEL | MB_DEFBUTTON2), IDCANCEL);
  ASSERT_EQ(script.boxes().size(), 1u);
  EXPECT_EQ(script.boxes()[0].text, "after");
}

TEST_F(MessageBoxTest, ScriptedPresentersNestAndPutThePreviousBack) {
  {
    ScriptedPresenter outer;
    outer.answer(IDABORT);
    {
      ScriptedPresenter inner;
      inner.answer(IDIGNORE);
      EXPECT_EQ(messageBox(nullptr, "inner", "", MB_ABORTRETRYIGNORE), IDIGNORE);
      // The outer script neither saw the inner box nor spent its answer: IDABORT is still waiting
      // for the next box.
      EXPECT_TRUE(outer.boxes().empty());
    }
    EXPECT_EQ(messageBox(nullptr, "outer", "", MB_ABORTRETRYIGNORE), IDABORT);
    ASSERT_EQ(outer.boxes().size(), 1u);
    EXPECT_EQ(outer.boxes()[0].text, "outer");
  }
  StderrCapture capture;
  ASSERT_TRUE(capture.ok());
  EXPECT_EQ(messageBox(nullptr, "none", "left", MB_YESNO | MB_DEFBUTTON2), IDNO);
  EXPECT_EQ(capture.finish(), "left: none\n");
}

TEST_F(MessageBoxTest, ACopyOfAScriptedPresenterOutlivesIt) {
  Presenter copy;
  {
    ScriptedPresenter script;
    script.answer(IDNO);
    // Taking the presenter out and putting it straight back leaves the test with a copy of what
    // the script installed. The copy is called after the script is destroyed, so it must not
    // depend on that object.
    copy = setPresenter(Presenter());
    setPresenter(copy);
  }
  ASSERT_TRUE(copy);
  MessageBoxRequest request;
  request.type = MB_YESNO | MB_DEFBUTTON2;
  request.text = "late";
  EXPECT_EQ(copy(request), IDNO);  // the default button, not the queued answer
}

TEST_F(MessageBoxTest, ABoxFromAnotherThreadReachesThePresenter) {
  ScriptedPresenter script;
  script.answer(IDRETRY);
  int answer = 0;
  // The join comes before answer is read, so a plain int is enough.
  std::thread([&] { answer = messageBox(nullptr, "from a thread", "T", MB_RETRYCANCEL); }).join();
  EXPECT_EQ(answer, IDRETRY);
  ASSERT_EQ(script.boxes().size(), 1u);
  EXPECT_EQ(script.boxes()[0].text, "from a thread");
}

TEST_F(MessageBoxTest, BoxesFromManyThreadsWhilePresentersChange) {
  // Two counting presenters take turns while several threads ask for boxes: every box
  // is answered by one of them, exactly once.
  std::atomic<int> byFirst{0};
  std::atomic<int> bySecond{0};
  Presenter first = [&](const MessageBoxRequest&) {
    ++byFirst;
    return IDYES;
  };
  Presenter second = [&](const MessageBoxRequest&) {
    ++bySecond;
    return IDNO;
  };
  // Has to happen before the threads start. A box with no presenter would still answer IDYES, the
  // default, but neither counter would move and the total would fall short.
  setPresenter(first);

  constexpr int kThreads = 4;
  constexpr int kBoxes = 2000;
  std::atomic<int> wrong{0};
  // Starts at the full count, so the loop below cannot end before the threads have begun.
  std::atomic<int> running{kThreads};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      const std::string text = "thread " + std::to_string(t);
      for (int i = 0; i < kBoxes; ++i) {
        int answer = messageBox(nullptr, text.c_str(), "caption", MB_YESNO);
        if (answer != IDYES && answer != IDNO) ++wrong;
      }
      --running;
    });
  }
  bool useSecond = true;
  while (running.load() > 0) {
    // Swaps without pause until the last thread is done, to make changes fall in the middle of
    // boxes.
    setPresenter(useSecond ? second : first);
    useSecond = !useSecond;
  }
  for (std::thread& thread : threads)
    thread.join();

  EXPECT_EQ(wrong.load(), 0);
  // With 4 threads and 2000 boxes the sum must be 8000: a lost box lowers it and one presented
  // twice raises it. Which presenter got how many depends on timing.
  EXPECT_EQ(byFirst.load() + bySecond.load(), kThreads * kBoxes);
}

}  // namespace
