#pragma once

#include "Ranking/Index.h"

// Expects two indexes built from the same facts to hold the same tables, sign-in evidence and
// page index, every number exactly equal.
void expectSameIndex(const Index& a, const Index& b);
