// Message boxes of the compat layer answered at once with OK, for targets
// whose readers tell the user of a bad file that way.
#pragma once

#include "compat/messagebox.h"

namespace fuzzsupport {

inline void quietMessageBoxes()
{
    static const bool once = [] {
        compat::SetMessageBoxHandler([](const std::string&, unsigned) { return int(IDOK); });
        return true;
    }();
    (void)once;
}

} // namespace fuzzsupport
