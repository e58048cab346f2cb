#pragma once
// File names as the messages show them. A name may hold any byte but "/" and NUL; shown raw, its
// control characters would act on the terminal or the pane (an escape sequence can retitle a
// terminal or rewrite the line before it, a newline can fake a message of its own). They are shown
// escaped instead: "\e", "\n", "\t", "\r" or "\xNN" (C1 controls "\u0080".."\u009f"). Every
// other byte is kept, UTF-8 and backslashes included (a Windows path is made of them). A path that
// is only "-" (a file of that name in the current folder) is shown as "./-": alone it would read
// as the standard output. Used by both front ends wherever a message names a file.

#include <string>
#include <string_view>

namespace corvane {

std::string PrintableName(std::string_view name);

}  // namespace corvane
