/*
 * Turns a textual instruction listing into an expression record and enters it in the catalogue. A
 * first pass reads the directives and adds up the code bytes, constants and operand words that
 * precede each label, so the second can emit forward jumps with final offsets. Both passes must
 * agree on the size of an instruction, or the jump targets shift. The second pass also follows the
 * stack height, which sizes the data block when the listing gives no stack size. Cells and callees
 * have to be bound before build() runs, because their addresses go straight into the operand
 * words.
 */
#include "assembler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

#include "catalogue.h"
#include "engine.h"
#include "jit.h"
#include "modules.h"
#include "registry.h"

namespace lvx::test {
namespace {

// Offsets counted from the first instruction, the first constant and the first operand word. Pass
// 2 adds codeStart, varCount and kHeaderWords to them to get final indices.
struct Position {
  intptr_t code = 0, constant = 0, word = 0;
};

// One instruction kept for pass 2; number is its one-based line in the source, for failure
// messages.
struct Line {
  std::vector<std::string> tokens;
  int number;
};

std::vector<std::string> split(const std::string& line) {
  std::vector<std::string> out;
  std::istringstream in(line);
  for (std::string t; in >> t;) {
    // Only a token that begins with '#' starts a comment; a '#' inside a token stays part of it.
    if (t[0] == '#') break;
    out.push_back(t);
  }
  return out;
}

// The quoted text of a `.string` line, with \n, \t, \" and \\ decoded.
std::string quotedText(const std::string& line) {
  const auto first = line.find('"'), last = line.rfind('"');
  std::string out;
  for (auto i = first + 1; i < last; ++i) {
    // A backslash directly before the closing quote has nothing to escape and is kept as it
    // stands.
    if (line[i] == '\\' && i + 1 < last) {
      const char c = line[++i];
      out += c == 'n' ? '\n' : c == 't' ? '\t' : c;
    } else {
      out += line[i];
    }
  }
  return out;
}

// Searches the opcodes up to the kind's own maximum, so an instruction beyond it counts as unknown
// and gives -1. First-level functions also match under the name they have in this kind.
int opcodeOf(int kind, const std::string& name) {
  for (int op = 0; op < OP_COUNT && op <= kMaxOpcode[kind]; ++op) {
    if (name == kOpInfo[op].name) return op;
    if (kOpInfo[op].format == FMT_FIRST && name == firstLevelName(kind, static_cast<uint8_t>(op))) {
      return op;
    }
  }
  return -1;
}

// The token of a jump's label in its line: the first operand, or the second when the
// depth's word comes before the target's (UNTIL d0 L1).
std::size_t labelToken(OperandFormat f) {
  return jumpOperand(f) > 0 ? 2 : 1;
}

int64_t number(const std::string& t) {
  const char* s = t.c_str();
  if (*s == 'd' || *s == 'n') ++s;  // depth and count operands: d2, n1
  // Base 0 accepts decimal and hexadecimal, so "0x80" gives 128 and "d2" gives 2; text without
  // digits gives 0.
  return std::strtoll(s, nullptr, 0);
}

}  // namespace

Assembler& Assembler::cell(const std::string& name, void* address) {
  cells_[name] = address;
  return *this;
}

// The callee must already be a finished record: a call to it makes the new expression depend on
// its list of callers.
Assembler& Assembler::callee(const std::string& name, ExprRecord* e) {
  callees_[name] = e;
  return *this;
}

ExprRecord* Assembler::build(const std::string& source) {
  const std::size_t elem = elementSize(kind_);
  std::string name;
  std::vector<std::string> strings;
  // A stack of -1 means no .stack line was seen, so an explicit .stack 0 still counts as given.
  int32_t module = 0, params = 0, autos = 0, statics = 0, freeVar = 0, flags = 0, stack = -1;
  std::vector<Line> code;
  std::map<std::string, Position> labels;
  std::map<std::string, std::size_t> labelLines;  // index in `code` of the labelled line

  // Pass 1: directives, labels and the layout of the code.
  std::istringstream in(source);
  Position at;
  int lineNo = 0;
  for (std::string raw; std::getline(in, raw);) {
    ++lineNo;
    std::vector<std::string> t = split(raw);
    if (t.empty()) continue;
    const std::string& head = t[0];
    if (head == ".name") {
      name = t.size() > 1 ? t[1] : "";
    } else if (head == ".module") {
      module = static_cast<int32_t>(number(t.at(1)));
    } else if (head == ".params") {
      params = static_cast<int32_t>(number(t.at(1)));
    } else if (head == ".autos") {
      autos = static_cast<int32_t>(number(t.at(1)));
    } else if (head == ".statics") {
      statics = static_cast<int32_t>(number(t.at(1)));
    } else if (head == ".free") {
      freeVar = static_cast<int32_t>(number(t.at(1)));
    } else if (head == ".flags") {
      flags = static_cast<int32_t>(number(t.at(1)));
    } else if (head == ".stack") {
      stack = static_cast<int32_t>(number(t.at(1)));
    } else if (head == ".string") {
      // Takes the raw line, since splitting into tokens would lose the spacing inside the quotes.
      strings.push_back(quotedText(raw));
    } else if (head.back() == ':') {
      // A label stands for the next instruction: `at` holds the sizes of everything before it. If
      // a label is repeated, the later one wins.
      labels[head.substr(0, head.size() - 1)] = at;
      labelLines[head.substr(0, head.size() - 1)] = code.size();
    } else {
      const int op = opcodeOf(kind_, head);
      if (op < 0) {
        ADD_FAILURE() << "line " << lineNo << ": unknown instruction " << head;
        return nullptr;
      }
      intptr_t writeBacks = 0;
      for (const auto& tok : t)
        writeBacks += tok[0] == '&';
      const OperandFormat format = kOpInfo[op].format;
      // One byte for the opcode; a call adds a byte for each write-back and a closing zero. CALLR
      // f 1 &0->v2 &1->@x thus takes 1 + 2 + 1 = 4 bytes, and its write-backs add 4 operand words.
      at.code += 1 + (hasWriteBacks(format) ? writeBacks + 1 : 0);
      at.word += kOpInfo[op].words + 2 * writeBacks;
      at.constant += format == FMT_CONST;
      code.push_back({t, lineNo});
    }
  }

  // Two leading bytes, the name and its terminating zero. For the name "f" this is 4, and a string
  // "ab" then moves codeStart to 7.
  const intptr_t prefix = 2 + static_cast<intptr_t>(name.size()) + 1;
  intptr_t codeStart = prefix;
  for (const auto& s : strings)
    codeStart += static_cast<intptr_t>(s.size()) + 1;
  const intptr_t varCount = params + autos + statics;
  const intptr_t staticFirst = statics ? params + autos : varCount;

  // Pass 2: emit bytes, operand words, constants and dependencies.
  std::vector<uint8_t> bytes(static_cast<std::size_t>(codeStart), 0);
  bytes[kFlags] = static_cast<uint8_t>(flags);
  std::memcpy(bytes.data() + kNameStart, name.data(), name.size());
  intptr_t pos = prefix;
  for (const auto& s : strings) {
    std::memcpy(bytes.data() + pos, s.data(), s.size());
    pos += static_cast<intptr_t>(s.size()) + 1;
  }
  // The header is reserved now and filled in at the end, so operand words get their final indices
  // as they are pushed.
  std::vector<intptr_t> words(kHeaderWords, 0);
  std::vector<unsigned char> constants;
  std::vector<intptr_t*> deps;
  std::vector<std::pair<std::size_t, std::string>> selfOperands;  // patched after allocation
  // Stack height along the listing, for the size of the evaluation stack. A jump
  // carries its height to its target: code reached only by jumps (the next arm of a
  // `which`, the code after a loop) starts at the height of the jumps that reach it.
  intptr_t height = 0, maxHeight = 0;
  std::map<std::size_t, intptr_t> heightAtLine;
  // Keeps the greatest height of all jumps to a label. A backward jump changes nothing, as its
  // target line has already been walked.
  auto jumpHeight = [&](const std::string& label, intptr_t h) {
    auto it = labelLines.find(label);
    if (it == labelLines.end()) return;
    auto [slot, fresh] = heightAtLine.emplace(it->second, h);
    if (!fresh) slot->second = std::max(slot->second, h);
  };

  auto target = [&](const std::string& label, const Line& line) -> const Position* {
    auto it = labels.find(label);
    if (it == labels.end()) {
      ADD_FAILURE() << "line " << line.number << ": unknown label " << label;
      return nullptr;
    }
    return &it->second;
  };
  // Lists each callers head once, however many calls in the listing lead to it.
  auto addDep = [&](intptr_t* head) {
    if (std::find(deps.begin(), deps.end(), head) == deps.end()) deps.push_back(head);
  };

  for (std::size_t index = 0; index < code.size(); ++index) {
    const Line& line = code[index];
    // A line reached both by falling through and by jumps takes the larger height, so the stack is
    // sized for the deeper path.
    if (auto reached = heightAtLine.find(index); reached != heightAtLine.end()) {
      height = std::max(height, reached->second);
    }
    const auto& t = line.tokens;
    const int op = opcodeOf(kind_, t[0]);
    bytes.push_back(static_cast<uint8_t>(op));
    // A missing operand is reported and read as empty text, which number() turns into 0.
    auto arg = [&](std::size_t i) -> const std::string& {
      static const std::string none;
      if (i >= t.size()) {
        ADD_FAILURE() << "line " << line.number << ": missing operand";
        return none;
      }
      return t[i];
    };
    // The operands, in the order of the operand words; a jump's target is one label,
    // a depth or count one number ("d0", "n1").
    const OperandFormat format = kOpInfo[op].format;
    // Kept as an index, because pushing words may move the vector's storage.
    const std::size_t first = words.size();
    switch (format) {
      case FMT_NONE:
      case FMT_FIRST:
        break;
      case FMT_CONST: {
        unsigned char buf[16] = {};
        const std::string& v = arg(1);
        if (kind_ == LVX_INT) {
          // Parsing as 64 bits and then narrowing lets a full 32-bit pattern be written:
          // 0xFFFFFFFF becomes -1.
          const auto i = static_cast<int32_t>(std::strtoll(v.c_str(), nullptr, 0));
          std::memcpy(buf, &i, sizeof i);
        } else if (kind_ == LVX_REAL) {
          const double d = std::strtod(v.c_str(), nullptr);
          std::memcpy(buf, &d, sizeof d);
        } else {
          char* rest = nullptr;
          Complex z{std::strtod(v.c_str(), &rest), 0};
          // Parsing the real part stops at the comma, so "1,2" gives 1 and 2, while "1" leaves the
          // imaginary part 0.
          if (*rest == ',') z.im = std::strtod(rest + 1, nullptr);
          std::memcpy(buf, &z, sizeof z);
        }
        // Constants get no operand word. Their order alone ties them to their instructions, which
        // is why a jump must also carry a constant position.
        constants.insert(constants.end(), buf, buf + elem);
        break;
      }
      case FMT_VAR:
      case FMT_COUNT:
        words.push_back(number(arg(1)));
        break;
      case FMT_CELL: {
        const std::string& c = arg(1);
        auto it = cells_.find(c.substr(1));
        if (c[0] != '@' || it == cells_.end()) {
          ADD_FAILURE() << "line " << line.number << ": unknown cell " << c;
          return nullptr;
        }
        words.push_back(reinterpret_cast<intptr_t>(it->second));
        break;
      }
      case FMT_JUMP:
      case FMT_JUMP_DEPTH:
      case FMT_DEPTH_JUMP:
      case FMT_JUMP_COUNT: {
        const Position* p = target(arg(labelToken(format)), line);
        if (!p) return nullptr;
        words.resize(first + static_cast<std::size_t>(formatWords(format)));
        intptr_t* w = words.data() + first;
        const int j = jumpOperand(format);
        // A target needs all three positions. With codeStart 7, a label after 5 bytes of code gets
        // 12; the constant position becomes an index into the data block, past the variables.
        w[j] = p->code + codeStart;
        w[j + 1] = p->constant + varCount;
        w[formatWords(format) - 1] = p->word + kHeaderWords;
        // The depth or count is the other operand.
        const int level = std::max(depthOperand(format), countOperand(format));
        if (level >= 0) w[level] = number(arg(labelToken(format) == 1 ? 2 : 1));
        break;
      }
      case FMT_CALL:
      case FMT_CALLF: {
        const std::string& who = arg(1);
        if (format == FMT_CALLF) {
          KeyEntry* f = engine().keys.find(who.data(), static_cast<int32_t>(who.size()), kind_ + 3);
          if (!f) {
            ADD_FAILURE() << "line " << line.number << ": no function " << who;
            return nullptr;
          }
          auto* rec = static_cast<FuncRecord*>(f->value);
          words.push_back(reinterpret_cast<intptr_t>(rec));
          addDep(&rec->callers);
        } else if (who == "self") {
          // The record does not exist yet, so a zero holds the place. A call to itself adds no
          // dependency, and the name "self" is tested before any bound callee.
          selfOperands.emplace_back(words.size(), who);
          words.push_back(0);
        } else {
          auto it = callees_.find(who);
          if (it == callees_.end()) {
            ADD_FAILURE() << "line " << line.number << ": unknown callee " << who;
            return nullptr;
          }
          words.push_back(reinterpret_cast<intptr_t>(it->second));
          addDep(callersHead(it->second));
        }
        words.push_back(number(arg(2)));
        for (std::size_t i = 3; i < t.size(); ++i) {
          // &src->vK or &src->@cell
          const std::string& wb = t[i];
          const auto arrow = wb.find("->");
          // Parsing stops at the arrow, so &0->v2 gives source 0 and variable 2, stored as one tag
          // byte and two words.
          const intptr_t src = std::strtoll(wb.c_str() + 1, nullptr, 10);
          const std::string dst = wb.substr(arrow + 2);
          if (dst[0] == 'v') {
            bytes.push_back(kWriteBackVar);
            words.push_back(src);
            words.push_back(std::strtoll(dst.c_str() + 1, nullptr, 10));
          } else {
            auto it = cells_.find(dst.substr(1));
            if (it == cells_.end()) {
              ADD_FAILURE() << "line " << line.number << ": unknown cell " << dst;
              return nullptr;
            }
            bytes.push_back(kWriteBackCell);
            words.push_back(src);
            words.push_back(reinterpret_cast<intptr_t>(it->second));
          }
        }
        // Ends the write-back list and is present even when the list is empty.
        bytes.push_back(0);
        break;
      }
    }
    // Taken only after all operands are pushed, since an earlier pointer could be left dangling.
    const intptr_t* operand = words.data() + first;
    const int se = kOpInfo[op].stack;
    if (se == kStackMinusN) {
      height -= operand[countOperand(format)];
    } else if (se == kStackCall) {
      height -= operand[1];  // m
    } else if (se == kStackDepth) {
      // UNTIL goes on at depth d + 1 with its 0 above it.
      height = operand[depthOperand(format)] + (op == OP_UNTIL ? 2 : 1);
    } else if (se == kStackWhich) {
      maxHeight = std::max(maxHeight, height + 1);
    } else {
      height += se;
    }
    maxHeight = std::max(maxHeight, height + 1);
    if (jumpOperand(format) >= 0) {
      // WHICHZ keeps the skipped value's slot reserved.
      jumpHeight(t[labelToken(format)], op == OP_WHICHZ ? height + 1 : height);
    }
  }
  if (bytes.back() != OP_END) {
    ADD_FAILURE() << "the listing must end with END";
    return nullptr;
  }

  // The data block holds variables, then constants, then the stack. With 3 variables, 2 constants
  // and a maxHeight of 3, the stack starts at 5 and the block has 5 + 3 + 2 = 10 elements.
  const intptr_t constCount = static_cast<intptr_t>(constants.size() / elem);
  const intptr_t stackBase = varCount + constCount;
  const intptr_t dataCount = stackBase + (stack >= 0 ? stack : maxHeight + 2);
  const intptr_t depFirst = static_cast<intptr_t>(words.size());
  // Dependencies follow the operands as an inclusive range from kDepFirst to kDepLast; with none,
  // the last index is one below the first.
  for (intptr_t* d : deps)
    words.push_back(reinterpret_cast<intptr_t>(d));

  // Listing errors have all returned by now, so a malformed listing allocates no record.
  ExprRecord* e = newExprRecord();
  if (!e) {
    ADD_FAILURE() << "out of low memory";
    return nullptr;
  }
  e->Code = static_cast<uint8_t*>(engineAlloc(bytes.size()));
  e->Words = static_cast<intptr_t*>(engineAlloc(words.size() * sizeof(intptr_t)));
  e->Data = engineAlloc(static_cast<std::size_t>(dataCount) * elem);
  std::memcpy(e->Code, bytes.data(), bytes.size());
  std::memset(e->Data, 0, static_cast<std::size_t>(dataCount) * elem);
  if (!constants.empty()) {
    std::memcpy(static_cast<char*>(e->Data) + varCount * elem, constants.data(), constants.size());
  }
  // Must come before the words are copied into the record, or the placeholders would be copied
  // instead.
  for (const auto& s : selfOperands)
    words[s.first] = reinterpret_cast<intptr_t>(e);
  // The index of the last parameter, so -1 when there are none.
  words[kParaMax] = params - 1;
  words[kVarCount] = varCount;
  words[kCodeLength] = static_cast<intptr_t>(bytes.size());
  words[kWordCount] = static_cast<intptr_t>(words.size());
  words[kDataCount] = dataCount;
  words[kCodeStart] = codeStart;
  words[kStackBase] = stackBase;
  words[kModule] = module;
  words[kSelf] = reinterpret_cast<intptr_t>(e);
  words[kCallers] = 0;
  words[kDepFirst] = depFirst;
  words[kDepLast] = static_cast<intptr_t>(words.size()) - 1;
  words[kStaticFirst] = staticFirst;
  words[kFreeVar] = freeVar;
  std::memcpy(e->Words, words.data(), words.size() * sizeof(intptr_t));
  // Written into the record after the copy, which would otherwise overwrite it with the header's
  // zero.
  e->Words[kJitWord] = jitInitialWord(kind_);

  countUp(module);
  // Linking comes first, and an expression that fails to link is not published.
  if (!linkCallees(e) || !publishExpression(kind_, e)) {
    ADD_FAILURE() << "could not catalogue the expression";
    return nullptr;
  }
  return e;
}

// Starts with no cells or callees bound, so a listing built this way can call only itself and
// registered functions.
ExprRecord* assemble(int kind, const std::string& source) {
  return Assembler(kind).build(source);
}

}  // namespace lvx::test
