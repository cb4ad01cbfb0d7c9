/*
 * Builds, on first call, one fixed Visual FoxPro table header of nine fields that the expression
 * and index fuzzers evaluate against, and returns that same header to every later caller.
 */
#pragma once
// The table layout the expression and index fuzzers evaluate against.

#include "platform/xbase/dbf_format.h"

namespace xbase::fuzzing {

inline const DbfHeader& layout() {
    // As a function-local static it is made once and reused, so every fuzz input runs against an
    // identical layout.
    static const DbfHeader h = makeHeader({{"LOCCODE", 'C', 5},
                                           {"SALES_ID", 'C', 3},
                                           {"BOOK_DATE", 'D'},
                                           {"ROOMS", 'N', 6},
                                           {"RATE", 'N', 10, 2},
                                           {"ACTIVE", 'L'},
                                           {"QTY", 'I'},
                                           {"STAMP", 'T'},
                                           {"NOTE", 'M'}},
                                          DbfFlavor::VisualFoxPro, "fuzz.dbf");
    return h;
}

}  // namespace xbase::fuzzing
