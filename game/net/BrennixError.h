#pragma once
// The one error type of the key-value table and its value codecs: a value
// of a type the table does not know, bytes too short for their type code,
// arrays that do not agree with each other, or misuse of the table's lock.

#include <stdexcept>
#include <string>

namespace varnel {

class BrennixError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Message for a value or type code outside the table of codes; peers and
// logs rely on this exact text.
inline constexpr const char* kWrongType = "wrong type-KRVDB";

}  // namespace varnel
