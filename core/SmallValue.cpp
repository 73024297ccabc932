/*
 * Writes the word "empty" for an empty value, otherwise its integer.
 */
#include "core/SmallValue.h"

#include <ostream>

namespace mumblo {

std::ostream& operator<<(std::ostream& out, SmallValue value) {
    if (value.isEmpty()) {
        return out << "empty";
    }
    return out << value.toInt();
}

}  // namespace mumblo
