// The catalogue of compiled expressions: named chains in the key tree (types 1, 2, 3),
// the three lists of unnamed expressions, registration as a caller of everything an
// expression calls, and destruction with its effects on callers and callees.
#pragma once

#include <cstdint>

#include "expr.h"

namespace lvx {

// Enters a freshly built expression of `kind` as a caller of every callee in its
// dependency list. On out of memory the dependency list is cut back to what was
// registered and false is returned (the caller then deletes the expression).
bool linkCallees(ExprRecord* e);

// Publishes an expression under its name (newest first in its chain) or at the head
// of the unnamed list of its kind. False when the name key cannot be inserted.
bool publishExpression(int kind, ExprRecord* e);

// Unlinks an expression from its chain or list, destroys it and releases the record.
void deleteExpression(int kind, ExprRecord* e);

// Runs the destruction of an expression (free section, handle key, module count,
// callers and callees) and releases its three arrays; the record stays.
void destroyExpression(int kind, ExprRecord* e);

// Destroys the unnamed integer, real and complex lists (engine teardown).
void destroyUnnamedLists();

// Finds the expression `name` of `kind` (1..3) as seen from module `askerModule`:
// the newest of the asker's own module, else the oldest public one.
ExprRecord* findVisible(const char* name, int kind, int32_t askerModule);

// Is `e` a live expression of `kind`: in the chain of `name` (empty name: the unnamed
// list), or, with a null name, registered with a handle key of that kind.
bool isLiveExpression(const char* name, int kind, const ExprRecord* e);

}  // namespace lvx
