#pragma once

#include <string>

namespace corvane {

// The destinations the wizards remember for the rest of the run, read and
// written on the GUI thread.

// Where an unprotect restores: the user's Documents folder, set at start-up;
// a destination picked by browsing replaces it for the next unprotect.
std::string& DocumentsFolder();

// Where an export copies to: empty until one is chosen, and kept for the next
// export of the run.
std::string& ExportLocation();

} // namespace corvane
