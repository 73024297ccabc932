#pragma once

#include <cstddef>
#include <string>

#include "core/Result.h"

namespace mumblo {

// The width in columns of the terminal open as `fd`; 0 when `fd` is no terminal or does not know
// its width.
int TerminalColumns(int fd);

// Whether `fd` is a terminal.
bool IsTerminal(int fd);

// Everything on the standard input, up to `limit` bytes. Fails with the system's reason, or with
// the kind TooLarge when more than `limit` bytes come; a signal that interrupts the read fails it
// with the kind Cancelled, so that a stop asked for while waiting on a terminal is heard.
Result<std::string> ReadStandardInput(std::size_t limit);

}  // namespace mumblo
