/*
 * Maps a record type number to its record list in the library state at run time, and a record
 * class to its slot in CurrentRecords at compile time. visitRecordList hands the list to a generic
 * callable, so visit must compile for every list type it can receive. currentRecordSlot returns a
 * reference to the pointer, so callers can both read the slot and set it.
 */
#pragma once
// Internal: reaching a type's record list from its type number.

#include "record_library/model/library_state.h"

#include <type_traits>

namespace record_library {

// Calls visit(list) with the type's list; false (visit not called) for types without a list.
template <typename Visit>
bool visitRecordList(RecordLibrary& lib, std::int32_t record_type, Visit&& visit)
{
    // The cases match the types that have a record list: 2 to 10, 13 to 17 and 99. Type 1, Types
    // 11, 12, 18 to 22 and 98, and any other number fall to default. There the false tells the
    // caller that visit never ran; for example, visitRecordList(lib, 11, f) returns false without
    // calling f.
    switch (record_type) {
    case 2: visit(lib.list_type2_user_defined_descriptive_text); return true;
    case 3: visit(lib.list_type3_low_resolution_grayscale_fingerprint_image); return true;
    case 4: visit(lib.list_type4_high_resolution_grayscale_fingerprint_image); return true;
    case 5: visit(lib.list_type5_low_resolution_binary_fingerprint_image); return true;
    case 6: visit(lib.list_type6_high_resolution_binary_fingerprint_image); return true;
    case 7: visit(lib.list_type7_user_defined_image); return true;
    case 8: visit(lib.list_type8_signature_image); return true;
    case 9: visit(lib.list_type9_minutiae_data); return true;
    case 10: visit(lib.list_type10_facial_and_smt_image); return true;
    case 13: visit(lib.list_type13_variable_resolution_latent_image); return true;
    case 14: visit(lib.list_type14_variable_resolution_tenprint_fingerprint_image); return true;
    case 15: visit(lib.list_type15_variable_resolution_palmprint_image); return true;
    case 16: visit(lib.list_type16_variable_resolution_user_defined_testing_image); return true;
    case 17: visit(lib.list_type17_iris_image); return true;
    case 99: visit(lib.list_type99_cbeff_biometric_data); return true;
    default: return false;
    }
}

// The current_record slot of a type.
template <typename T>
T*& currentRecordSlot(CurrentRecords& current)
{
    // The branch is chosen at compile time by exact class. Only the concrete T_T classes match, so
    // a base such as FingerprintImageRecord reaches the static_assert. It fails only when the
    // template is instantiated with such a T, because its condition depends on T.
    if constexpr (std::is_same_v<T, T_T2>)
        return current.type2;
    else if constexpr (std::is_same_v<T, T_T3>)
        return current.type3;
    else if constexpr (std::is_same_v<T, T_T4>)
        return current.type4;
    else if constexpr (std::is_same_v<T, T_T5>)
        return current.type5;
    else if constexpr (std::is_same_v<T, T_T6>)
        return current.type6;
    else if constexpr (std::is_same_v<T, T_T7>)
        return current.type7;
    else if constexpr (std::is_same_v<T, T_T8>)
        return current.type8;
    else if constexpr (std::is_same_v<T, T_T9>)
        return current.type9;
    else if constexpr (std::is_same_v<T, T_T10>)
        return current.type10;
    else if constexpr (std::is_same_v<T, T_T13>)
        return current.type13;
    else if constexpr (std::is_same_v<T, T_T14>)
        return current.type14;
    else if constexpr (std::is_same_v<T, T_T15>)
        return current.type15;
    else if constexpr (std::is_same_v<T, T_T16>)
        return current.type16;
    else if constexpr (std::is_same_v<T, T_T17>)
        return current.type17;
    else if constexpr (std::is_same_v<T, T_T99>)
        return current.type99;
    else
        static_assert(sizeof(T) == 0, "no record list for this class");
}

}  // namespace record_library
