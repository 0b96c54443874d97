#pragma once
// The record library's read side, in one include.
//
// How callers use it:
//   initRecordLibrary();                       // once, at start-up (loading also does it)
//   setLibraryErrorSink(show_box);             // the main window shows "Tessarine Error" boxes
//   if (readNistFile(path)) { ... }            // or loadNistBuffer(bytes)
//   auto& lib = library();                     // lists, flags, Type-1 grid, buffer
//   for (auto& rec : lib.list_type4_high_resolution_grayscale_fingerprint_image) rec->imageBytes();
//   getFieldValue(4, 1, -1, "HLL");            // queries.h: by type, IDC and field
// Every failure is reported through showLibraryError and kept in lib.last_library_error.
// Record editing replaces lib.buffer (replaceBuffer), sets create_record_objects of the types whose
// set of records changed, and calls parseAllRecords().

#include "record_library/model/field_grid.h"
#include "record_library/model/library_state.h"
#include "record_library/model/parser.h"
#include "record_library/model/queries.h"
#include "record_library/model/records.h"
#include "record_library/model/type2_field_names.h"
