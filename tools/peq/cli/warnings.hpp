// Warnings and notes reach stderr through here, so that --quiet silences
// every one of them; errors are never silenced.
#pragma once

#include <string>

namespace peq_tool {

void silence_warnings();
bool warnings_silenced();
// "warning: TEXT" (or the line as given where it has its own "note: ")
// on stderr, unless silenced.
void warn(const std::string &text);
void note(const std::string &text);

}  // namespace peq_tool
